#!/usr/bin/env bash
# The road a person takes to a first race, with the mouse for every menu, on
# a fresh game folder: the menu, "Single player", the track screen (Cobalt
# Park, Infield Short, OK: the track loads and the race setup shows it), the
# garage's car grid (Vortex V8), "join race", "add AI driver", the laps down
# to one, GO: the race starts under the race setup. A screenshot of each
# screen goes to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
virtual_clock_ms=50

# click_on <text>: a click at the centre of a control showing <text>, clickable or not
# (a label over a clickable box).
click_on() {
    until_true 20 control_query rect "$(controls_file)" "$1" >/dev/null || fail "nothing shows '$1'"
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 < <(control_query rect "$(controls_file)" "$1")
    xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click 1
    next_frames
}
# left_of <text> <pixels>: a click that far left of a control's left edge, on its row.
left_of() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 < <(control_query rect "$(controls_file)" "$1")
    xdotool mousemove --window "$window" $((x0 - $2)) $(((y0 + y1) / 2)) click 1
    next_frames
}
in_game() { [ "$(head -1 "$(controls_file)" | cut -f7)" = 1 ]; }
game_ms() { head -1 "$(controls_file)" | cut -f3; }

start_program /player=Tester
wait_for_screen entry
click_control "Single player"
wait_for_screen track
click_on "Cobalt Park"
click_control "Infield Short"
screenshot road_track >/dev/null
click_control OK
until_true 120 eval '[ "$(current_screen)" = setup ]' || fail "no race setup after the track: $(current_screen)"
wait_for_text "Cobalt Park"
wait_for_text "Infield Short"
screenshot road_setup >/dev/null

click_control Garage
until_true 20 eval '[ "$(current_screen)" != setup ]' || fail "Garage opened nothing"
screenshot road_car_grid >/dev/null
click_control "Vortex V8"
wait_for_screen setup
wait_for_text "Vortex V8"
click_control "join race"
wait_for_text Tester
click_control "add AI driver"
wait_for_text "ai (L)"
wait_for_text "race 3 laps"
left_of "race 3 laps" 25
wait_for_text "race 2 laps"
left_of "race 2 laps" 25
wait_for_text "race 1 lap"
screenshot road_grid >/dev/null
click_control GO
until_true 120 in_game || fail "GO started no race: $(grep msg "$(controls_file)" | tail -3)"
screenshot road_race_start >/dev/null

stop_program
