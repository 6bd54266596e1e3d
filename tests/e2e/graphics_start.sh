#!/usr/bin/env bash
# An ordinary start opens its window on a display of its own (Xvfb 1024 x 768,
# Mesa's software renderer, the virtual clock), runs the intro into the entry
# screen with the graphics start-up steps in order, takes a screenshot at game
# time 2000 that matches the entry screen's golden, and ends cleanly on
# SIGTERM, writing card_cfg.txt and the calibration file. Without any display
# it ends at once with code 21 and says which display it looked for and how to
# run without graphics. QV_UPDATE_GOLDENS=1 (scripts/update-goldens) writes the golden
# instead of comparing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"

pid_file="$work/quivra.pid"
xvfb_pid=
trap '[ -z "$xvfb_pid" ] || kill $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT

# start_windowed <option>...: the program under its own Xvfb; $xvfb_pid is with_display's.
start_windowed() {
    rm -f "$game/deb.log" "$pid_file"
    (cd "$game" && exec env LIBGL_ALWAYS_SOFTWARE=1 QV_VIRTUAL_CLOCK_MS=10 QV_NO_MESSAGE_BOXES=1 QV_AUDIO=null \
        QV_SCREENSHOT_AT_MS=2000 \
        "$here/with_display" sh -c 'echo $$ >"$0"; exec ./quivra "$@"' "$pid_file" "$@") \
        >"$work/out" 2>&1 &
    xvfb_pid=$!
    wait_for_log "end of initialisation" || fail "no start ($*): $(cat "$work/out")"
}

stop_windowed() {
    kill -TERM "$(cat "$pid_file")"
    local status=0
    wait $xvfb_pid || status=$?
    xvfb_pid=
    [ "$status" -eq 0 ] || fail "exit code $status after SIGTERM: $(cat "$work/out")"
}

wait_for_file() { # up to 60 s: a loaded machine rasterises the font pages slowly
    for _ in $(seq 600); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

rm -f "$game/card_cfg.txt"
start_windowed
shot="$game/data/shots/qvr_00000001.bmp"
wait_for_file "$shot" || fail "no screenshot"
stop_windowed
match_golden "$shot" entry_screen || fail "the entry screen differs from its golden"
expected="QVR : 0.5Z18
timer resolution 1 ms
read config
get command line
preinit d3d
load bans
load font
create english file
initialisations
human system
tables
helmet
controllers
load objects
default light map
start intro
end of initialisation
init sound"
[ "$(step_lines | head -18)" = "$expected" ] || fail "start-up steps: $(step_lines)"
step_lines | grep -q -x "save calibrations" || fail "no save calibrations at the end"
# No controller is attached: the calibrations are written all the same.
[ "$(stat -c %s "$game/data/misc/cfg.clb" 2>/dev/null)" = 268 ] || fail "no 268-byte data/misc/cfg.clb at the end"
if log_texts | grep -E "Can't open|Can't create|Failed to create"; then fail "a start-up failure was logged"; fi
grep -q -F "can use compressed tex" <(log_texts) || fail "the caps were not logged"
grep -q -x "Adapter Name .*llvmpipe.*" "$game/card_cfg.txt" || fail "card_cfg.txt: $(cat "$game/card_cfg.txt")"

# A window on a 1024 x 768 desktop is at most 896 x 672 (what a screenshot holds).
# ("Next Shot " went on to 2.)
shot="$game/data/shots/qvr_00000002.bmp"
start_windowed /player=Tester /windowed=yes
wait_for_file "$shot" || fail "no screenshot in a window"
stop_windowed
size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(26); print("%dx%d" % struct.unpack("<ii", d[18:26]))' "$shot")
[ "$size" = 896x672 ] || fail "windowed back buffer $size"

# Shift+F4 from the entry screen's script switches the window (which the run
# before kept in cfg.txt) to full screen at the desktop's mode.
write_autoexec "/shift F4"
shot="$game/data/shots/qvr_00000003.bmp"
start_windowed
wait_for_file "$shot" || fail "no screenshot after Shift+F4"
stop_windowed
size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(26); print("%dx%d" % struct.unpack("<ii", d[18:26]))' "$shot")
[ "$size" = 1024x768 ] || fail "Shift+F4: back buffer $size"
grep -q -x "Start Windowed 0" "$game/cfg.txt" || fail "Shift+F4: cfg.txt does not keep full screen"

# No display at all.
status=0
start=$SECONDS
errors=$(cd "$game" && env -u DISPLAY -u WAYLAND_DISPLAY QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra 2>&1) || status=$?
[ "$status" -eq 21 ] || fail "no display: exit code $status"
[ $((SECONDS - start)) -le 5 ] || fail "no display: took $((SECONDS - start)) s"
grep -q -F "DISPLAY" <<<"$errors" && grep -q -F "/dedicated=nogfx" <<<"$errors" || fail "no display: $errors"
