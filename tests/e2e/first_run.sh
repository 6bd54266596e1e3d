#!/usr/bin/env bash
# A new driver's first start, as a person goes through it: "Welcome to
# Quivra", next, the agreement, agree, the garage, back to the agreement and
# on again, next to the controls, next to the tips, GO: the entry screen,
# with "Welcome Z 0" and the calibration written. A second folder: "exit" on
# the driver page shows the credits, a click ends the program, and cfg.txt
# keeps "Welcome Z 1" for the next start. The driver page, the controls and
# the tips stand on the options menu's grey. Screenshots of each step go to
# build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
game_copy_settings=("Welcome Z 1" "Editor Options 4")
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT

# on_backdrop <step>: the middle of the step's screenshot, where it draws nothing, is the options' grey.
on_backdrop() {
    local shot grey
    shot=$(latest_shot_after "$1")
    grey=$(control_query count "$shot" 320 400 700 600 116 120 124)
    [ "$grey" -gt 60000 ] || fail "$1 is not on the grey backdrop ($grey pixels of it)"
}

start_program /player=Tester
wait_for_text "Welcome to Quivra" 60 # the intro loads the track first: long on a busy machine
wait_for_control exit
on_backdrop first_run_driver
click_control next
wait_for_text Agreement
wait_for_control agree
screenshot first_run_agreement >/dev/null
click_control agree
wait_for_control back
screenshot first_run_garage >/dev/null
click_control back
wait_for_control agree
click_control agree
wait_for_control back
click_control next
wait_for_text "Options - Controls"
on_backdrop first_run_controls
click_control next
wait_for_text "5 Tips"
wait_for_control GO
on_backdrop first_run_tips
click_control GO
wait_for_screen entry
grep -qx "Welcome Z 0" "$game/cfg.txt" || fail "GO left cfg.txt without Welcome Z 0: $(head -3 "$game/cfg.txt")"
[ -s "$game/data/misc/cfg.clb" ] || fail "GO wrote no calibration"
stop_program

write_cfg
start_program /player=Tester
wait_for_control exit
click_control exit
wait_for_screen credits
xdotool mousemove --window "$window" 300 300 click 1
wait_for_exit
grep -qx "Welcome Z 1" "$game/cfg.txt" || fail "exit turned the first run off"
