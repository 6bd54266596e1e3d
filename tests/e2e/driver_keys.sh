#!/usr/bin/env bash
# A person's race with the driver's keys and the mouse: the road from the menu
# (Harbour Ring on the track screen, the Arrow F1600 and an AI driver typed),
# then F11 opens Live Settings and the arrows set the brake balance to 58:
# the changed value shows in (250, 140, 120) until the setup has it a second
# later, then in the selected row's colour, and the dashboard's text line
# (which DashFeed carries to an outside receiver) reads "Brake Bal Fr 58%".
# Shift+Z shows the pointer and a click on the AI driver's row of the order
# list views that car (the gap to it moves to the own row). N twice shows
# the name tags; Shift+M is refused outside and cycles the mirror in the
# cockpit; 4 names a knowledge file it cannot open once, then lays the
# racing line; with the race paused, a click on the AI driver's marker on
# the map views its car. F10, F9 and /live_suspension
# draw the wheels' diagrams and the axles' panel. The ESC menu's Options
# open over the race (the Driver page with the driver's figure, the Display
# page's small map and the Graphics page's trees switched off at once, its
# low-resolution textures made without a picture missing) and Esc goes back
# to the race. Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
# The outside receiver of DashFeed: the text line of the viewed car's dashboard (bytes 76..91), as it changes.
python3 - "$work/dash_port" "$work/dash_text" <<'PY' &
import os, socket, sys
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 0))
def put(path, text):
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)
put(sys.argv[1], str(sock.getsockname()[1]))
last = None
while True:
    text = sock.recv(2048)[76:92].split(b"\0")[0].decode("latin-1")
    if text != last:
        put(sys.argv[2], text)
        last = text
PY
dash_receiver=$!
trap 'end_program; kill "$dash_receiver" 2>/dev/null; rm -rf "$work"' EXIT
until_true 20 test -s "$work/dash_port" || fail "the DashFeed receiver did not start"
write_cfg "DashFeed Mode 1" "DashFeed Delay 10" "DashFeed IP 127.0.0.1" "DashFeed Port $(cat "$work/dash_port")"
virtual_clock_ms=250
# One rendering thread: the software renderer's helpers cost more CPU than they save here.
export LP_NUM_THREADS=1

# panel_pixels <shot> <r> <g> <b>: pixels near the colour in the lower right panel's quarter.
panel_pixels() {
    local w h
    w=$(head -1 "$(controls_file)" | cut -f4) h=$(head -1 "$(controls_file)" | cut -f5)
    control_query count "$1" $((w * 3 / 4)) $((h * 3 / 4)) "$w" "$h" "$2" "$3" "$4"
}

