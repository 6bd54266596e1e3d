#!/usr/bin/env bash
# Two copies on loopback: a dedicated host and a windowless guest that joins
# it with "mp" from its autoexec script. The guest reaches "Ready...", the
# host logs it connected and in step (message lines are logged with /log,
# their colour codes written as ^L); SIGTERM to the guest ends it with 0
# and the host shows it disconnected; a join of a closed port exits 28.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
host_game=$game
guest_game="$work/guest"
cp -r "$host_game" "$guest_game"
mkdir -p "$work/guest-run"
chmod 700 "$work/guest-run"

texts() { cut -c17- "$1/deb.log" 2>/dev/null; } # <game folder>
wait_for() { # <game folder> <text>: up to 60 s for a deb.log line that holds the text
    for _ in $(seq 600); do
        if texts "$1" | grep -q -F -- "$2"; then return 0; fi
        sleep 0.1
    done
    echo "deb.log of $1 never said: $2" >&2
    return 1
}

(cd "$host_game" && exec ./quivra /host=Loop Host /ip=127.0.0.1 /port=0 /dedicated=nogfx /log=deb.log >/dev/null) &
host=$!
trap 'kill $host $guest 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
guest=
wait_for "$host_game" "host : listening on 127.0.0.1:" || fail "the host did not listen"
port=$(texts "$host_game" | sed -n 's/^host : listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' | head -n 1)
[ -n "$port" ] && [ "$port" != 0 ] || fail "no port in the host's log"

mkdir -p "$guest_game/data/script"
printf '/mp 127.0.0.1 %s\n' "$port" >"$guest_game/data/script/autoexec.qvr"
(cd "$guest_game" && XDG_RUNTIME_DIR="$work/guest-run" exec ./quivra /player=Visitor /dedicated=nogfx /log=deb.log >/dev/null) &
guest=$!
wait_for "$guest_game" "Ready..." || fail "the guest never got ready: $(texts "$guest_game" | tail -n 20)"
wait_for "$host_game" "connected (Visitor" || fail "the host did not log the guest"
wait_for "$host_game" "sync : Visitor in step at frame" || fail "the guest was never in step: $(texts "$host_game" | tail -n 20)"

kill -TERM $guest
status=0
wait $guest || status=$?
guest=
[ "$status" -eq 0 ] || fail "the guest ended with $status"
wait_for "$host_game" "Visitor^L disconnected" || fail "the host did not see the guest leave"

kill -TERM $host
status=0
wait $host || status=$?
[ "$status" -eq 0 ] || fail "the host ended with $status"

# Nobody listens any more: the join fails and the windowless guest says so.
status=0
(cd "$guest_game" && XDG_RUNTIME_DIR="$work/guest-run" QV_VIRTUAL_CLOCK_MS=10 timeout 60 \
    ./quivra /player=Visitor /dedicated=nogfx /log=deb.log >/dev/null) || status=$?
[ "$status" -eq 28 ] || fail "a join of a closed port ended with $status"
texts "$guest_game" | grep -q "^join : " || fail "the guest did not log why its join failed"

# A join by host name needs the master server, which a local session has not.
status=0
(cd "$guest_game" && XDG_RUNTIME_DIR="$work/guest-run" QV_VIRTUAL_CLOCK_MS=10 timeout 60 \
    ./quivra /join=Loop Host /dedicated=nogfx /log=deb.log >/dev/null) || status=$?
[ "$status" -eq 28 ] || fail "a join by name ended with $status"
texts "$guest_game" | grep -q "^join : Could not connect to master server" || fail "the join by name was not refused"
