#!/usr/bin/env bash
# An outside program (racelink_client.py) watches a runner's race that waited
# for it, then talks to a dedicated host that opened RaceLink on a port of the
# system's choice and has an admin password: the handshake over TCP and UDP,
# the requests, bad packets, the program's lines and the close. The password
# shows in no log, terminal output or status file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/net_copies.bash"
make_game_copy "$1" "${net_unread_data[@]}"
admin_password=Quartz77
host_name="Link Host"

trap 'stop_copies; rm -rf "$work"' EXIT

# A runner's race waits for its program, which watches the reports by UDP
# while its keep-alives hold its slot on the virtual clock; the race's events
# match the results file.
cp "$1/game/quivra-race" "$game/"
(cd "$game" && timeout 300 ./quivra-race /race=linked /track=HA1 /laps=1 /drivers=3 \
    /racelink=0 /rlwait=1 >"$work/runner.out" 2>&1) &
runner=$!
copy_wait "$game" "racelink : listening on 127.0.0.1:" 30 || fail "the runner's RaceLink did not listen"
port=$(copy_texts "$game" | sed -n 's/^racelink : listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' | head -n 1)
python3 "$here/racelink_client.py" race "$port" 3 "$game/data/results/linked.json" ||
    fail "the race client's checks failed"
status=0
wait "$runner" || status=$?
[ "$status" = 0 ] || fail "the runner ended with $status"
echo "racelink race: ok"

# The dedicated host.
rm -f "$game/deb.log"
give_host_skins "$1" "$game"
start_copy host "$game" "/host=$host_name" /ip=127.0.0.1 /port=0 /dedicated=nogfx /racelink=0 \
    /admin=$admin_password /log=deb.log
copy_wait "$game" "racelink : listening on 127.0.0.1:" 30 || fail "RaceLink did not listen"
port=$(copy_texts "$game" | sed -n 's/^racelink : listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' | head -n 1)
[ -n "$port" ] && [ "$port" != 0 ] || fail "no RaceLink port in deb.log"

python3 "$here/racelink_client.py" "$port" "$admin_password" "$host_name" || fail "the client's checks failed"

# What the host said of it, in its log.
copy_wait "$game" "RaceLink : port $port - 1 UDP and 1 TCP" 10 || fail "the program's /racelink showed no status"
for line in "RaceLink : password does not match your multiplayer admin password" \
    "RaceLink - TCP : e2e tcp" "RaceLink - UDP : UNNAMED" "RaceLink : TINY_PING with no ReqI - e2e tcp" \
    "RL_TINY - wrong size" "RaceLink : received a packet with invalid size" \
    "RaceLink : first byte in packet does not match size" "RL_MSX - for commands use RL_MST" \
    "RaceLinkClose : e2e tcp"; do
    copy_wait "$game" "$line" 10 || fail "the host never said: $line"
done

status_file="$game/host$(host_port "$game").txt"
[ -f "$status_file" ] && cp "$status_file" "$work/status.txt" || touch "$work/status.txt"
stop_copy host || fail "the host did not end with 0"
for file in "$game/deb.log" "$work/host.out" "$work/status.txt"; do
    ! grep -q -F -- "$admin_password" "$file" || fail "the password stands in $(basename "$file")"
done
echo "racelink host: ok"
