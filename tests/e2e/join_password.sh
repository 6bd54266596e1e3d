#!/usr/bin/env bash
# A private host on loopback and two windowless guests started as players,
# each with the join password on its command line and "mp" in its autoexec
# script: the one with the right password joins and its terminal says so;
# the one with a wrong password ends with 28 and "Wrong password", and the
# host's terminal shows the refusal with its reason. A player's /pass is the
# password it joins with: neither guest keeps a host password of its own,
# and no password shows on a terminal, in a log or in cfg.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/net_copies.bash"
make_game_copy "$1" "${net_unread_data[@]}"
trap 'stop_copies; rm -rf "$work"' EXIT
host_game=$game
give_host_skins "$1" "$host_game"
for guest in Good Bad; do
    another_game_copy "$guest"
done

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start_copy host "$host_game" /host=Private Host /pass=s3cr3t-word /ip=127.0.0.1 /port="$port" /dedicated=nogfx
copy_wait "$host_game" "host : listening on 127.0.0.1:$port" 30 || fail "the host did not listen: $(cat "$work/host.out")"
for guest in Good Bad; do
    mkdir -p "$work/$guest/data/script"
    printf '/mp 127.0.0.1 %s\n' "$port" >"$work/$guest/data/script/autoexec.qvr"
done

start_copy Good "$work/Good" /player=Good /pass=s3cr3t-word /dedicated=nogfx
terminal_wait Good "Connected to Private Host" || fail "Good did not join: $(tail -n 20 "$work/Good.out")"

start_copy Bad "$work/Bad" /player=Bad /pass=guessed-word /dedicated=nogfx
status=0
wait_copy Bad || status=$?
[ "$status" -eq 28 ] || fail "Bad ended with $status: $(cat "$work/Bad.out")"
grep -q -x "Wrong password" "$work/Bad.out" || fail "Bad's terminal did not say why: $(cat "$work/Bad.out")"
terminal_wait host "Can't add guest - Wrong password" 20 || fail "the host's terminal: $(cat "$work/host.out")"

stop_copy Good || fail "Good ended with $?"
stop_copy host || fail "the host ended with $?"

for guest in Good Bad; do
    grep -q -x "Game Pass " "$work/$guest/cfg.txt" || fail "$guest kept a host password: $(grep "Game Pass" "$work/$guest/cfg.txt")"
    grep -q "^Server Pass ." "$work/$guest/cfg.txt" || fail "$guest did not keep its join password"
done
# Passwords are sealed in cfg.txt and never shown or logged.
if grep -r -l -a -e s3cr3t -e guessed "$work"/*.out "$host_game" "$work/Good" "$work/Bad"; then
    fail "a password was written in the clear"
fi
# The terminal shows names without their text codes.
! grep -q -F '^' "$work/host.out" || fail "the host's terminal shows text codes: $(grep -F '^' "$work/host.out")"
