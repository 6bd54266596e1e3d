#!/usr/bin/env bash
# No internal text reaches the screen. A watched race of twenty different
# cars under its own Xvfb keeps every car's skin: no skin is purged and no
# "Texture is still in use" line covers the start (every message line is
# logged with /log). Clicks on the entry screen, made with xdotool, are
# logged and leave no line on the screen. The pictures are kept in
# build/test-images (screen_text_*.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1" ogg
cp "$1/game/quivra-race" "$game/"
images="$1/test-images"
mkdir -p "$images"

# Twenty drivers, one of each catalogue car.
status=0
(cd "$game" && env QV_VIRTUAL_CLOCK_MS=100 QV_AUDIO=null LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=100,600 \
    timeout 600 "$here/with_display" ./quivra-race /race=twenty /track=HA1 /laps=1 \
    /drivers=20 /cars=ALL /maxsteps=700 /watch=fol /log=deb.log >"$work/out" 2>&1) || status=$?
[ "$status" -eq 25 ] || fail "the watched race: exit code $status: $(tail -n 5 "$work/out")"
for n in 1 2; do
    shot="$game/data/shots/qvr_0000000$n.bmp"
    [ -s "$shot" ] || fail "no screenshot $n"
    python3 "$here/../../scripts/golden.py" write "$shot" "$images/screen_text_twenty_cars_$n.png"
done
# The screenshots' names go to the race display's own line; the window's size is a message line.
log_texts | grep -q -x "Screen dimensions changed : initialise graphics" || fail "the message lines were not logged"
if log_texts | grep -E "Must purge|Texture is still in use"; then fail "skins of the race were purged"; fi

# The entry screen in a window, once the autoexec script has opened the log:
# Ctrl+H clears the lines of the start, two clicks, then Ctrl+S.
write_autoexec "/log clicks.log"
rm -rf "$game/data/shots"
status=0
(cd "$game" && env QV_VIRTUAL_CLOCK_MS=10 QV_AUDIO=null LIBGL_ALWAYS_SOFTWARE=1 timeout 300 \
    "$here/with_display" bash -c '
        set -eu
        ./quivra /player=Tester /windowed=yes &
        pid=$!
        trap "kill -TERM $pid 2>/dev/null || true" EXIT
        for _ in $(seq 600); do [ -e clicks.log ] && break; sleep 0.1; done
        [ -e clicks.log ]
        window=$(xdotool search --sync --name "^Quivra$" | head -n 1)
        xdotool key --window "$window" ctrl+h # the lines of the start go
        xdotool mousemove --window "$window" 450 600 click 1
        xdotool mousemove --window "$window" 200 150 click 1
        for _ in $(seq 300); do [ "$(grep -c "CLICK : raw" clicks.log)" -ge 2 ] && break; sleep 0.1; done
        xdotool key --window "$window" ctrl+s
        for _ in $(seq 300); do [ -s data/shots/qvr_00000001.bmp ] && break; sleep 0.1; done
        kill -TERM $pid
        wait $pid' >"$work/out" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the clicks: exit code $status: $(tail -n 5 "$work/out")"
[ "$(grep -c -F "CLICK : raw (450, 600)" "$game/clicks.log")" -eq 1 ] || fail "the clicks were not logged"
shot="$game/data/shots/qvr_00000001.bmp"
[ -s "$shot" ] || fail "no screenshot of the entry screen"
python3 "$here/../../scripts/golden.py" write "$shot" "$images/screen_text_entry_clicks.png"
# The message lines' corner of the entry screen is black: no line at all.
PYTHONPATH="$here/../../scripts" python3 - "$shot" <<'EOF' || fail "a line shows on the entry screen"
import sys
import golden
width, height, rows = golden.read_bmp(sys.argv[1])
lit = [(x, y) for y in range(80) for x in range(400) if max(rows[y][3 * x:3 * x + 3]) > 40]
if lit:
    print(f"{len(lit)} lit pixels in the message lines' corner, the first at {lit[0]}")
    sys.exit(1)
EOF
