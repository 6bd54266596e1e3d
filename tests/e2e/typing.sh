#!/usr/bin/env bash
# Typing in the real window, as a person does (xdotool through XTEST): "/"
# and T open "Enter message" without typing themselves; the arrows, Home,
# End, Backspace and Delete edit; OK and Enter run the line, Esc and cancel
# drop it; Ctrl+3 colours what follows, and copy and paste inside the
# program keep the colour; holding Ctrl shows the colour buttons; the
# character picker shows a Japanese lead byte's page; interface_cfg.txt is
# written at shutdown. The test runs on its own Xvfb (real_window.bash);
# screenshots of the dialog, the colour buttons and the picker go to
# build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT

# The entry line: the dialog's second strip of text.
entry_line() { control_query texts "$(controls_file)" 12 | sed -n 2p; }
expect_line() {
    local wanted=$1
    until_true 20 eval '[ "$(entry_line)" = "$wanted" ]' || fail "entry line '$(entry_line)', not '$wanted'"
}
dialog_closed() { ! control_query has "$(controls_file)" "Enter message"; }
# Yellow pixels (caret colour 3) in the message line that shows <text>.
yellow_in_line() {
    local rect
    rect=$(control_query rect "$(controls_file)" "$1") || fail "no message line '$1'"
    screenshot "$2" >/dev/null
    # shellcheck disable=SC2086 # the rectangle's four numbers
    control_query count "$game/data/shots/$(ls -t "$game/data/shots" | head -1)" $rect 255 255 0
}
# A typed line may follow the last only after half a second of game time.
open_chat() {
    wait_frames 60
    press "$1"
    wait_for_text "Enter message"
}

start_program /player=Tester /log=deb.log
wait_for_screen entry
press h # the message history stays on the screen

open_chat slash
expect_line "/"
screenshot typing_dialog >/dev/null
type_text "echo helo"
press Left
type_text "l"
press End
type_text "X"
press BackSpace
press Home Delete
expect_line "/cho hello"
type_text "e"
expect_line "/echo hello"
click_control OK
wait_for_log "hello" || fail "OK did not run the line"
until_true 20 dialog_closed || fail "the dialog stayed open after OK"

open_chat t
expect_line ""
type_text "/echo by enter"
press Return
wait_for_log "by enter" || fail "Enter did not run the line"

open_chat t
type_text "/echo dropped by escape"
press Escape
until_true 20 dialog_closed || fail "Esc did not close the dialog"
open_chat t
type_text "/echo dropped by cancel"
click_control cancel
until_true 20 dialog_closed || fail "cancel did not close the dialog"

open_chat t
type_text "/echo a"
press ctrl+3
type_text "b"
expect_line "/echo ab"
press Return
wait_for_log "ab"
wait_for_text "ab"
[ "$(yellow_in_line ab typing_coloured_line)" -gt 10 ] || fail "Ctrl+3 did not colour what followed"

open_chat t
press ctrl+3
type_text "red"
press ctrl+Insert Escape
open_chat t
type_text "/echo "
press ctrl+v
expect_line "/echo red"
press Return
wait_for_log "red"
wait_for_text "red"
[ "$(yellow_in_line red typing_pasted_line)" -gt 10 ] || fail "the pasted text lost its colour"

open_chat t
xdotool keydown ctrl
next_frames
[ "$(control_query texts "$(controls_file)" 2 | wc -l)" = 9 ] || fail "Ctrl shows no nine colour buttons"
screenshot typing_colour_buttons s >/dev/null
xdotool keyup ctrl

# The keyboard's code page: Japanese; its characters in the picker, and lead byte 0x88's page.
click_control "Latin 1"
click_control "Japanese"
wait_for_control "Japanese"
click_control $'\xba' # the picker's switch: the down arrow of the symbol page
click_control "88"
until_true 20 eval '[ "$(control_query texts "$(controls_file)" 54 | wc -l)" -gt 224 ]' || fail "no trail page of lead byte 0x88"
screenshot typing_character_picker >/dev/null
press Escape
until_true 20 dialog_closed || fail "Esc did not close the picker's dialog"

if log_texts | grep -q "dropped"; then fail "a dropped line ran"; fi
stop_program
[ "$(grep -c . "$game/interface_cfg.txt")" = 22 ] || fail "interface_cfg.txt was not written at shutdown"
