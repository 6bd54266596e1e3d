#!/usr/bin/env bash
# The garage as a person opens it from the single-player race setup: the
# Garage button and Shift+P open it on the selected car, the arrow buttons
# turn the car and "Stop" stops it (pictures taken while it turns differ,
# two taken after Stop do not), Ctrl+Shift with an arrow turns it to a fixed
# heading and stops; "Susp" "On" shows the flat views; Esc goes back to the
# race setup. Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
# 100 ms of game time a pass: the car turns 2.2 degrees a frame.
virtual_clock_ms=100
chat_gap_frames=55
left=$'\x8b' right=$'\x9b'

# The garage on its car: the grid opens first when no car is selected yet.
garage_on_car() {
    until_true 20 eval '[ "$(current_screen)" != setup ]' || fail "the garage did not open"
    if ! control_query has "$(controls_file)" Drop; then
        click_control "Ostra GT"
        wait_for_screen garage
    fi
    wait_for_screen garage
    wait_for_control Drop
}
# differ <a> <b>: per mille of the picture's blocks that changed, below the title.
differ() {
    local height
    height=$(head -1 "$(controls_file)" | cut -f5)
    control_query differ "$1" "$2" $((height / 10)) $((height * 9 / 10))
}

start_program /player=Tester
wait_for_screen entry
typed /sp
wait_for_screen setup
click_control Garage
garage_on_car

click_control "$left"
wait_for_control Stop
turn_a=$(latest_shot_after garage_turning)
wait_frames 10
turn_b=$(latest_shot_after garage_turned)
turned=$(differ "$turn_a" "$turn_b")
[ "$turned" -gt 20 ] || fail "the car does not turn ($turned per mille changed)"
click_control Stop
wait_for_control "$right"
stop_a=$(latest_shot_after garage_stopped)
wait_frames 10
stop_b=$(latest_shot_after garage_stopped_later)
still=$(differ "$stop_a" "$stop_b")
[ "$still" -lt 5 ] || fail "the car turns after Stop ($still per mille changed)"

# Ctrl+Shift with an arrow: a fixed heading, no turning.
xdotool keydown ctrl keydown shift
click_control "$right"
xdotool keyup shift keyup ctrl
control_query has "$(controls_file)" Stop && fail "Ctrl+Shift with an arrow turns the car"
side_a=$(latest_shot_after garage_heading_right)
xdotool keydown ctrl keydown shift
click_control "$left"
xdotool keyup shift keyup ctrl
side_b=$(latest_shot_after garage_heading_left)
headings=$(differ "$side_a" "$side_b")
[ "$headings" -gt 20 ] || fail "the two headings look alike ($headings per mille changed)"

# The suspension view ("Susp" "On", the last "On"): the flat pictures replace the turning car.
awk -F'\t' -v t=On 'NR > 1 && $7 == t { print $2, $3, $4, $5 }' "$(controls_file)" | tail -1 | {
    read -r x0 y0 x1 y1
    xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click 1
}
next_frames
flat=$(latest_shot_after garage_suspension)
flat_change=$(differ "$side_b" "$flat")
[ "$flat_change" -gt 20 ] || fail "Susp On changed nothing ($flat_change per mille)"

press Escape
wait_for_screen setup
# Shift+P on the race setup opens it again.
press shift+p
garage_on_car
press Escape
wait_for_screen setup
stop_program