# row_button <label> <text>: the middle of the button <text> on the row of <label>.
row_button() {
    awk -F'\t' -v l="$1" -v t="$2" 'NR > 1 && $7 == l { y = $3 }
        NR > 1 && y != "" && $7 == t && $6 == 1 && $3 >= y - 3 && $3 <= y + 3 { print int(($2 + $4) / 2), int(($3 + $5) / 2); exit }' \
        "$(controls_file)"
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

# N twice from "Show Names 0": the connection list, then the tags over the
# cars. Tab views the AI driver's car, behind the own one on the grid, whose
# seat sees the own car's tag in the tags' green (160, 240, 80); Home views
# the own car again.
info_text() { awk -F'\t' 'NR > 1 && $1 == "info" { print $7; exit }' "$(controls_file)"; }
w=$(head -1 "$(controls_file)" | cut -f4) h=$(head -1 "$(controls_file)" | cut -f5)
tag_seen() { control_query centre "$1" 0 0 "$w" $((h * 2 / 3)) 160 240 80 >/dev/null; }
press Tab
press n
until_true 20 eval '[ "$(info_text)" = "connection list" ]' || fail "N showed '$(info_text)', not the connection list"
press n
until_true 20 eval '[ "$(info_text)" = "names over cars" ]' || fail "N showed '$(info_text)', not the tags"
next_frames
tag_seen "$(latest_shot_after name_tags)" || fail "no name tag over the car ahead"
press Home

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
dash_text() { cat "$work/dash_text" 2>/dev/null || true; }
until_true 20 eval '[ "$(dash_text)" = "Brake Bal Fr 58%" ]' || fail "the dashboard's text line reads '$(dash_text)'"
press F11

# F10: a box a wheel, placed like the wheels (left and right edges, the front
# ones above), each with its travel bar filled in orange (255, 128, 0); F9 the
# tyres in the same places; /live_suspension both axles in grey panels at the right.
next_frames
plain=$(latest_shot_after diagrams_off)
wheel_orange() { # <shot> <left|right> <front|rear>
    local x0=0 x1=$((w * 12 / 100)) y0=$((h * 92 / 100)) y1=$h
    [ "$2" = right ] && x0=$((w * 88 / 100)) x1=$w
    [ "$3" = front ] && y0=$((h * 83 / 100)) y1=$((h * 91 / 100))
    control_query count "$1" $x0 $y0 $x1 $y1 255 128 0
}
press F10
next_frames
suspension=$(latest_shot_after suspension_diagrams)
for wheel in "left front" "right front" "left rear" "right rear"; do
    # shellcheck disable=SC2086 # side and axle
    gained=$(($(wheel_orange "$suspension" $wheel) - $(wheel_orange "$plain" $wheel)))
    [ "$gained" -gt 20 ] || fail "F10 drew no travel bar at the $wheel wheel ($gained orange pixels more)"
done
press F9
next_frames
tyres=$(latest_shot_after tyre_diagrams)
changed=$(control_query differ "$plain" "$tyres" $((h * 66 / 100)) "$h")
[ "$changed" -gt 30 ] || fail "F9 drew no tyre boxes ($changed per mille changed)"
press F9
typed /live_suspension
next_frames
axles=$(latest_shot_after live_suspension)
changed=$(control_query differ "$plain" "$axles" $((h * 3 / 100)) $((h * 64 / 100)))
[ "$changed" -gt 100 ] || fail "/live_suspension drew no panel ($changed per mille changed)"
# Esc's menu closes the panel.
press Escape
wait_for_control Resume
press Escape
next_frames
closed=$(latest_shot_after live_suspension_closed)
changed=$(control_query differ "$plain" "$closed" $((h * 3 / 100)) $((h * 64 / 100)))
[ "$changed" -lt 100 ] || fail "the ESC menu left the live suspension panel open ($changed per mille changed)"

# The ESC menu's Options over the running race: the Driver page with the
# driver's figure drawn after the race's picture, on the right; Esc leaves
# the page and the whole menu, back to the race.
press Escape
click_control Options
click_control Driver
wait_for_text "Options - Driver"
next_frames
screenshot options_driver_over_race >/dev/null
# The Display page over the race: the small map goes as "off" is clicked on its row.
click_control Display
wait_for_text "Options - Display"
next_frames
map_shown=$(latest_shot_after options_display_over_race)
# shellcheck disable=SC2046 # x and y
xdotool mousemove --window "$window" $(row_button "Show small map :" off) click 1
next_frames
map_gone=$(latest_shot_after options_display_map_off)
# The map's dark track line at the right edge, beside the wheel.
map_line() { control_query count "$1" $((w * 923 / 1000)) $((h * 76 / 100)) $((w * 976 / 1000)) $((h * 91 / 100)) 40 40 40; }
echo "driver_keys: map line pixels $(map_line "$map_shown") then $(map_line "$map_gone")" >&2
[ "$(map_line "$map_shown")" -gt $((4 * $(map_line "$map_gone") + 200)) ] || fail "the small map did not go at once"
# shellcheck disable=SC2046 # x and y
xdotool mousemove --window "$window" $(row_button "Show small map :" right) click 1
next_frames
# The Graphics page over the race: the trees go as "off" is clicked on their
# row (the leaves of the tree at the left, around the tabs).
click_control Graphics
wait_for_text "Options - Graphics"
next_frames
leaves() { control_query count "$1" 0 $((h * 5 / 100)) $((w * 20 / 100)) $((h * 44 / 100)) 60 120 40; }
trees_shown=$(latest_shot_after options_graphics_over_race)
# shellcheck disable=SC2046 # x and y
xdotool mousemove --window "$window" $(row_button "Draw trees :" off) click 1
next_frames
trees_gone=$(latest_shot_after options_graphics_trees_off)
echo "driver_keys: leaf pixels $(leaves "$trees_shown") then $(leaves "$trees_gone")" >&2
[ "$(leaves "$trees_shown")" -gt $((4 * $(leaves "$trees_gone") + 1000)) ] || fail "the trees did not go at once"
# shellcheck disable=SC2046 # x and y
xdotool mousemove --window "$window" $(row_button "Draw trees :" main) click 1
next_frames
# Low-resolution textures make every graphics resource again at once: the
# race looks as it did, no picture missing. The car moves on meanwhile, so
# the cockpit in front of the driver (the lower middle of the picture, still
# in this view) is what must keep its colours.
full_textures=$(latest_shot_after options_graphics_textures_high)
# shellcheck disable=SC2046 # x and y
xdotool mousemove --window "$window" $(row_button "Textures (excluding skins) :" "low res") click 1
wait_frames 10
half_textures=$(latest_shot_after options_graphics_textures_low)
cockpit() { control_query mean "$1" $((w * 35 / 100)) $((h * 80 / 100)) $((w * 65 / 100)) "$h"; }
echo "driver_keys: cockpit colour $(cockpit "$full_textures") with full textures, $(cockpit "$half_textures") with low" >&2
read -r r1 g1 b1 <<<"$(cockpit "$full_textures")"
read -r r2 g2 b2 <<<"$(cockpit "$half_textures")"
awk -v a="$r1 $g1 $b1" -v b="$r2 $g2 $b2" 'BEGIN { split(a, p); split(b, q)
    for (i = 1; i <= 3; ++i) if (p[i] - q[i] > 12 || q[i] - p[i] > 12) exit 1 }' ||
    fail "the cockpit's colours changed with low-resolution textures"
