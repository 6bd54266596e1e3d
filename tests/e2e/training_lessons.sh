#!/usr/bin/env bash
# The training road as a person takes it: "Training" in the menu lists the
# lessons (lesson 1 open with "first lesson", its result "-", "Easy"), Enter
# opens lesson 1's screen (its title, objective, purpose and tips, the plan of
# the drag strip and the target times); once Openfield has loaded, Enter
# starts the lesson under the screen. Esc during the start lights ends the
# attempt with nothing judged (the texts come back). Esc there and Esc on the
# list lead back to the menu. Screenshots of the list and the lesson screen go
# to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
virtual_clock_ms=100

# until the game's clock reached <ms> after <start>.
wait_game_ms() {
    local target=$(($1 + $2))
    until_true 180 eval '[ "$(game_ms)" -ge '"$target"' ]' || fail "the game clock stood still at $(game_ms)"
}

start_program /player=Tester
wait_for_screen entry
click_control Training
wait_for_screen training
wait_for_text Launch
wait_for_text Wheelspin
wait_for_control "first lesson"
wait_for_text Easy
screenshot lessons_list >/dev/null

press Return
wait_for_screen lesson
wait_for_text "Drive 400 metres down the drag strip from a standing start."
until_true 180 control_query find "$(controls_file)" start >/dev/null || fail "the lesson's track did not load"
screenshot lessons_launch >/dev/null

# Esc before the lights are out: nothing judged, the texts again.
press Return
until_true 120 in_game || fail "start began no race: $(grep msg "$(controls_file)" | tail -3)"
press Escape
until_true 60 eval '! in_game' || fail "Esc did not end the attempt"
wait_for_control start
control_query has "$(controls_file)" "You didn't finish the course!" && fail "an abandoned attempt was judged"

press Escape
wait_for_screen training
press Escape
wait_for_screen entry
stop_program

