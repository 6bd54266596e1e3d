# Helpers for the replay skin prompt's tests (sourced after game_copy.bash and
# real_window.bash): a replay made to name a car skin this game copy lacks,
# and a skin server on 127.0.0.1 (python's http.server) that has it.
#
#   hide_replay_skin <replay> <offset> <entries>   the replay's first car skin
#       entry (20 bytes each from <offset>) is renamed to another skin of
#       that car, whose picture moves from the game copy to the server's
#       folder $work/www/<code>/512/; prints the skin's name
#   start_skin_server   serves $work/www; sets $skin_server_pid and $skin_server_port
#   stop_skin_server    (before any `wait` for all jobs, which would wait for the server)

hide_replay_skin() {
    local skin code picture
    skin=$(python3 -c '
import os, sys
path, first, entries, skins = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = bytearray(open(path, "rb").read())
for i in range(entries):
    at = first + 20 * i
    name = bytes(data[at:at + 19]).split(b"\0")[0].decode()
    if name and not name.startswith("HEL_"):
        code = name.split("_")[0]
        other = sorted(f[:-4] for f in os.listdir(skins)
                       if f.upper().startswith(code + "_") and f.lower().endswith(".jpg") and "DEFAULT" not in f.upper())
        if other:
            data[at:at + 20] = other[0].encode().ljust(20, b"\0")
            open(path, "wb").write(data)
            print(other[0])
        break' "$1" "$2" "$3" "$game/data/skins")
    [ -n "$skin" ] || fail "the replay names no car skin"
    code=${skin%%_*}
    mkdir -p "$work/www/$code/512"
    picture=$(find "$game/data/skins" -iname "$skin.jpg" | head -1)
    [ -n "$picture" ] || fail "no picture for $skin"
    mv "$picture" "$work/www/$code/512/$skin.JPG"
    find "$game/data" -iname "$skin.dds" -delete
    echo "$skin"
}

start_skin_server() {
    python3 -u -c '
import http.server, socketserver, sys, os
os.chdir(sys.argv[1])
server = socketserver.TCPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
print(server.server_address[1], flush=True)
server.serve_forever()' "$work/www" >"$work/port" 2>"$work/server.log" &
    skin_server_pid=$!
    until_true 20 test -s "$work/port" || fail "the skin server did not start"
    skin_server_port=$(head -1 "$work/port")
}

stop_skin_server() {
    [ -z "${skin_server_pid:-}" ] || kill "$skin_server_pid" 2>/dev/null || true
}
