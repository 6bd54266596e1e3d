#!/usr/bin/env bash
# A dedicated host's console window (/dedicated=yes): a line typed into the
# window with the keyboard runs there ("/maxguests 5" reaches the status
# file), Escape clears a line, lines typed on the terminal still run, and a
# picture of the window shows its rows (build/test-images/host_console.png).
# Without a display the console host says so and ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
source "$here/net_copies.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'stop_copies; rm -rf "$work"' EXIT
write_cfg "Game IP 127.0.0.1" "Game Port 0" "Conn To Master 0"

start_copy host "$game" /host=Console Row /ip=127.0.0.1 /port=0 /dedicated=yes /track=HA1 /log=deb.log
port=$(host_port "$game") || fail "the host did not listen: $(copy_texts "$game" | tail -n 20)"
status_file="$game/host$port.txt"
until_true 30 test -s "$status_file" || fail "no status file"

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quivra$' | head -1)
[ -n "$window" ] || fail "no console window: $(cat "$work/host.out")"
read -r width height < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\)/\1 \2/p')
[ "$width" = 640 ] && [ "$height" = 480 ] || fail "the console is ${width}x$height"
xdotool windowfocus "$window"

# A line cleared with Escape does not run; the next one does.
xdotool type --delay 30 "/maxguests 9"
xdotool key Escape
xdotool type --delay 30 "/maxguests 5"
xdotool key Return
until_true 30 grep -q -x "maxguests=5" "$status_file" || fail "/maxguests 5 typed into the console: $(cat "$status_file")"
grep -q -x "maxguests=9" "$status_file" && fail "the line cleared with Escape ran"

# The terminal's lines still run.
type_on host "/maxguests 4"
until_true 30 grep -q -x "maxguests=4" "$status_file" || fail "/maxguests 4 on the terminal: $(cat "$status_file")"

# The picture: rows of text on black, repainted within 240 ms of a change; a
# refused word's reply among the message lines.
xdotool type --delay 30 "/nosuchword"
xdotool key Return
xdotool type --delay 30 "/msg shown"
images="${QV_TEST_IMAGES:-$here/../../build/test-images}"
mkdir -p "$images"
console_shows_rows() {
    python3 "$here/window_capture.py" "$window" "$images/host_console.png" &&
        python3 - "$images/host_console.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
width, height = struct.unpack(">II", data[16:24])
raw, pos = b"", 8
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT":
        raw += data[pos + 8:pos + 8 + length]
    pos += 12 + length
pixels = zlib.decompress(raw)
stride = width * 3 + 1
lit_rows = {y // 12 for y in range(height) if any(pixels[y * stride + 1:(y + 1) * stride])}
# The title (0), status (3), host (5), the host's own connection (7), the typed line (20)
# and a message line (22).
missing = {0, 3, 5, 7, 20, 22} - lit_rows
if missing:
    sys.exit(f"rows without text: {sorted(missing)} (lit: {sorted(lit_rows)})")
PY
}
until_true 20 console_shows_rows || fail "the console's picture shows no rows"

# The host ends cleanly and removes its status file.
stop_copy host || fail "the host ended with $? after SIGTERM"
[ -e "$status_file" ] && fail "the status file stayed"

# Without a display the console host does not start.
status=0
(cd "$game" && env -u DISPLAY -u WAYLAND_DISPLAY QV_NO_MESSAGE_BOXES=1 timeout 30 ./quivra /host=Console Row \
    /ip=127.0.0.1 /port=0 /dedicated=yes >"$work/nodisplay.out" 2>&1) || status=$?
[ "$status" -eq 21 ] || fail "without a display: exit code $status: $(cat "$work/nodisplay.out")"
exit 0
