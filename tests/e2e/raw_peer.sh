#!/usr/bin/env bash
# A raw peer (raw_peer.py) against a dedicated host that has a game and an
# admin password: the answers, the refusals, the link limit and a flood of
# garbage links. Neither password may show in the log (network debug lines
# included), on the terminal, in the status file or in cfg.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/net_copies.bash"
make_game_copy "$1" "${net_unread_data[@]}"
game_password=Lantern42
admin_password=Quartz77

# The log names the password checks' verdicts: network debug lines on.
give_host_skins "$1" "$game"
start_copy host "$game" /host=Peer Host /ip=127.0.0.1 /port=0 /dedicated=nogfx /ndebug=yes \
    /pass=$game_password /admin=$admin_password /log=deb.log
trap 'stop_copies; rm -rf "$work"' EXIT
port=$(host_port "$game") || fail "the host did not listen"

python3 "$here/raw_peer.py" "$port" "$game_password" "$admin_password" || fail "the raw peer's checks failed"

# The status file goes when the host ends: look at it while it runs.
status_file="$game/host$port.txt"
[ -f "$status_file" ] || fail "no status file host$port.txt"
grep -q -x "pass=yes" "$status_file" || fail "the status file does not say the game has a password"
cp "$status_file" "$work/status.txt"
stop_copy host || fail "the host did not end with 0"
[ -f "$game/cfg.txt" ] || fail "the host saved no cfg.txt"
copy_texts "$game" | grep -q "Wrong password" || fail "the log has no refused answer"
for secret in "$game_password" "$admin_password"; do
    for file in "$game/deb.log" "$work/host.out" "$work/status.txt" "$game/cfg.txt"; do
        ! grep -q -F -- "$secret" "$file" || fail "a password stands in $(basename "$file")"
    done
done
