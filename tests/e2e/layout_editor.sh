#!/usr/bin/env bash
# The layout editor as a person uses it: Openfield's Autocross in a
# single-player race, Shift+U opens the editor over it (its option rows,
# category buttons and key help), Tab gives the high view; O without a shape
# is refused; a restricted area's preview shows its marshal; the "cones"
# column's "cone" button shows the cone at the pointer, then O places it and
# S a start position, a second S is refused; the panel counts them; Esc
# asks first, since the changes are not saved, and its "yes" closes the
# editor. Between them: a second cone selected by its label, turned with
# "," held and moved with M; D's distance measure; "Save changes" and a typed
# name write data/layout/OP1_course.lyt, which an independent reader
# (layout_file.py) finds as placed; DEL and saving again under the name
# asks "Overwrite existing file?" first; F and 1 place a finish line and a
# checkpoint, left unsaved. A new copy of the program loads the file with
# "Load layout" and saves it with one more cone, then a checkpoint and a
# finish line ahead of the start position; Shift+R restarts the race there
# and a drive through both lines gives a lap time in the results table. On
# its track screen after the race the layout is listed, chosen, cleared and
# deleted.
# Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"

# label_near <x> <y>: the centre of the clickable square without text (an
# object's label) nearest to the pixel, within 30 pixels.
label_near() {
    awk -F'\t' -v x="$1" -v y="$2" 'NR > 1 && $7 == "" && $6 == 1 {
            cx = ($2 + $4) / 2; cy = ($3 + $5) / 2; d = (cx - x) ^ 2 + (cy - y) ^ 2
            if (!found || d < best) { best = d; bx = int(cx); by = int(cy); found = 1 } }
        END { if (!found || best > 900) exit 1; print bx, by }' "$(controls_file)"
}
# row_slider <label start>: the centre of the slider on the option row whose label starts so.
row_slider() {
    awk -F'\t' -v p="$1" 'NR > 1 && index($7, p) == 1 { y0 = $3; y1 = $5 }
        NR > 1 && y0 != "" && $6 == 1 && $7 == "" && $3 >= y0 && $5 <= y1 && $4 - $2 > 50 {
            print int(($2 + $4) / 2), int(($3 + $5) / 2); found = 1; exit }
        END { exit !found }' "$(controls_file)"
}
shows_text_starting() {
    awk -F'\t' -v p="$1" 'NR > 1 && index($7, p) == 1 { found = 1 } END { exit !found }' "$(controls_file)"
}
# results_time <header>: the time in the results table's column of that
# header (the table holds the one driver).
results_time() {
    awk -F'\t' -v head="$1" 'NR > 1 && $7 == head { x0 = $2; x1 = $4 }
        NR > 1 && x0 != "" && ($2 + $4) / 2 >= x0 && ($2 + $4) / 2 <= x1 && $7 ~ /^[0-9]+:[0-9][0-9]\.[0-9][0-9]$/ {
            print $7; found = 1; exit }
        END { exit !found }' "$(controls_file)"
}
shows_distance() {
    awk -F'\t' 'NR > 1 && $7 ~ /^dist : [0-9.]+ m$/ { found = 1 } END { exit !found }' "$(controls_file)"
}
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
virtual_clock_ms=100
export LP_NUM_THREADS=1

# The program started in $game, in a single-player race on Openfield's Autocross.
start_autocross_race() {
    start_program /player=Tester "$@"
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
}
start_autocross_race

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
# Every category has its shapes.
for column in "chalk chalk" "tyres tyres" "objects barrel" "marshall Route checker"; do
    read -r category shape <<<"$column"
    click_control "$category"
    wait_for_control "$shape"
done
# A restricted area's preview at the pointer shows its marshal pointing left.
click_control "point left"
xdotool mousemove --window "$window" $((w / 2)) $((h / 2))
next_frames
screenshot layout_editor_marshall >/dev/null
click_control cones
click_control cone
xdotool mousemove --window "$window" $((w / 2)) $((h / 2))
next_frames
# The chosen cone's preview stands at the pointer.
screenshot layout_editor_preview >/dev/null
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