# shellcheck disable=SC2046 # x and y
xdotool mousemove --window "$window" $(row_button "Textures (excluding skins) :" "high res") click 1
wait_frames 10
press Escape
until_true 20 eval '! control_query has "$(controls_file)" "Options - Driver"' || fail "Esc left the Driver page open"
next_frames
control_query has "$(controls_file)" Resume && fail "Esc on the page left the ESC menu open"
in_game || fail "Esc on the page did not go back to the race"

# The pointer shown, a click on the AI driver's row of the order list views it.
viewed() { awk -F'\t' 'NR > 1 && $1 == "viewed" { print $7; exit }' "$(controls_file)"; }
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
ai_name=$(awk -F'\t' 'NR > 1 && $1 == 0 && $6 == 1 && $7 ~ /^[0-9]+ / && $7 !~ / Tester$/ { sub(/^[0-9]+ /, "", $7); print $7; exit }' \
    "$(controls_file)")
[ "$(viewed)" = Tester ] || fail "the own car is not the viewed one: '$(viewed)'"
xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click 1
next_frames
until_true 20 eval '[ "$(viewed)" = "$ai_name" ]' || fail "the click on the AI driver's row viewed '$(viewed)'"
# The AI car may pass meanwhile and swap the rows, so the gap is looked for on
# the own row as it stands then.
own_row() { awk -F'\t' 'NR > 1 && $1 == 0 && $6 == 1 && $7 ~ /^[0-9]+ Tester$/ { print $3; exit }' "$(controls_file)"; }
until_true 20 eval '[ -n "$(gap_row)" ] && [ "$(gap_row)" = "$(own_row)" ]' ||
    fail "the gap did not move to the own row: gap at '$(gap_row)' (was '$gap_before'), own row at '$(own_row)'"
screenshot order_row_clicked >/dev/null

