#!/usr/bin/env bash
# The garage as a person opens it from the single-player race setup: the
# Garage button and Shift+P open it on the selected car, the arrow buttons
# turn the car (pictures taken while it turns differ) and "Stop" gives the
# arrows back, Ctrl+Shift with an arrow turns it to a fixed
# heading and stops; "Susp" "On" shows the flat views. "New setup" with a
# typed name, then edits on Info (added mass position plus), Suspension
# (rear stiffness plus), Final Drive (first gear plus with the left button,
# then the right) and Tyres (symmetric, bar) and OK:
# the .set file, read by the documented byte table, holds exactly those
# changes. "New colours" converts a skin, picks a livery and makes grey
# colours of its name; the Colours page's rim sliders darken the rims; the
# choice holds across a car change, a swatch takes built-in colours. A
# restart reopens on that setup and those colours; Rename and Delete (asked)
# follow. O writes the shown car's info file. On a race setup with no track
# (reached by /sp), ready says why it starts nothing; through the track screen
# the race setup and the race's follow view show the chosen livery.
# Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
# 100 ms of game time a pass: the car turns 2.2 degrees a frame.
virtual_clock_ms=100
# A chat line 500 ms of game time after the last one.
chat_gap_frames=8
left=$'\x8b' right=$'\x9b'

