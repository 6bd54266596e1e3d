#!/usr/bin/env bash
# A program's buttons on a windowed copy, used as a person uses them: the
# button shows where its box says, a left click comes back as code 1 and a
# Shift + right click as 10, the type-in button opens the entry with its
# caption and the typed text comes back; a box of width 0 changes only the
# text; Shift+B clears the buttons of a program on this machine (and tells
# it) and Shift+I the others.
# Screenshots go to build/test-images/ (racelink_buttons*.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
client_pid=
trap 'end_program; [ -z "$client_pid" ] || kill "$client_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

client_said() { grep -qx "$1" "$work/client.out"; }

start_program /player=Tester /racelink=0
wait_for_screen entry
until_true 20 grep -q "racelink : listening on 127.0.0.1:" "$game/deb.log" || fail "RaceLink did not listen"
port=$(sed -n 's/^.*racelink : listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$game/deb.log" | head -n 1)
python3 "$here/racelink_client.py" buttons "$port" >"$work/client.out" 2>&1 &
client_pid=$!
until_true 20 control_query find "$(controls_file)" "press me" >/dev/null || fail "no button: $(cat "$work/client.out") $(grep -i racelink "$game/deb.log")"
wait_for_control "type"

# Left 20, top 40, 60 x 20 of 200 (0.01 screen units each, -1..1): x 102..410, y 154..230
# of the 1024 x 768 window.
box=$(control_query rect "$(controls_file)" "press me")
box_is "press me" 102 154 410 230 || fail "the button's box is $box"
screenshot racelink_buttons >/dev/null

click_control "press me"
until_true 20 client_said "clicked 1" || fail "no left click arrived: $(cat "$work/client.out")"
xdotool keydown shift
click_control "press me" 3
xdotool keyup shift
until_true 20 client_said "clicked 10" || fail "no Shift + right click arrived: $(cat "$work/client.out")"

click_control "type"
wait_for_text "Your name"
screenshot racelink_buttons_entry >/dev/null
type_text "X"
press Return
until_true 20 client_said "typed typeX" || fail "no typed text arrived: $(cat "$work/client.out")"

until_true 20 control_query has "$(controls_file)" "pressed" || fail "no renamed button: $(cat "$work/client.out")"
[ "$(control_query rect "$(controls_file)" "pressed")" = "$box" ] ||
    fail "width 0 moved the button: $(control_query rect "$(controls_file)" "pressed")"
! control_query has "$(controls_file)" "press me" || fail "the old text stayed"

until_true 20 client_said "local sent" || fail "no local program: $(cat "$work/client.out")"
wait_for_control "mine"
press shift+b
until_true 20 eval '! control_query has "$(controls_file)" "mine"' || fail "Shift+B left the local button"
until_true 20 client_said "cleared 2" || fail "the local program was not told: $(cat "$work/client.out")"
control_query has "$(controls_file)" "pressed" || fail "Shift+B took another program's button"

press shift+i
until_true 20 eval '! control_query has "$(controls_file)" "pressed"' || fail "Shift+I left the buttons"
until_true 20 client_said "remote cleared 2" || fail "the program was not told: $(cat "$work/client.out")"
wait "$client_pid" || fail "the client's checks failed: $(cat "$work/client.out")"
client_pid=
stop_program
echo "racelink buttons: ok"