# O places one more cone, selected; C clears the selection, and the cone's
# label (a square without text over it) selects it again, which "," held
# turns and M moves to where the pointer is.
click_control cone
xdotool mousemove --window "$window" $((w / 3)) $((h / 2))
next_frames
press o
wait_for_text "objects : 3"
press c
label=$(label_near $((w / 3)) $((h / 2))) || fail "no label over the new cone"
# shellcheck disable=SC2086 # x and y
xdotool mousemove --window "$window" $label click 1
next_frames
xdotool keydown comma
wait_frames 4
xdotool keyup comma
xdotool mousemove --window "$window" $((w * 2 / 3)) $((h / 2))
next_frames
press m
wait_for_text "objects : 3"
# D sets a post where the pointer is; the panel measures to the pointer.
press d
xdotool mousemove --window "$window" $((w / 2)) $((h / 3))
next_frames
until_true 20 shows_distance || fail "no distance shown"
screenshot layout_editor_measure >/dev/null
press d

click_control "Save changes"
type_text course
press Return
saved="$game/data/layout/OP1_course.lyt"
until_true 20 test -s "$saved" || fail "no $saved"
records=$(python3 "$here/layout_file.py" "$saved") || fail "the saved layout does not read: $records"
echo "$records" >&2
[ "$(head -1 <<<"$records")" = "laps_code=1 records=3" ] || fail "saved: $(head -1 <<<"$records")"
[ "$(grep -c '^object' <<<"$records")" = 2 ] || fail "not two cones"
[ "$(grep -c '^start' <<<"$records")" = 1 ] || fail "no start position"
grep '^object' <<<"$records" | grep -vq 'heading=128$' || fail "no cone turned"
# The moved cone stands metres away from the first one.
grep '^object' <<<"$records" | python3 -c "
import math, re, sys
cones = [tuple(float(v) for v in re.search(r'x=(\S+) y=(\S+)', line).groups()) for line in sys.stdin]
sys.exit(0 if math.dist(*cones) > 2 else 1)" || fail "the moved cone is not away from the first"
wait_for_text "OP1_course"

# Saving again under the name asks first.
press Delete
wait_for_text "objects : 2"
click_control "Save changes"
press Return
wait_for_text "Overwrite existing file?"
click_control yes
until_true 20 eval '[ "$(python3 "$here/layout_file.py" "$saved" | head -1)" = "laps_code=1 records=2" ]' ||
    fail "the overwritten layout: $(python3 "$here/layout_file.py" "$saved")"
# F and 1: the finish line and the first checkpoint, left unsaved.
press f
wait_for_text "objects : 3"
press 1
wait_for_text "objects : 4"
press Escape
wait_for_text "Changes are not saved"
click_control yes
until_true 20 eval '! control_query has "$(controls_file)" "Place objects :"' || fail "the editor stayed open"
in_game || fail "the race ended with the editor"
stop_program

# A new copy of the program, in a copy of the game folder with the saved
# layout, loads it with "Load layout"; one more cone saved over it leaves
# the loaded records as they were, plus one.
cp -r --preserve=timestamps "$game" "$work/second"
game="$work/second"
saved="$game/data/layout/OP1_course.lyt"
before=$(python3 "$here/layout_file.py" "$saved" | tail -n +2 | sort)
start_autocross_race /log=deb.log
press shift+u
wait_for_text "Place objects :"
press Tab
click_control "Load layout"
type_text course
press Return
wait_for_text "objects : 2"
wait_for_text "OP1_course"
click_control cones
click_control cone
xdotool mousemove --window "$window" $((w / 2)) $((h / 3))
next_frames
press o
wait_for_text "objects : 3"
click_control "Save changes"
press Return
wait_for_text "Overwrite existing file?"
click_control yes
until_true 20 eval '[ "$(python3 "$here/layout_file.py" "$saved" | head -1)" = "laps_code=1 records=3" ]' ||
    fail "saved after loading: $(python3 "$here/layout_file.py" "$saved")"