# The car grid's 20 cells (hot areas, kind 53) each show a picture: none is
# left black as a picture that failed to open would leave it.
car_grid_pictures() {
    local shot
    until_true 20 eval '[ "$(awk -F"\t" "NR > 1 && \$1 == 53" "$(controls_file)" | wc -l)" -eq 20 ]' ||
        fail "the car grid has no 20 cells: $(cat "$(controls_file)")"
    shot=$(latest_shot_after car_grid)
    awk -F'\t' 'NR > 1 && $1 == 53 { print $2, $3, $4, $5 }' "$(controls_file)" |
        python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
import control_list
for line in sys.stdin:
    cell = [int(v) for v in line.split()]
    if sum(float(v) for v in control_list.mean(sys.argv[2], *cell)) <= 30:
        sys.exit("a car grid cell %s shows no picture" % cell)
' "$here" "$shot" || fail "the car grid lacks a picture"
}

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
# click_in_row <row text start> <kind> [button]: the control of that kind
# (the control list's first column) on the row of the first text so starting.
click_in_row() {
    local y0 y1 xy
    read -r y0 y1 < <(awk -F'\t' -v t="$1" 'NR > 1 && index($7, t) == 1 { print $3, $5; exit }' "$(controls_file)")
    [ -n "${y0:-}" ] || fail "no row '$1'"
    xy=$(awk -F'\t' -v k="$2" -v a="$y0" -v b="$y1" \
        'NR > 1 && $1 == k && $3 >= a - 2 && $5 <= b + 2 { print int(($2 + $4) / 2), int(($3 + $5) / 2); exit }' \
        "$(controls_file)")
    [ -n "$xy" ] || fail "no control of kind $2 on the row '$1'"
    # shellcheck disable=SC2086 # x and y
    xdotool mousemove --window "$window" $xy click "${3:-1}"
    next_frames
}
# click_right <text>: a click on the control showing that text in the right
# half (the setup list's, where the colour list has its twin).
click_right() {
    local xy
    xy=$(awk -F'\t' -v t="$1" -v m=$(($(head -1 "$(controls_file)" | cut -f4) / 2)) \
        'NR > 1 && $7 == t && $6 == 1 && $2 > m { print int(($2 + $4) / 2), int(($3 + $5) / 2); exit }' \
        "$(controls_file)")
    [ -n "$xy" ] || fail "no '$1' on the right"
    # shellcheck disable=SC2086 # x and y
    xdotool mousemove --window "$window" $xy click 1
    next_frames
}
# shown_in_half <text> <left|right>: a control showing the text starts in that half.
shown_in_half() {
    awk -F'\t' -v t="$1" -v side="$2" -v m=$(($(head -1 "$(controls_file)" | cut -f4) / 2)) \
        'NR > 1 && $7 == t && (side == "left" ? $2 < m : $2 > m) { found = 1 } END { exit !found }' \
        "$(controls_file)"
}
# The colour list's Delete (left) shows while personal colours are chosen.
personal_colours_chosen() { shown_in_half Delete left; }
setup_file() { ls "$game"/data/setups/*_"$1".set 2>/dev/null | head -1; }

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
# The car grid again from the garage's "Car": a picture in each cell.
click_control Car
car_grid_pictures
click_control "Ostra GT"
wait_for_screen garage
wait_for_control Drop

# O writes the car info file of the car shown (four wheels: 896 bytes).
press o
wait_for_text "Car info output to RAF folder"
[ "$(stat -c %s "$game/data/raf/OGT_info.bin")" = 896 ] || fail "no car info file of 896 bytes: $(ls -l "$game/data/raf")"

click_control "$left"
wait_for_control Stop
turn_a=$(latest_shot_after garage_turning)
wait_frames 20
turn_b=$(latest_shot_after garage_turned)
turned=$(differ "$turn_a" "$turn_b")
[ "$turned" -gt 20 ] || fail "the car does not turn ($turned per mille changed)"
click_control Stop
wait_for_control "$right"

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

click_in_row Susp 0
wait_for_control "New setup"

# A new personal setup and one edit on each of four pages; OK saves it.
click_control "New setup"
wait_for_text "Enter name of new setup"
type_text mine
press Return
wait_for_control Delete
[ -n "$(setup_file mine)" ] || fail "New setup wrote no file"
cp "$(setup_file mine)" "$work/before.set"
click_control Info
click_in_row "Added Mass Position" 35
click_control Suspension
click_in_row Stiffness 39
click_control "Final Drive"
click_in_row First 37
click_in_row First 37 3
click_control Tyres
click_control symmetric
click_control "[bar]"
until_true 20 eval "awk -F'\t' 'index(\$7, \"bar (L / R)\") == 1 { found = 1 } END { exit !found }' \"\$(controls_file)\"" ||
    fail "the pressures are not shown in bar"
click_control OK
wait_for_screen setup
python3 "$here/setup_bytes.py" changed "$work/before.set" "$(setup_file mine)" >"$work/changed"
python3 - "$work/changed" <<'CHECK' || fail "the saved setup holds other changes: $(cat "$work/changed")"
import sys
changed = {line.split()[0]: line.split()[1:] for line in open(sys.argv[1])}
must = {'massPosition', 'rear.spring', 'gear1', 'flags'}
allowed = must | {'front.pressureRight', 'rear.pressureRight', 'front.camberRight', 'rear.camberRight'}
assert must <= set(changed) <= allowed, changed
assert int(changed['massPosition'][1]) == int(changed['massPosition'][0]) + 1
spring = [float(v) for v in changed['rear.spring']]  # the plus steps to the next whole 1000 N/m
assert spring[1] % 1000 == 0 and 0 < spring[1] - spring[0] <= 1500, spring
ratio = lambda word: 0.5 + int(word) * 7 / 65534
assert abs(ratio(changed['gear1'][1]) - ratio(changed['gear1'][0]) - 0.011) < 0.0006, changed['gear1']
assert int(changed['flags'][1]) == int(changed['flags'][0]) | 1
CHECK

# Colours: "New colours" first converts a skin whose DDS is missing ("Local
# Skins DDS " is on), then opens the skin picker; a livery gives a colour file
# of its name with grey body colours, chosen at once.
rm "$game/data/skins_dds/OGT_GREEN.dds"
click_control Garage
garage_on_car
click_control "New colours"
wait_for_text "Select Skin"
[ -s "$game/data/skins_dds/OGT_GREEN.dds" ] || fail "the picker opened before the skin was converted"
click_control OGT_WHITE
wait_for_control WHITE
python3 - "$game/data/colours/OGT_WHITE.col" <<'CHECK' || fail "the new colour file is not WHITE in grey"
import sys
data = open(sys.argv[1], 'rb').read()
assert data[:6] == b'QVRCFG' and len(data) == 8 + 48, len(data)
record = data[8:]
assert record[:16].rstrip(b'\0') == b'WHITE', record[:16]
assert all(record[16 + 4 * i:19 + 4 * i] == bytes([160, 160, 160]) for i in range(4)), record[16:32]
CHECK
width=$(head -1 "$(controls_file)" | cut -f4)
height=$(head -1 "$(controls_file)" | cut -f5)
personal_colours_chosen || fail "the new colours are not chosen"

# The Colours page (shown after New colours) has the rims' colour among the
# wheels' (right half); its sliders dragged to their left ends turn the rims
# dark a few frames later. Only the car's middle of the picture is compared.
wheel_swatches=$(awk -F'\t' -v m=$((width / 2)) 'NR > 1 && $1 == 47 && $2 > m' "$(controls_file)" | wc -l)
[ "$wheel_swatches" -eq 1 ] || fail "the Colours page shows $wheel_swatches wheel colours, not the rims' one"
rims_before=$(latest_shot_after garage_rims_before)
awk -F'\t' -v m=$((width / 2)) 'NR > 1 && $1 == 31 && $2 > m { print int(($2 + $4) / 2), int(($3 + $5) / 2) }' \
    "$(controls_file)" | while read -r x y; do
    xdotool mousemove --window "$window" "$x" "$y" mousedown 1
    next_frames
    xdotool mousemove --window "$window" $((x - 300)) "$y"
    next_frames
    xdotool mouseup 1
    next_frames
done
wait_frames 12
rims_after=$(latest_shot_after garage_rims_dark)
python3 - "$here" "$rims_before" "$rims_after" $((width * 3 / 10)) $((height / 10)) $((width * 7 / 10)) \
    $((height * 7 / 10)) <<'CHECK' || fail "the rim sliders changed no pixel of the car"
import sys
sys.path.insert(0, sys.argv[1])
import control_list
x0, y0, x1, y1 = (int(v) for v in sys.argv[4:8])
_, _, a = control_list.picture_rows(sys.argv[2])
_, _, b = control_list.picture_rows(sys.argv[3])
darker = sum(1 for y in range(y0, y1) for x in range(3 * x0, 3 * x1, 3)
             if sum(a[y][x:x + 3]) - sum(b[y][x:x + 3]) > 120)
assert darker >= 20, darker
CHECK

# The profile remembers the choice across a car change; a swatch picks built-in colours.
click_control Car
click_control "Falco GT"
wait_for_screen garage
wait_for_control Drop
click_control Car
click_control "Ostra GT"
wait_for_screen garage
wait_for_control WHITE
personal_colours_chosen || fail "the car change forgot the colours"
awk -F'\t' -v m=$((width / 2)) 'NR > 1 && $1 == 2 && $2 < m { print int(($2 + $4) / 2), int(($3 + $5) / 2) }' \
    "$(controls_file)" | sed -n 4p | {
    read -r x y
    xdotool mousemove --window "$window" "$x" "$y" click 1
}
next_frames
personal_colours_chosen && fail "a swatch left the personal colours chosen"
click_control WHITE
personal_colours_chosen || fail "the personal row did not choose the colours"
click_right mine # the car change took the first built-in setup
shown_in_half Delete right || fail "the personal setup's row did not choose it"
click_control OK
wait_for_screen setup
grep -q -x "Colours Index -1" "$game/cfg.txt" && grep -q -x "Colours Name WHITE" "$game/cfg.txt" ||
    fail "cfg.txt does not hold the chosen colours: $(grep Colours "$game/cfg.txt")"

# Shift+P on the race setup opens the garage again; a restart keeps the setup chosen.
stop_program
start_program /player=Tester
wait_for_screen entry
typed /sp
wait_for_screen setup
press shift+p
garage_on_car
wait_for_control mine
wait_for_control WHITE
personal_colours_chosen || fail "a restart forgot the colours"
shown_in_half Delete right || fail "a restart forgot the setup"
click_right Rename
wait_for_text "Enter new name for setup"
press BackSpace BackSpace BackSpace BackSpace
type_text dry
press Return
wait_for_control dry
[ -n "$(setup_file dry)" ] && [ -z "$(setup_file mine)" ] || fail "Rename did not rename the file"
click_right Delete
wait_for_text "Delete setup?"
click_control yes
until_true 20 eval '! shown_in_half Delete right' || fail "Delete left the personal setup chosen"
[ -z "$(setup_file dry)" ] || fail "Delete left the file"
press Escape
wait_for_screen setup

# This race setup came from /sp with no track chosen: ready says why nothing starts.
typed /ready
wait_for_text "Can't set ready - no track"

# Through the track screen to a race: the race setup's preview and the race's
# follow view show the chosen livery (WHITE: a white body with blue stripes,
# where the default is near black).
press Escape
wait_for_screen entry
click_control "Single player"
wait_for_screen track
click_on "Harbour Ring"
click_control OK
until_true 120 eval '[ "$(current_screen)" = setup ]' || fail "no race setup after the track: $(current_screen)"
wait_for_text "Harbour Ring"
# livery_pixels <shot> <x0 y0 x1 y1 in hundredths>: the white body's and the blue stripes' pixels there.
livery_pixels() {
    local area=($((width * $2 / 100)) $((height * $3 / 100)) $((width * $4 / 100)) $((height * $5 / 100)))
    echo "$(control_query count "$1" "${area[@]}" 235 235 235) $(control_query count "$1" "${area[@]}" 30 80 170)"
}
# shows_livery <shot> <where> <x0 y0 x1 y1 in hundredths>
shows_livery() {
    local white blue
    read -r white blue < <(livery_pixels "$1" "${@:3}")
    echo "garage: the car in the $2 has $white white and $blue blue pixels" >&2
    [ "$white" -gt 1000 ] && [ "$blue" -gt 100 ] || fail "the $2 does not show the WHITE livery ($white white, $blue blue pixels)"
}
typed /join
wait_for_text Tester
shows_livery "$(latest_shot_after garage_livery_race_setup)" "race setup's preview" 67 50 96 72
typed /ready
until_true 120 in_game || fail "no race: $(grep msg "$(controls_file)" | tail -3)"
press v v
next_frames
shows_livery "$(latest_shot_after garage_livery_follow_view)" "follow view" 38 47 62 72
stop_program
