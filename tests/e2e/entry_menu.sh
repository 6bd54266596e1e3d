#!/usr/bin/env bash
# The entry screen as a person meets it: its background picture behind the
# menu; the menu's six entries (Training
# opens the lessons, Single player and Hot lapping the race setup, Options the
# options menu, Replays the replay list) and "exit"; Esc and X ask "Exit QVR?" ("no"
# stays, "yes" leaves); leaving shows the credits, which hold still while
# Ctrl is down and move otherwise; a click ends them and the program with
# exit code 0, as quitting does. Screenshots of the menu and the credits go to
# build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT

# The mean colour of the credits' rows in a new screenshot (the message line
# at the top names each screenshot, so it is left out).
credits_rows() {
    screenshot "$@" >/dev/null
    control_query mean "$game/data/shots/$(ls -t "$game/data/shots" | head -1)" 0 300 1024 720
}
question_open() { control_query has "$(controls_file)" "Exit QVR?"; }

start_program /player=Tester
wait_for_screen entry
wait_for_control exit
read_header
first_frame=${header[1]}
first_us=${EPOCHREALTIME/./}
for entry in Training "Single player" "Hot lapping" Multiplayer Replays Options; do
    control_query find "$(controls_file)" "$entry" >/dev/null || fail "'$entry' takes no clicks"
done
screenshot entry_menu >/dev/null
# Left of the menu, under the title: the picture, not the bare black frame.
read -r r g b <<<"$(control_query mean "$game/data/shots/$(ls -t "$game/data/shots" | head -1)" 0 120 240 680)"
awk -v r="$r" -v g="$g" -v b="$b" 'BEGIN { exit !(r + g + b > 60 && r + g + b < 3 * 160) }' ||
    fail "no background picture behind the entry menu (mean $r $g $b)"

press Escape
until_true 20 question_open || fail "Esc asked nothing"
click_control no
until_true 20 eval '! question_open' || fail "'no' left the question open"
wait_for_screen entry
press x
until_true 20 question_open || fail "X asked nothing"
click_control yes
wait_for_screen credits
wait_frames 20
screenshot credits >/dev/null

# Ctrl held: two pictures 30 frames apart are the same; without it they differ.
xdotool keydown ctrl
next_frames
a=$(credits_rows credits_held s)
wait_frames 30
b=$(credits_rows credits_held_later s)
xdotool keyup ctrl
[ "$a" = "$b" ] || fail "the credits moved while Ctrl was held ($a, then $b)"
wait_frames 30
c=$(credits_rows credits_moved)
[ "$b" != "$c" ] || fail "the credits did not move"

# The virtual clock leaves the menus' frame limit on the real clock (25 ms a
# frame): the window is not drawn flat out while it waits for its user.
read_header
frames=$((header[1] - first_frame))
ms=$(((${EPOCHREALTIME/./} - first_us) / 1000))
[ $((frames * 25)) -le $((ms + 50)) ] || fail "$frames frames in $ms ms: over the menus' 40 a second"

xdotool mousemove --window "$window" 300 300 click 1
wait_for_exit

# "exit" asks nothing; quitting (SIGTERM, as the window's close box) ends the credits.
start_program /player=Tester
click_control exit
wait_for_screen credits
stop_program