after=$(python3 "$here/layout_file.py" "$saved" | tail -n +2 | sort)
[ -z "$(comm -23 <(echo "$before") <(echo "$after"))" ] || fail "the loaded records changed: $before / $after"

# A course from the start position (heading north, to the left on the
# screen): checkpoint 1 and the finish line ahead of it on the same heading,
# 20 m wide, typed into the width row's slider (right button).
# shellcheck disable=SC2046 # x and y
xdotool mousemove --window "$window" $(row_slider "Checkpoint width") click 3
until_true 20 shows_text_starting "Enter new value for" || fail "no entry for the width"
type_text 20
press Return
wait_for_text "Checkpoint width 20 m :"
xdotool mousemove --window "$window" $((w * 35 / 100)) $((h * 2 / 3))
next_frames
press 1
wait_for_text "objects : 4"
xdotool mousemove --window "$window" $((w / 5)) $((h * 2 / 3))
next_frames
press f
wait_for_text "objects : 5"
screenshot layout_course >/dev/null
click_control "Save changes"
press Return
wait_for_text "Overwrite existing file?"
click_control yes
until_true 20 eval '[ "$(python3 "$here/layout_file.py" "$saved" | head -1)" = "laps_code=1 records=5" ]' ||
    fail "the course: $(python3 "$here/layout_file.py" "$saved")"
records=$(python3 "$here/layout_file.py" "$saved")
for line in 0 1; do
    grep -q "^line $line half_width=10 .* heading=128$" <<<"$records" || fail "no line $line across the drive: $records"
done
press Escape
until_true 20 eval '! control_query has "$(controls_file)" "Place objects :"' || fail "the saved editor stayed open"

# Shift+R restarts the race on the layout's start position. After the
# lights (eight seconds of game time), S into first and the left button held
# with the pointer a touch right of centre (it holds the line at full
# throttle) drive through checkpoint 1 and the finish: the results table
# shows the lap's time, and the race's total is that time (the car, put down
# on the start position, settled without a false start's penalty).
restart_ms=$(game_ms)
press shift+r
until_true 900 eval '[ "$(game_ms)" -ge $((restart_ms + 8000)) ]' || fail "the game clock stood still at $(game_ms), restarted at $restart_ms"
xdotool keydown s
next_frames
xdotool keyup s
xdotool mousemove --window "$window" $((w / 2 + w / 200)) $((h / 2)) mousedown 1
until_true 600 results_time "BEST LAP" >/dev/null || { xdotool mouseup 1; fail "no lap time: $(tail -5 "$game/deb.log")"; }
xdotool mouseup 1
lap=$(results_time "BEST LAP")
echo "lap: $lap" >&2
screenshot layout_lap >/dev/null
[ "$(results_time TOTAL)" = "$lap" ] || fail "the total $(results_time TOTAL) is not the lap's $lap"

# The track screen lists the layout (never the default "OP1_"): a click
# makes it the race's layout, "Clear" empties that, "Delete" asks first.
press Escape
click_control "end race"
until_true 30 eval '! in_game' || fail "the race did not end"
wait_for_screen setup
click_control Track
wait_for_screen track
wait_for_control OP1_course
control_query has "$(controls_file)" OP1_ && fail "the default layout is listed"
default="$game/data/layout/OP1_.lyt"
click_control OP1_course
until_true 20 cmp -s "$saved" "$default" || fail "the chosen layout is not the race's"
click_control Clear
wait_for_text "Layout : none selected"
[ "$(python3 "$here/layout_file.py" "$default")" = "laps_code=1 records=0" ] || fail "Clear left $(python3 "$here/layout_file.py" "$default")"
screenshot layout_track_screen >/dev/null
click_control OP1_course
click_control Delete
wait_for_text "Delete layout?"
click_control yes
until_true 20 eval '[ ! -e "$saved" ]' || fail "the layout was not deleted"
stop_program
