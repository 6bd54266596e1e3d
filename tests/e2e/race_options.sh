#!/usr/bin/env bash
# The options over a paused race, each choice seen in the race's picture at
# once and gone once set back: the Display page's frame rate, rotated map
# and message text size (on the message history); the Graphics page's sky,
# car shadows and haze, seen from behind the car.
# Nothing else runs in this race: its picture stands still but for what a
# choice changes. Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
write_cfg "Shadow Mode 2" "Sky Res 2"
virtual_clock_ms=250
export LP_NUM_THREADS=1

# row_button <label> <text>: the middle of the button <text> on the row of <label>.
row_button() {
    awk -F'\t' -v l="$1" -v t="$2" 'NR > 1 && $7 == l { y = $3 }
        NR > 1 && y != "" && $7 == t && $6 == 1 && $3 >= y - 3 && $3 <= y + 3 { print int(($2 + $4) / 2), int(($3 + $5) / 2); exit }' \
        "$(controls_file)"
}
# row_toggle <label>: the middle of the one button right of the label on its row.
row_toggle() {
    awk -F'\t' -v l="$1" 'NR > 1 && $7 == l { y = $3; x = $4 }
        NR > 1 && y != "" && $6 == 1 && $2 >= x - 2 && $3 >= y - 3 && $3 <= y + 3 { print int(($2 + $4) / 2), int(($3 + $5) / 2); exit }' \
        "$(controls_file)"
}
click_at() { # <x y>
    # shellcheck disable=SC2086 # x and y
    xdotool mousemove --window "$window" $1 click 1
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
typed /ready
until_true 120 in_game || fail "no race: $(grep msg "$(controls_file)" | tail -3)"
w=$(head -1 "$(controls_file)" | cut -f4) h=$(head -1 "$(controls_file)" | cut -f5)
# Past the start lights and GO: the centre text, which counts down even in a
# paused race, has gone.
started_ms=$(game_ms)
until_true 400 eval '[ "$(game_ms)" -ge $((started_ms + 16000)) ]' || fail "the game clock stood still"

# Behind the car (V from the cockpit: the custom view, then the follow
# view), where its shadow shows; the race paused, the options' pages
# through the ESC menu.
press v v p
press Escape
click_control Options
click_control Display
wait_for_text "Options - Display"
wait_frames 4

# shown_change <name> <base shot> [threshold]: pixels changed from the base
# (by more than 40 in a channel, or the threshold), left of 58 % and above
# 80 % of the picture left out: there stand the page (its lit buttons follow
# the pointer), the message lines and the blinking "paused".
shown_change() { control_query changed "$2" "$(latest_shot_after "$1")" 0 0 $((w * 58 / 100)) $((h * 80 / 100)) "${3:-40}"; }
# check_choice <page> <label> <click to change> <click to set back> <frames> [threshold]
check_choice() {
    local name base changed back
    name=race_options_$(echo "$1$2" | tr -cd 'a-zA-Z' | tr 'A-Z' 'a-z')
    base=$(latest_shot_after "${name}_base")
    click_at "$3"
    wait_frames "$5"
    changed=$(shown_change "$name" "$base" "${6:-40}")
    click_at "$4"
    wait_frames "$5"
    back=$(shown_change "${name}_back" "$base" "${6:-40}")
    echo "race_options: '$2' changed $changed pixels, $back once set back" >&2
    [ "$changed" -gt 20 ] || fail "'$2' did not show at once ($changed pixels changed)"
    [ "$back" -lt $((changed / 4)) ] || fail "'$2' set back left $back of $changed pixels changed"
}

check_choice Display "Frame rate display (fps) :" "$(row_button "Frame rate display (fps) :" right)" \
    "$(row_button "Frame rate display (fps) :" left)" 2
check_choice Display "Rotate small map :" "$(row_toggle "Rotate small map :")" "$(row_toggle "Rotate small map :")" 2

# The message text size, typed into its slider (the page's one float slider),
# seen on the message history (H), whose lines stay: they grow at once.
message_line_height() { awk -F'\t' 'NR > 1 && $1 == "msg" { print $5 - $3; exit }' "$(controls_file)"; }
type_message_size() {
    # shellcheck disable=SC2046 # x and y
    xdotool mousemove --window "$window" $(awk -F'\t' 'NR > 1 && $1 == 28 { print int(($2 + $4) / 2), int(($3 + $5) / 2); exit }' \
        "$(controls_file)") click 3
    next_frames
    type_text "$1"
    press Return
    wait_for_text "Message text size $1 :"
    wait_frames 2
}
press h
until_true 20 eval '[ -n "$(message_line_height)" ]' || fail "the message history shows no line"
small_line=$(message_line_height)
# Only the rows above the history's end at the larger size are compared.
lines_bottom=$(awk -F'\t' 'NR > 1 && $1 == "msg" { y = $5 } END { print y }' "$(controls_file)")
lines_bottom=$((lines_bottom + (lines_bottom - $(awk -F'\t' 'NR > 1 && $1 == "msg" { print $3; exit }' "$(controls_file)")) / 4 + 4))
message_change() { control_query changed "$2" "$(latest_shot_after "$1")" 0 "$lines_bottom" "$w" "$h"; }
base=$(latest_shot_after race_options_message_base)
type_message_size 0.050
changed=$(message_change race_options_message_size "$base")
large_line=$(message_line_height)
type_message_size 0.040
back=$(message_change race_options_message_size_back "$base")
echo "race_options: message lines $small_line then $large_line pixels high; $changed pixels changed, then $back" >&2
[ "$large_line" -gt "$small_line" ] || fail "the message lines did not grow: $small_line, then $large_line pixels"
[ "$changed" -gt 20 ] || fail "the message size did not show at once ($changed pixels changed)"
[ "$back" -lt $((changed / 4)) ] || fail "the message size set back left $back of $changed pixels changed"
press h

click_control Graphics
wait_for_text "Options - Graphics"
wait_frames 4
check_choice Graphics "Draw sky :" "$(row_button "Draw sky :" off)" "$(row_button "Draw sky :" "32 bit")" 4
check_choice Graphics "Shadow type :" "$(row_button "Shadow type :" off)" "$(row_button "Shadow type :" "high res")" 4
# The haze ends far away on this track (clear weather): it moves the far road
# and scenery by a few levels, so any change counts.
check_choice Graphics "Haze effect :" "$(row_button "Haze effect :" no)" "$(row_button "Haze effect :" yes)" 6 0

press Escape
until_true 20 eval '! control_query has "$(controls_file)" "Options - Graphics"' || fail "Esc left the Graphics page open"
stop_program
exit 0
