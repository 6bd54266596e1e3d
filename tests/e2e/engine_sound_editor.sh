#!/usr/bin/env bash
# The engine sound editor and the pause in a race with the own car, heard
# through the captured output: the road from the menu (the track screen with
# the mouse, the car, the grid and GO typed), then P silences the race at
# once and P again brings it back; "/engine_sound" opens the panel over the
# race, a drag of "Exhaust pulse tone" changes what is heard, the sound is
# saved under a name, changed and undone back to what was saved, the default
# loaded again and an empty "PACK" restores every car's default; Esc's menu
# closes the panel. Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
virtual_clock_ms=100
audio_output="capture:$work/race.wav"
export QV_CAR_SOUND_TRACE="$work/trace.txt"
# One rendering thread: the software renderer's helpers cost more CPU than they save here.
export LP_NUM_THREADS=1

blocks() { wc -l <"$QV_CAR_SOUND_TRACE"; }
# The first control whose text starts with <text>: kind, left, top, right, bottom, clickable.
control_starting() {
    awk -F'\t' -v t="$1" 'NR > 1 && index($7, t) == 1 { print $1, $2, $3, $4, $5, $6; found = 1; exit }
                          END { exit !found }' "$(controls_file)"
}
# The value a slider row's label shows: "Exhaust pulse tone 2.00" gives 2.00.
slider_value() { control_starting "$1" >/dev/null && awk -F'\t' -v t="$1" 'NR > 1 && index($7, t) == 1 { n = split($7, w, " "); print w[n]; exit }' "$(controls_file)"; }
# drag_slider <label> <left|right>: the row's slider dragged from its middle to that end.
drag_slider() {
    local kind x0 y0 x1 y1 rest
    read -r kind x0 y0 x1 y1 rest < <(control_starting "$1") || fail "no row '$1'"
    local y=$(((y0 + y1) / 2))
    # The slider (kind 28) on the label's row.
    read -r x0 x1 < <(awk -F'\t' -v y="$y" 'NR > 1 && $1 == 28 && $3 <= y && $5 >= y { print $2, $4; exit }' \
        "$(controls_file)") || fail "no slider on the row of '$1'"
    # The knob follows the pointer's moves: far past the end reaches the end.
    local to=$((x1 + 300))
    [ "$2" = left ] && to=1
    xdotool mousemove --window "$window" $(((x0 + x1) / 2)) "$y" mousedown 1 mousemove --window "$window" \
        $(((x0 + x1) / 2 + (to - (x0 + x1) / 2) / 2)) "$y" mousemove --window "$window" "$to" "$y" mouseup 1
    next_frames
}
clickable() { [ "$(control_starting "$1" | cut -d' ' -f6)" = 1 ]; }
value_is() { [ "$(slider_value "$1")" = "$2" ]; }
expect_value() {
    until_true 20 value_is "$1" "$2" || fail "'$1' shows $(slider_value "$1"), not $2"
}
# enter <text>: typed into the open dialog and confirmed.
enter() {
    type_text "$1"
    press Return
}

start_program /player=Tester
wait_for_screen entry
click_control "Single player"
wait_for_screen track
click_on "Cobalt Park"
click_control "Infield Short"
click_control OK
until_true 120 eval '[ "$(current_screen)" = setup ]' || fail "no race setup after the track: $(current_screen)"
wait_for_text "Cobalt Park"
typed "/car MHA"
typed /join
wait_for_text Tester
typed /ready
until_true 120 in_game || fail "no race: $(grep msg "$(controls_file)" | tail -3)"
until_true 60 eval '[ "$(blocks 2>/dev/null || echo 0)" -gt 150 ]' || fail "the race is not heard"

# The pause: the stream stops, and runs again after it.
press p
wait_frames 5
paused_at=$(blocks)
wait_frames 5
[ "$(blocks)" -eq "$paused_at" ] || fail "blocks were mixed while paused"
press p
until_true 30 eval '[ "$(blocks)" -gt $((paused_at + 100)) ]' || fail "the race is not heard after the pause"

