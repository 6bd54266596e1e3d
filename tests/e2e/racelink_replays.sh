#!/usr/bin/env bash
# An outside program starts a saved replay on a windowed copy: the runner
# records a short race, the program (racelink_client.py) asks for the replay
# at its middle, paused; the entry screen opens it and the answer comes once
# it stands there. The loaded replay is then sought back, and refusals come
# with their codes. Over the paused replay a program then enters the free
# view and puts its camera 3 m higher in the high view, turned a quarter,
# and leaves the free view again. Screenshots:
# build/test-images/racelink_replay.png and racelink_free_camera.png.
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

mkfifo "$work/camera.in"
python3 "$here/racelink_client.py" camera "$port" <"$work/camera.in" >"$work/camera.out" 2>&1 &
camera_pid=$!
exec 3>"$work/camera.in"
until_true 60 grep -qx "camera set" "$work/camera.out" || fail "no camera set: $(cat "$work/camera.out")"
next_frames
screenshot racelink_free_camera >/dev/null
echo >&3
exec 3>&-
wait "$camera_pid" || fail "the camera checks failed: $(cat "$work/camera.out")"
grep -qx "camera done" "$work/camera.out" || fail "the free view was not left: $(cat "$work/camera.out")"
stop_program
echo "racelink replays: ok"
