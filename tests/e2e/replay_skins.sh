#!/usr/bin/env bash
# A replay whose car skin this machine lacks, as a person meets it: the race
# runner records a short race, the skin's picture moves to a skin server on
# 127.0.0.1 (python's http.server), and the replay, chosen in the list, asks
# with the one-skin texts; "yes" downloads data/skins_x/<code>_<skin>.dds
# and the replay starts; without a skin server it starts at once. The
# screenshot of the question goes to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
source "$here/replay_skin_server.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; stop_skin_server; rm -rf "$work"' EXIT
cp "$1/game/quivra-race" "$game/"

status=0
(cd "$game" && timeout 120 ./quivra-race /race=short /track=HA1 /laps=1 /drivers=4 /maxsteps=200 /spr=short \
    >"$work/race.out" 2>&1) || status=$?
[ "$status" -eq 25 ] || fail "the recorded race ended with $status: $(tail -3 "$work/race.out")"

# The header's skin entries (48 of 20 bytes from offset 200): the race's
# cars wear their default skins, so the first car's entry is renamed to
# another of its skins, which is then made missing here.
skin=$(hide_replay_skin "$game/data/spr/short.spr" 200 48)
code=${skin%%_*}
start_skin_server
write_cfg "Skin Server 127.0.0.1:$skin_server_port" "Replay Skins 1" "Auto Get Skins 0" "Windowed Link 0"

start_program /player=Tester
wait_for_screen entry
click_control Replays
wait_for_screen replay
click_control short
click_control play
wait_for_text "One of the skins in the replay has not been found on your computer" 120
wait_for_text "Would you like to download the missing skin?"
screenshot replay_skin_prompt >/dev/null
click_control yes
until_true 60 test -f "$game/data/skins_x/$skin.dds" || fail "no data/skins_x/$skin.dds: $(cat "$work/server.log")"
until_true 120 in_game || fail "the replay did not start after the download"
grep -q "GET /$code/512/$skin.JPG" "$work/server.log" || fail "the server was not asked for $skin"

# Without a skin server nothing is offered: the replay starts at once.
end_program
rm -f "$game/data/skins_x/$skin.dds"
write_cfg "Replay Skins 1"
start_program /player=Tester
wait_for_screen entry
click_control Replays
wait_for_screen replay
click_control short
click_control play
until_true 120 in_game || fail "the replay did not start without a skin server"
! grep -q "have not been found" "$(controls_file)" || fail "the question showed without a skin server"
