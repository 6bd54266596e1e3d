#!/usr/bin/env bash
# The training road as a person takes it: "Training" in the menu lists the
# lessons (lesson 1 open with "first lesson", its result "-", "Easy"), Enter
# opens lesson 1's screen (its title, objective, purpose and tips, the plan of
# the drag strip and the target times); once Openfield has loaded, Enter
# starts the lesson under the screen. Esc during the start lights ends the
# attempt with nothing judged (the texts come back); Esc later in a second
# attempt ends it judged as it stands: "You didn't finish the course!" with
# "try again" only, and nothing stored in the driver's profile. "try again"
# shows the texts again; a third attempt, the left button held from the green
# light over the whole 400 m, passes: the standard shown is the grade in
# data/misc/Tester.ply at lesson 0, and "next lesson" (Enter) opens lesson 2.
# Esc there leads to the list (lesson 1 graded), Esc on the list to the menu.
# Screenshots of the list, the lesson screen, the race and the result go to
# build/test-images/.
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

# A second attempt, ended past the lights: judged as it stands, nothing stored.
press Return
until_true 120 in_game || fail "the second start began no race"
race_ms=$(game_ms)
wait_game_ms "$race_ms" 2000
screenshot lessons_lights >/dev/null
wait_game_ms "$race_ms" 7000
press Escape
until_true 60 eval '! in_game' || fail "Esc did not end the second attempt"
wait_for_text "You didn't finish the course!"
wait_for_control "try again"
control_query has "$(controls_file)" "next lesson" && fail "'next lesson' after a failure"
screenshot lessons_result >/dev/null

if [ -f "$game/data/misc/Tester.ply" ]; then
    result=$(od -An -tu1 -j32 -N1 "$game/data/misc/Tester.ply" | tr -d ' ')
    [ "$result" = 0 ] || fail "a failed attempt stored the result '$result' at lesson 0"
fi

# "try again" (Enter) shows the texts again. A third attempt, the left button
# held (full throttle) from the green light with S into first: passed.
press Return
wait_for_control start
press Return
until_true 120 in_game || fail "the third start began no race"
race_ms=$(game_ms)
wait_game_ms "$race_ms" 4100
xdotool keydown s
next_frames
xdotool keyup s
# The pointer a two-hundredth of the width right of centre: the wheel a touch
# to the right holds the line against the car's pull toward the driver's
# side at full throttle (docs/car-step.md), which would carry it past the
# finish line's end.
width=$(head -1 "$(controls_file)" | cut -f4)
aim_x=$((width / 2 + width / 200)) centre_y=$(($(head -1 "$(controls_file)" | cut -f5) / 2))
xdotool mousemove --window "$window" $aim_x $centre_y mousedown 1
until_true 120 eval '! in_game' || fail "the lesson did not end"
xdotool mouseup 1
wait_for_text "Congratulations!  You passed the test!"
wait_for_control "try again"
screenshot lessons_passed >/dev/null
# The standard hangs on how soon after the green the throttle came, which a
# busy machine delays in game time: any standard passes, stored as shown.
standard=$(grep -o "For this lesson, your standard is : [A-Z]*" "$(controls_file)" | head -1 | sed 's/.* : //')
case "$standard" in
    PRO) grade=3 ;;
    QUICK) grade=2 ;;
    OK) grade=1 ;;
    *) fail "no standard shown: '$standard'" ;;
esac
result=$(od -An -tu1 -j32 -N1 "$game/data/misc/Tester.ply" | tr -d ' ')
[ "$result" = "$grade" ] || fail "lesson 0's stored result is '$result', not $grade ($standard)"

# "next lesson" (Enter) opens lesson 2; Esc leads to the list, which shows
# lesson 1's grade, and Esc on the list back to the menu.
press Return
wait_for_screen lesson
wait_for_text Wheelspin
press Escape
wait_for_screen training
wait_for_text "$standard"
screenshot lessons_list_after >/dev/null
press Escape
wait_for_screen entry
stop_program
