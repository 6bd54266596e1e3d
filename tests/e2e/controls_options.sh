#!/usr/bin/env bash
# The Controls page as a person uses it, keys held as a person holds them:
# the Controls tab of the options menu; a click on Accelerate's key, then K
# held: K is its key; Brake's key, then T: "T - talk" is shown and nothing
# changes; F5 leaves the capture waiting; Delete clears Brake's key. Esc
# leaves the menu, and the controls file (data/misc/DEFAULT.con without a
# controller) holds K for Accelerate and no key for Brake. With a wheel, the
# axes tab: a click on Steer, then on Mouse X, gives Steer the mouse's X
# axis, which the file holds too. Screenshots of the page go to
# build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT

prompt() { echo "Press key for : $1 (ESC - cancel / DEL - none)"; }
# A click on the key button left of the control's name.
click_key_of() {
    until_true 20 control_query rect "$(controls_file)" "$1" >/dev/null || fail "no row '$1'"
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 < <(control_query rect "$(controls_file)" "$1")
    xdotool mousemove --window "$window" $((x0 - 40)) $(((y0 + y1) / 2)) click 1
    next_frames
    wait_for_text "$(prompt "$1")"
}
hold() {
    xdotool keydown "$1"
    wait_frames 3
    xdotool keyup "$1"
    next_frames
}

start_program /player=Tester
wait_for_screen entry
click_control Options
click_control Controls
wait_for_text "Options - Controls"
wait_for_text "T - talk"
screenshot options_controls >/dev/null

click_key_of Accelerate
hold k
until_true 20 eval '! control_query has "$(controls_file)" "$(prompt Accelerate)"' || fail "K ended no capture"
wait_for_text K

click_key_of Brake
hold t
wait_for_text "T - talk"
control_query has "$(controls_file)" "$(prompt Brake)" && fail "T left the capture waiting"
press Return
click_key_of Brake
hold F5
control_query has "$(controls_file)" "$(prompt Brake)" || fail "F5 ended the capture"
press Delete
until_true 20 eval '! control_query has "$(controls_file)" "$(prompt Brake)"' || fail "Delete ended no capture"
screenshot options_controls_assigned >/dev/null

click_control "wheel / joystick"
wait_frames 10 # the controllers restart at the end of the frame
click_control "Axes / FF"
wait_for_text "Select function to assign axis"
click_control Steer
wait_for_text "Select axis for : Steer (ESC - cancel / DEL - none)"
click_control "Mouse X"
until_true 20 eval '! control_query has "$(controls_file)" "Select axis for : Steer (ESC - cancel / DEL - none)"' ||
    fail "Mouse X ended no axis capture"
screenshot options_controls_axes >/dev/null

press Escape
wait_for_screen entry
python3 - "$game/data/misc/DEFAULT.con" <<'PY' || fail "the controls file does not hold the keys"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:6] == b"QVRCON", data[:8]
def key(control):
    return struct.unpack_from("<hh", data, 48 + 4 * control)[1]
assert key(4) == ord("K"), key(4)
assert key(5) == -1, key(5)
assert struct.unpack_from("<I", data, 260)[0] == 11
assert struct.unpack_from("<h", data, 264)[0] == -3, "Steer on Mouse X"
PY
stop_program