typed /engine_sound
wait_for_text load
expect_value "Exhaust pulse tone" 2.00
screenshot engine_sound_panel >/dev/null
clickable save && fail "save offered before a change"
before=$(blocks)
drag_slider "Exhaust pulse tone" right
expect_value "Exhaust pulse tone" 3.00
dragged=$(blocks)
until_true 30 eval '[ "$(blocks)" -gt $((dragged + 150)) ]' || fail "no sound after the drag"
clickable save || fail "save not offered after a change"

# Saved under a name: the panel shows it and the change is no longer pending.
click_control save
wait_for_text "Enter name of engine to SAVE"
enter e2e
until_true 20 control_starting MHA_e2e >/dev/null || fail "the saved name is not shown"
[ -f "$game/data/engine/MHA_e2e.eng" ] || fail "no data/engine/MHA_e2e.eng"
clickable save && fail "save still offered after saving"
drag_slider "Exhaust pulse tone" left
expect_value "Exhaust pulse tone" 1.00
click_control undo
expect_value "Exhaust pulse tone" 3.00
# The default again by its name, then every car's default by an empty pack.
click_control load
wait_for_text "Enter name of engine to LOAD"
enter MHA_DEFAULT
expect_value "Exhaust pulse tone" 2.00
control_starting DEFAULT >/dev/null || fail "the default sound is not named DEFAULT"
drag_slider "Exhaust pulse tone" left
click_control PACK
wait_for_text "Enter name of PACK to LOAD"
press Return
until_true 20 eval 'control_query texts "$(controls_file)" msg | grep -q "^New engine sound for [0-9]* cars$"' ||
    fail "no pack message: $(control_query texts "$(controls_file)" msg | tail -3)"
expect_value "Exhaust pulse tone" 2.00
# Esc's menu closes the panel.
press Escape
wait_for_control Resume
control_query has "$(controls_file)" load && fail "the panel stayed open under the menu"
press Escape
typed /engine_sound
wait_for_text load
typed /engine_sound
until_true 20 eval '! control_query has "$(controls_file)" load' || fail "/engine_sound did not close the panel"
stop_program

python3 - "$work/race.wav" "$QV_CAR_SOUND_TRACE" "$paused_at" "$before" "$dragged" <<'PY' || fail "what was heard"
import struct, sys, wave
w = wave.open(sys.argv[1])
n = w.getnframes()
v = struct.unpack("<%dh" % (2 * n), w.readframes(n))
rows = [list(map(int, line.split())) for line in open(sys.argv[2])]
paused_at, before, dragged = map(int, sys.argv[3:6])
mono = lambda a, b: [(v[2 * i] + v[2 * i + 1]) / 2 for i in range(a, min(b, n))]

# The pause: the last block before it is heard at a, the first after it at b.
a, b = rows[paused_at - 1][0], rows[paused_at][0]
run, start = 0, None
for i in range(a - 44100, min(b, n)):
    run = run + 1 if v[2 * i] == 0 and v[2 * i + 1] == 0 else 0
    if run == 4410:
        start = i - 4409
        break
# The output was at about a + 441 - 4410 (the sound delay) when the last block was mixed.
print("pause: last block heard at", a, "silence from", start, "next block at", b)
if start is None or start > a + 441 - 4410 + 4410 + 2205:
    print("the race was not silenced within 0.1 s of the pause"); sys.exit(1)
if not any(mono(b, b + 4410)):
    print("silent after the pause"); sys.exit(1)

def brightness(x):
    energy = sum(s * s for s in x)
    high = x
    for _ in range(4):
        high = [q - p for p, q in zip(high, high[1:])]
    return sum(s * s for s in high) / energy if energy else 0

first = rows[before - 60][0]
was = brightness(mono(first, first + 22050))
later = rows[dragged + 100][0]
now = brightness(mono(later, later + 22050))
print("high-frequency share %.3g before the drag, %.3g after" % (was, now))
if not max(now, was) > 1.5 * min(now, was): sys.exit(1)
PY
echo "engine_sound_editor: ok"