# The own car again: Shift+M is refused in the follow view and cycles the
# mirror in the cockpit, where the dashboard shows on the car's face.
# (V steps the views: the cockpit, custom, follow, helicopter, TV, cockpit.)
press Home
press v v
press shift+m
next_frames
[ "$(info_text)" != "mirror : virtual" ] || fail "Shift+M changed the mirror in the follow view"
press shift+v shift+v
press shift+m
until_true 20 eval '[ "$(info_text)" = "mirror : virtual" ]' || fail "Shift+M in the cockpit showed '$(info_text)'"
screenshot cockpit_mirror >/dev/null
press v v

# 4: a knowledge file the program cannot open is named once and the line
# goes off; with the file back, 4 lays the line on the road ahead.
knowledge_lines() { grep -cF "Could not open file : data\\knw\\HA1_AF6.knw" "$(controls_file)" || true; }
mkdir -p "$work/aside"
mv "$game/data/knw/HA1_AF6.knw" "$work/aside/"
press 4
until_true 20 eval '[ "$(knowledge_lines)" -ge 1 ]' || fail "no message naming the missing knowledge file: $(grep msg "$(controls_file)")"
next_frames
[ "$(knowledge_lines)" -eq 1 ] || fail "the missing knowledge file was named $(knowledge_lines) times"
mv "$work/aside/HA1_AF6.knw" "$game/data/knw/"
without=$(latest_shot_after racing_line_off)
press 4
# Loading the knowledge and planning the line can take some frames on a busy
# machine: the picture is taken again until the line shows.
laid=0
line_laid() {
    next_frames
    laid=$(control_query greened "$without" "$(latest_shot_after racing_line_on)" $((w / 8)) $((h / 2)) $((w * 7 / 8)) "$h")
    [ "$laid" -gt 100 ]
}
until_true 90 line_laid || true
echo "driver_keys: $laid pixels turned yellow to green where the racing line lies" >&2
[ "$laid" -gt 100 ] || fail "4 laid no racing line"
press 4

# A click on the AI driver's map marker views its car. The race is paused (P)
# first and the marker found in two pictures at the same place, so it stays
# where the click goes. Its colour tells how it stands to the own car (ahead
# or behind, a lap or not); the exact colour, since the harbour's water is
# near the blue ones. The pointer shows from the frame after it moves, for
# six frames of this test's clock, and a click meets only a shown pointer: the
# click waits a frame, and on a busy machine, where more frames can pass
# before it lands, the pointer is moved and the click made again.
[ "$(viewed)" = Tester ] || fail "the own car is not the viewed one: '$(viewed)'"
press p
map=$(awk -F'\t' 'NR > 1 && $6 == 1 && $7 == "" && $2 > '"$((w / 2))"' && $3 > '"$((h / 2))"' { print $2, $3, $4, $5; exit }' \
    "$(controls_file)")
[ -n "$map" ] || fail "no map control: $(cat "$(controls_file)")"
read -r x0 y0 x1 y1 <<<"$map"
ai_marker() {
    local colour
    for colour in "32 176 240" "48 48 240" "255 255 192" "208 96 0"; do
        # shellcheck disable=SC2086 # r g b
        control_query centre "$1" "$x0" "$y0" "$x1" "$y1" $colour 8 && return 0
    done
    return 1
}
marker=$(ai_marker "$(latest_shot_after map_paused)") || fail "no AI driver's marker on the map"
marker_still() {
    local again
    again=$(ai_marker "$(latest_shot_after map_before_click)") || return 1
    [ "$again" = "$marker" ] && return 0
    marker=$again
    return 1
}
until_true 60 marker_still || fail "the AI driver's marker moved on in a paused race"
read -r mx my <<<"$marker"
click_marker() {
    xdotool mousemove --window "$window" $((mx - 8)) "$my" mousemove --window "$window" "$mx" "$my"
    wait_frames 1
    xdotool click 1
    next_frames
    [ "$(viewed)" = "$ai_name" ]
}
until_true 60 click_marker || fail "the clicks at $mx $my on the AI driver's marker viewed '$(viewed)'"
screenshot map_marker_clicked >/dev/null
press p

stop_program
