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
run_in_display "$@"
make_game_copy "$1"
server_pid=
trap 'end_program; [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$1/game/quivra-race" "$game/"

status=0
(cd "$game" && timeout 120 ./quivra-race /race=short /track=HA1 /laps=1 /drivers=4 /maxsteps=200 /spr=short \
    >"$work/race.out" 2>&1) || status=$?
[ "$status" -eq 25 ] || fail "the recorded race ended with $status: $(tail -3 "$work/race.out")"

# The header's skin entries (20 bytes each from offset 200): the race's cars
# wear their default skins, so the first car's entry is renamed to another
# of its skins, which is then made missing here.
skin=$(python3 -c '
import os, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
for i in range(48):
    at = 200 + 20 * i
    name = bytes(data[at:at + 19]).split(b"\0")[0].decode()
    if name and not name.startswith("HEL_"):
        code = name.split("_")[0]
        other = sorted(f[:-4] for f in os.listdir(sys.argv[2])
                       if f.upper().startswith(code + "_") and f.lower().endswith(".jpg") and "DEFAULT" not in f.upper())
        if other:
            data[at:at + 20] = other[0].encode().ljust(20, b"\0")
            open(path, "wb").write(data)
            print(other[0])
        break' "$game/data/spr/short.spr" "$game/data/skins")
[ -n "$skin" ] || fail "the replay names no car skin"
code=${skin%%_*}
mkdir -p "$work/www/$code/512"
picture=$(find "$game/data/skins" -iname "$skin.jpg" | head -1)
[ -n "$picture" ] || fail "no picture for $skin"
mv "$picture" "$work/www/$code/512/$skin.JPG"
find "$game/data" -iname "$skin.dds" -delete

python3 -u -c '
import http.server, socketserver, sys, os
os.chdir(sys.argv[1])
server = socketserver.TCPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
print(server.server_address[1], flush=True)
server.serve_forever()' "$work/www" >"$work/port" 2>"$work/server.log" &
server_pid=$!
until_true 20 test -s "$work/port" || fail "the skin server did not start"
write_cfg "Skin Server 127.0.0.1:$(head -1 "$work/port")" "Replay Skins 1" "Auto Get Skins 0" "Windowed Link 0"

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
