#!/usr/bin/env bash
# An outside program starts a saved replay on a windowed copy: the runner
# records a short race, the program (racelink_client.py) asks for the replay
# at its middle, paused; the entry screen opens it and the answer comes once
# it stands there. The loaded replay is then sought back, and refusals come
# with their codes. Screenshot: build/test-images/racelink_replay.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
cp "$1/game/quivra-race" "$game/"

status=0
(cd "$game" && timeout 120 ./quivra-race /race=short /track=HA1 /laps=1 /drivers=2 /maxsteps=600 /spr=short \
    >"$work/race.out" 2>&1) || status=$?
[ "$status" -eq 25 ] || fail "the recorded race ended with $status: $(tail -3 "$work/race.out")"
# The header's frame count (offset 156) is the replay's length in race steps.
steps=$(python3 -c 'import struct, sys; print(struct.unpack_from("<I", open(sys.argv[1], "rb").read(), 156)[0])' \
    "$game/data/spr/short.spr")
[ "$steps" -gt 100 ] || fail "the replay holds $steps steps"

start_program /player=Tester /racelink=0
wait_for_screen entry
until_true 20 grep -q "racelink : listening on 127.0.0.1:" "$game/deb.log" || fail "RaceLink did not listen"
port=$(sed -n 's/^.*racelink : listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$game/deb.log" | head -n 1)
python3 "$here/racelink_client.py" replays "$port" short "$steps" >"$work/client.out" 2>&1 ||
    fail "the client's checks failed: $(cat "$work/client.out")"
in_game || fail "no replay is watched"
grep -q "replay : seek ended at step" "$game/deb.log" || fail "no seek in deb.log"
# The restart a seek back makes is news for every program, not a reply.
! grep -q "ReqI is not set" "$game/deb.log" || fail "an event went out as a reply: $(grep ReqI "$game/deb.log")"
screenshot racelink_replay >/dev/null
stop_program
echo "racelink replays: ok"
