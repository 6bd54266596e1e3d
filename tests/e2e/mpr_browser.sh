#!/usr/bin/env bash
# A multiplayer replay watched from the replay list, as a person does it: a
# dedicated host races one windowless guest (on the autopilot, with an AI
# driver beside it) on loopback, and the host's admin word `save_mpr` keeps
# the race so far. The replay's first car skin is made one this copy lacks,
# served by a skin server on 127.0.0.1. In a window, "Replays" lists it as
# an MPR row, a click shows its details, "play" asks for the missing skin
# with the one-skin texts, "yes" downloads it and the replay starts; Space
# pauses it, and it plays to the same last step and hash as the race runner
# plays the file without graphics. Esc opens its menu, which has no host to
# leave: "end race" brings the menu back. Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/net_copies.bash"
source "$here/real_window.bash"
source "$here/replay_skin_server.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; stop_skin_server; stop_copies; rm -rf "$work"' EXIT
cp "$1/game/quivra-race" "$game/"
for name in host Bob; do another_game_copy "$name"; done
mkdir -p "$work/Bob/data/script"

QV_CAR_TRACE="$work/host.trace" start_copy host "$work/host" /host=Replay Night /ip=127.0.0.1 /port=0 \
    /dedicated=nogfx /track=CO3 /laps=2 /autosave=1 /log=deb.log
port=$(host_port "$work/host") || fail "the host did not listen"
printf '/mp 127.0.0.1 %s\n' "$port" >"$work/Bob/data/script/autoexec.qvr"
QV_AUTOPILOT=1 start_copy Bob "$work/Bob" /player=Bob /dedicated=nogfx /autosave=0 /log=deb.log
copy_wait "$work/Bob" "Ready..." || fail "Bob never got ready: $(copy_texts "$work/Bob" | tail -n 20)"
type_on Bob "/car VV8"
type_on Bob "/join"
sleep 2
type_on Bob "/ai Tessa Vahlen"
sleep 3 # the grid places reach the host before the ready mark
type_on Bob "/ready"
deadline=$((SECONDS + 60))
until grep -q '^pos ' "$work/host.trace" 2>/dev/null || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
grep -q '^pos ' "$work/host.trace" || fail "the race did not start: $(copy_texts "$work/host" | tail -n 20)"
sleep 25 # the lights, then cars driving
type_on host "/save_mpr league_night"
until_true 30 test -f "$work/host/data/mpr/league_night.mpr" ||
    fail "save_mpr kept nothing: $(copy_texts "$work/host" | tail -n 10)"
for name in Bob host; do stop_copy "$name" || fail "$name ended with $?"; done
mkdir -p "$game/data/mpr"
cp "$work/host/data/mpr/league_night.mpr" "$game/data/mpr/"
python3 "$here/mpr_file.py" "$game/data/mpr/league_night.mpr" >/dev/null || fail "the saved replay: see above"

# Played without graphics: the end the window must reach.
(cd "$game" && timeout 300 ./quivra-race /race=played /replay=league_night.mpr >"$work/played.out" 2>&1) ||
    fail "the replay did not play: $(tail -n 5 "$work/played.out")"
result() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$game/data/results/played.json" "$1"; }
steps=$(result race_steps)
hash=$(result final_hash)
rm -f "$game/deb.log"

# The replay skin entries stand at 2640, 64 of 20 bytes.
skin=$(hide_replay_skin "$game/data/mpr/league_night.mpr" 2640 64)
[ -n "$skin" ] || fail "no skin was made missing"
code=${skin%%_*}
start_skin_server
write_cfg "Skin Server 127.0.0.1:$skin_server_port" "Replay Skins 1" "Auto Get Skins 0" "Windowed Link 0"

info_shows() { awk -F'\t' -v t="$1" 'NR > 1 && $1 == 13 && $7 == t { found = 1 } END { exit !found }' "$(controls_file)"; }

virtual_clock_ms=50 # five race steps a frame
start_program /player=Tester
wait_for_screen entry
click_control Replays
wait_for_screen replay
wait_for_control league_night
wait_for_control MPR # its row's kind
click_control league_night
until_true 20 info_shows league_night || fail "the details do not show league_night"
wait_for_text "Cobalt Park"
screenshot mpr_list_details >/dev/null
click_control play
wait_for_text "One of the skins in the replay has not been found on your computer" 120
wait_for_text "Would you like to download the missing skin?"
screenshot mpr_skin_prompt >/dev/null
click_control yes
until_true 60 test -f "$game/data/skins_x/$skin.dds" || fail "no data/skins_x/$skin.dds: $(cat "$work/server.log")"
grep -q "GET /$code/512/$skin.JPG" "$work/server.log" || fail "the server was not asked for $skin"
until_true 120 in_game || fail "the replay did not start after the download"
grep -q "replay : playing league_night" "$game/deb.log" || fail "no playing line in deb.log"

# Paused, the full stop steps it one step on.
press space
press period
until_true 20 grep -q "replay : seek ended at step" "$game/deb.log" || fail "Space did not pause the replay"
screenshot mpr_paused >/dev/null
press space
until_true 240 grep -q -F "replay : end league_night at step $steps hash $hash in sync" "$game/deb.log" ||
    fail "the replay did not end as played without graphics ($steps $hash): $(grep 'replay :' "$game/deb.log" | tail -3)"
screenshot mpr_watched >/dev/null

press Escape
wait_for_control "end race"
! control_query has "$(controls_file)" leave || fail "a multiplayer replay's menu offers leave"
press shift+x # "end race"
wait_for_screen entry 30
stop_program
