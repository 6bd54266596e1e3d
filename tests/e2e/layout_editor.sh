#!/usr/bin/env bash
# The layout editor as a person uses it: Openfield's Autocross in a
# single-player race, Shift+U opens the editor over it (its option rows,
# category buttons and key help), Tab gives the high view; O without a shape
# is refused; the "cones" column's "cone" button, then O places a cone at the
# pointer and S a start position, a second S is refused; the panel counts
# them; Esc asks first, since the changes are not saved, and its "yes" closes
# the editor. Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
virtual_clock_ms=100
export LP_NUM_THREADS=1

start_program /player=Tester
wait_for_screen entry
click_control "Single player"
wait_for_screen track
click_on Openfield
click_control Autocross
click_control OK
until_true 180 eval '[ "$(current_screen)" = setup ]' || fail "no race setup after the track: $(current_screen)"
typed /join
wait_for_text Tester
typed /ready
until_true 120 in_game || fail "no race: $(grep msg "$(controls_file)" | tail -3)"

press shift+u
wait_for_text "Place objects :"
wait_for_text "edit keys"
wait_for_text "[empty]"
press Tab
w=$(head -1 "$(controls_file)" | cut -f4) h=$(head -1 "$(controls_file)" | cut -f5)
xdotool mousemove --window "$window" $((w / 2)) $((h / 2))
next_frames
press o
wait_for_text "No object type is selected"
click_control cones
click_control cone
xdotool mousemove --window "$window" $((w / 2)) $((h / 2))
next_frames
press o
wait_for_text "objects : 1"
xdotool mousemove --window "$window" $((w / 2)) $((h * 2 / 3))
next_frames
press s
wait_for_text "objects : 2"
press s
wait_for_text "A start position has already been created"
wait_for_text "laps : 1"
screenshot layout_editor >/dev/null

press Escape
wait_for_text "Changes are not saved"
click_control yes
until_true 20 eval '! control_query has "$(controls_file)" "Place objects :"' || fail "the editor stayed open"
in_game || fail "the race ended with the editor"
stop_program
