#!/usr/bin/env bash
# A person's race with the driver's keys and the mouse: the road from the menu
# (Harbour Ring on the track screen, the Arrow F1600 and an AI driver typed),
# then F11 opens Live Settings and the arrows set the brake balance to 58:
# the changed value shows in (250, 140, 120) until the setup has it a second
# later, then in the selected row's colour. Shift+Z shows the pointer and a
# click on the AI driver's row of the order list views that car (the gap to
# it moves to the own row). Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
virtual_clock_ms=250
# One rendering thread: the software renderer's helpers cost more CPU than they save here.
export LP_NUM_THREADS=1

# panel_pixels <shot> <r> <g> <b>: pixels near the colour in the lower right panel's quarter.
panel_pixels() {
    local w h
    w=$(head -1 "$(controls_file)" | cut -f4) h=$(head -1 "$(controls_file)" | cut -f5)
    control_query count "$1" $((w * 3 / 4)) $((h * 3 / 4)) "$w" "$h" "$2" "$3" "$4"
}

start_program /player=Tester
wait_for_screen entry
click_control "Single player"
wait_for_screen track
click_on "Harbour Ring"
click_control OK
until_true 120 eval '[ "$(current_screen)" = setup ]' || fail "no race setup after the track: $(current_screen)"
wait_for_text "Harbour Ring"
typed "/car AF6"
typed /join
wait_for_text Tester
typed /ai
until_true 20 eval 'grep -q "(L)" "$(controls_file)"' || fail "no AI driver joined"
typed /ready
until_true 120 in_game || fail "no race: $(grep msg "$(controls_file)" | tail -3)"

# Live Settings: the brake balance down to its least, then up to 58.
press F11
xdotool key --delay 5 --repeat 95 Left
xdotool key --delay 5 --repeat 53 Right
next_frames
changed=$(latest_shot_after live_settings_changed)
differs=$(panel_pixels "$changed" 250 140 120)
selected=$(panel_pixels "$changed" 255 255 160)
set_ms=$(game_ms)
until_true 60 eval '[ "$(game_ms)" -ge $((set_ms + 1500)) ]' || fail "the game clock stood still"
taken=$(latest_shot_after live_settings_taken)
differs_after=$(panel_pixels "$taken" 250 140 120)
selected_after=$(panel_pixels "$taken" 255 255 160)
# The grid stands still before green: what changes between the two is the value's colour
# (the rims behind the panel come near both colours).
echo "driver_keys: panel pixels in the pending colour $differs then $differs_after," \
    "in the selected colour $selected then $selected_after" >&2
[ $((differs - differs_after)) -gt 100 ] || fail "the changed brake balance did not show as pending until taken"
[ $((selected_after - selected)) -gt 100 ] || fail "the taken value is not in the selected row's colour"
press F11

# The pointer shown, a click on the AI driver's row of the order list views it.
press shift+z
xdotool mousemove --window "$window" 300 300 mousemove --window "$window" 320 320
next_frames
# The rows show the place and the name; the AI driver's is the one not the own.
row=$(awk -F'\t' 'NR > 1 && $1 == 0 && $6 == 1 && $7 ~ /^[0-9]+ / && $7 !~ / Tester$/ { print $2, $3, $4, $5; exit }' \
    "$(controls_file)")
[ -n "$row" ] || fail "no order row of the AI driver: $(cat "$(controls_file)")"
# The gap in path nodes stands on the row of the car the viewed one is measured against.
gap_row() { awk -F'\t' 'NR > 1 && $1 == 15 && $7 != "" { print $3; exit }' "$(controls_file)"; }
gap_before=$(gap_row)
read -r x0 y0 x1 y1 <<<"$row"
xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click 1
next_frames
until_true 20 eval '[ "$(gap_row)" != "$gap_before" ]' || fail "the click on the AI driver's row viewed nothing else"
screenshot order_row_clicked >/dev/null
stop_program
