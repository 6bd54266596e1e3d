#!/usr/bin/env bash
# A host option out of bounds is refused, never kept: a port, an address or a
# number of laps that is no such thing ends with 20 and "Out of bounds :
# <word>", and an address the sockets cannot take ends with 21 and a line
# naming it; cfg.txt keeps its bytes either way, so no later start repeats
# the fault; a host with a window stays up with cfg.txt's address and port.
# Port 0 (the system picks) and practice (0 laps) are taken, and a good port
# is kept. A refused command line names the document of the options.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
write_autoexec /exit

host() { # <option>...: a windowless host; sets $status and $output (stdout and stderr)
    status=0
    output=$(cd "$game" && QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra /host=Options /dedicated=nogfx "$@" 2>&1) ||
        status=$?
}

# A cfg.txt of an earlier host, with the address and port every start should keep using.
host /ip=127.0.0.1 /port=0
[ "$status" -eq 0 ] || fail "the first host: exit code $status: $output"
before=$(md5sum <"$game/cfg.txt")

for refused in "/port=abc|port" "/port=65536|port" "/port=99999|port" "/port=-1|port" \
    "/ip=300.1.1.1|ip" "/ip=127.0.0|ip" "/ip=localhost|ip" "/laps=abc|laps" "/laps=1001|laps" "/laps=5x|laps"; do
    host /ip=127.0.0.1 "${refused%|*}"
    [ "$status" -eq 20 ] || fail "${refused%|*}: exit code $status: $output"
    grep -q -x -F "Out of bounds : ${refused#*|}" <<<"$output" || fail "${refused%|*}: $output"
    [ "$(md5sum <"$game/cfg.txt")" = "$before" ] || fail "${refused%|*}: cfg.txt changed"
done

# An address that is not this machine's (a documentation address).
host /ip=192.0.2.1 /port=0
[ "$status" -eq 21 ] || fail "/ip=192.0.2.1: exit code $status: $output"
grep -q -F "Could not host on 192.0.2.1 port 0 : the address is not one of this machine's" <<<"$output" ||
    fail "/ip=192.0.2.1: the reason was not shown: $output"
log_texts | grep -q -F "Could not host on 192.0.2.1" || fail "/ip=192.0.2.1: not in deb.log"
[ "$(md5sum <"$game/cfg.txt")" = "$before" ] || fail "/ip=192.0.2.1: cfg.txt changed"

# A port another program listens on.
python3 - "$work/port" <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
open(sys.argv[1] + ".part", "w").write(str(s.getsockname()[1]))
__import__("os").rename(sys.argv[1] + ".part", sys.argv[1])
time.sleep(120)
PY
holder=$!
trap 'kill $holder 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
host /ip=127.0.0.1 /port="$port"
[ "$status" -eq 21 ] || fail "a port in use: exit code $status: $output"
grep -q -F "Could not host on 127.0.0.1 port $port : the port is in use" <<<"$output" || fail "a port in use: $output"
[ "$(md5sum <"$game/cfg.txt")" = "$before" ] || fail "a port in use: cfg.txt changed"
kill $holder
wait $holder 2>/dev/null || true

# Taken: port 0, practice, and a good port, which is kept.
host /ip=127.0.0.1 /port=0 /laps=0
[ "$status" -eq 0 ] || fail "/port=0 /laps=0: exit code $status: $output"
grep -q "^Host \"Options\" : listening on 127.0.0.1:[1-9]" <<<"$output" || fail "/port=0: $output"
host /ip=127.0.0.1 /port="$port"
[ "$status" -eq 0 ] || fail "/port=$port: exit code $status: $output"
grep -q -x "Game Port $port" "$game/cfg.txt" || fail "/port=$port was not kept"

# A host with a window stays up when its sockets fail, and keeps the address
# and port cfg.txt had.
status=0
output=$(cd "$game" && env QV_VIRTUAL_CLOCK_MS=10 QV_AUDIO=null LIBGL_ALWAYS_SOFTWARE=1 timeout 120 \
    "$here/with_display" ./quivra /host=Options /ip=192.0.2.1 /port=5000 2>&1) ||
    status=$?
[ "$status" -eq 0 ] || fail "a host with a window: exit code $status: $output"
log_texts | grep -q -F "Could not host on 192.0.2.1 port 5000" || fail "a host with a window: no reason in deb.log"
grep -q -x "Game IP 127.0.0.1" "$game/cfg.txt" && grep -q -x "Game Port $port" "$game/cfg.txt" ||
    fail "a host with a window kept the address and port that failed"

# A refused command line says where the options are described.
status=0
output=$(cd "$game" && timeout 20 ./quivra /help 2>&1) || status=$?
[ "$status" -eq 20 ] || fail "/help: exit code $status"
[ "$output" = "Parameter 1 is invalid
The options are described in docs/command-line.md" ] || fail "/help: $output"
