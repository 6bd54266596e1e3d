#!/usr/bin/env bash
# The controls file as the program keeps it: with graphics (its own Xvfb) and
# no controller attached, the first start names it DEFAULT; the entry
# screen's script assigns controls and quits, and shutdown writes
# data/misc/DEFAULT.con with them and the calibration file. A planted damaged
# DEFAULT.con is refused at the next start, which runs cleanly and writes a
# sane file at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"

run_windowed() {
    rm -f "$game/deb.log"
    local status=0
    (cd "$game" && timeout 120 env LIBGL_ALWAYS_SOFTWARE=1 QV_VIRTUAL_CLOCK_MS=10 QV_NO_MESSAGE_BOXES=1 QV_AUDIO=null \
        "$here/with_display" ./quivra) >"$work/out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status: $(cat "$work/out")"
}

# The fields the test looks at, read from the bytes as the format describes them.
read_controls() {
    python3 - "$game/data/misc/DEFAULT.con" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'QVRCON\x00\x02', data[:8]
wheel_turn, = struct.unpack_from('<f', data, 8)
count, = struct.unpack_from('<i', data, 44)
controls = [struct.unpack_from('<hh', data, 48 + 4 * i) for i in range(count)]
axes_at = 48 + 4 * count
axis_count, = struct.unpack_from('<i', data, axes_at)
axes = [struct.unpack_from('<hh', data, axes_at + 4 + 4 * i) for i in range(axis_count)]
print(len(data), wheel_turn, count, axis_count, controls[4], controls[9][1], axes[0])
PY
}

write_autoexec "wheel_turn 60" "axis 3 steer" "key Q throttle" "button 400 throttle" "exit"
run_windowed
log_texts | grep -q -x "controllers" || fail "no controllers step: $(step_lines)"
[ "$(read_controls)" = "308 90.0 53 11 (383, 81) -1 (3, 0)" ] || fail "DEFAULT.con: $(read_controls)"
[ "$(stat -c %s "$game/data/misc/cfg.clb")" -eq 268 ] || fail "cfg.clb is not 268 bytes"

# A control count the file cannot hold: refused, the defaults kept and written back.
python3 - "$game/data/misc/DEFAULT.con" <<'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read()[:120])
struct.pack_into('<i', data, 44, 1000)
open(path, 'wb').write(data)
PY
write_autoexec "exit"
run_windowed
log_texts | grep -q -F "Controls file refused" || fail "the damaged file was not refused"
[ "$(read_controls)" = "308 270.0 53 11 (-1, 1) 81 (0, 0)" ] || fail "rewritten DEFAULT.con: $(read_controls)"
