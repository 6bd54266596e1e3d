#!/usr/bin/env bash
# Copies race together on loopback: a dedicated host and two windowless
# guests, each driven by the autopilot (QV_AUTOPILOT=1) and tracing its cars
# (QV_CAR_TRACE). Ann starts the one-lap race on the short infield alone, on
# the real clock; Bob joins it while it runs. Each guest's trace shows the
# other guest's car moving, fed by car states taken from the host; the
# host's trace shows both; all three copies log the same final results.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/net_copies.bash"
make_game_copy "$1" pic sound ogg # the autopilot reads the AI knowledge; nobody converts skins
trap 'stop_copies; rm -rf "$work"' EXIT
host_game=$game
for guest in Ann Bob; do
    another_game_copy "$guest"
    mkdir -p "$work/$guest/data/script"
done

QV_CAR_TRACE="$work/host.trace" start_copy host "$host_game" /host=Loop Race /ip=127.0.0.1 /port=0 \
    /dedicated=nogfx /track=CO3 /laps=1 /pps=6 /midrace=yes /log=deb.log
port=$(host_port "$host_game") || fail "the host did not listen"
[ -n "$port" ] && [ "$port" != 0 ] || fail "no port in the host's log"

# start_guest <name>: a guest on the autopilot that joins the host from its script.
start_guest() {
    printf '/mp 127.0.0.1 %s\n' "$port" >"$work/$1/data/script/autoexec.qvr"
    QV_AUTOPILOT=1 QV_CAR_TRACE="$work/$1.trace" start_copy "$1" "$work/$1" /player=$1 /dedicated=nogfx /log=deb.log
    copy_wait "$work/$1" "Ready..." || fail "$1 never got ready: $(copy_texts "$work/$1" | tail -n 20)"
    type_on "$1" "/car VV8"
}

# Ann takes a grid place and gets ready: the race starts with her alone.
start_guest Ann
type_on Ann "/join"
sleep 2 # her grid place reaches the host before her ready mark
type_on Ann "/ready"
deadline=$((SECONDS + 60))
until grep -q '^pos ' "$work/host.trace" 2>/dev/null || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
grep -q '^pos ' "$work/host.trace" || fail "the race did not start: $(copy_texts "$host_game" | tail -n 20)"

# Bob joins the running race: live from his first frame, then his car on the
# track once the start's join wait (12 s after the green light) is over.
start_guest Bob
deadline=$((SECONDS + 40))
until grep -q '^pos .* 1$' "$work/Bob.trace" 2>/dev/null || [ $SECONDS -ge $deadline ]; do
    type_on Bob "/join"
    sleep 1
done
grep -q '^pos .* 1$' "$work/Bob.trace" || fail "Bob's car did not join the race: $(copy_texts "$work/Bob" | tail -n 20)"

# The race: a lap of 1.37 km for each, the results on every copy.
for folder in "$host_game" "$work/Ann" "$work/Bob"; do
    copy_wait "$folder" "results : final" 180 || fail "$(basename "$folder") logged no results: $(copy_texts "$folder" | tail -n 20)"
done
results() { copy_texts "$1" | grep '^result : ' ; }
[ "$(results "$host_game" | wc -l)" -ge 1 ] || fail "the host logged no result rows"
for guest in Ann Bob; do
    [ "$(results "$work/$guest")" = "$(results "$host_game")" ] ||
        fail "$guest's results differ from the host's: $(results "$work/$guest") / $(results "$host_game")"
done
for folder in "$host_game" "$work/Ann" "$work/Bob"; do
    ! copy_texts "$folder" | grep -q -w -e OOS -e JOOS || fail "$(basename "$folder") saw a copy out of step"
done
for guest in Ann Bob; do
    copy_wait "$host_game" "sync : $guest in step at frame" 1 || fail "$guest passed no sync check"
done

# The traces: every car another machine drives moves on this one (it covers
# half a kilometre at least, runs above 10 m/s, and takes that machine's car states).
for name in host Ann Bob; do
    python3 - "$work/$name.trace" "$name" <<'EOF' || fail "the trace of $name: see above"
import sys, math, collections
path, name = sys.argv[1], sys.argv[2]
positions, states, own = collections.defaultdict(list), collections.Counter(), set()
for line in open(path):
    word, *rest = line.split()
    if word == 'pos':
        step, player, x, y, z, speed, local = rest
        positions[player].append((float(x), float(y), float(z), float(speed)))
        if local == '1':
            own.add(player)
    elif word == 'state':
        states[rest[1]] += 1
remote = [p for p in positions if p not in own]
want_own = 0 if name == 'host' else 1
if len(own) != want_own or len(remote) != (2 if name == 'host' else 1):
    sys.exit(f'{name}: own cars {sorted(own)}, remote cars {sorted(remote)}')
for player in remote:
    track = positions[player]
    path_m = sum(math.dist(a[:3], b[:3]) for a, b in zip(track, track[1:]))
    top = max(p[3] for p in track)
    print(f'{name}: car {player} moved {path_m:.0f} m, top {top:.1f} m/s, {states[player]} states')
    if path_m < 500 or top < 10 or states[player] < 50:
        sys.exit(f'{name}: the remote car {player} did not move with its states')
EOF
done

for name in Ann Bob host; do stop_copy "$name" || fail "$name ended with $?"; done
