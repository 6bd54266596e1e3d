#!/usr/bin/env bash
# Joins that the master server (the stand-in on 127.0.0.1) vouches for,
# with windowless copies: a guest joins a hidden host by its name (the host
# takes the master's ticket and the guest comes with it), a host the master
# does not know ends the join with the master's text (exit 28), and a guest
# that joins a listed host by its address is let in only once the master has
# checked the proof of its online password, which a wrong one fails. The
# host reports each guest that joined, its words to the master and its ban; a
# master's refusal shows no control bytes; no password reaches a log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/net_copies.bash"
source "$here/master_standin.bash"
make_game_copy "$1" "${net_unread_data[@]}"
standin="$1/game/quivra-master"
printf '7 Runner secret\n8 Guest guest-word\n' >"$work/users"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; stop_copies; rm -rf "$work"' EXIT

start_master
host_game=$game
give_host_skins "$1" "$host_game"
write_cfg "Master Server 127.0.0.1" "Master Port $master_port" "Online Name Runner"
another_game_copy Guest
printf 'Online Name Guest\n' >>"$work/Guest/cfg.txt"
mkdir -p "$work/Guest/data/script"

start_copy host "$host_game" /host=BarHidden /gamepass=secret /usemaster=hidden /ip=127.0.0.1 /port=0 \
    /select=no /dedicated=nogfx /log=deb.log
port=$(host_port "$host_game") || fail "the host did not listen"
copy_wait "$host_game" "master : registered as BarHidden" 30 || fail "not registered: $(cat "$work/master.log")"

# By name: the master tells the host who comes, the host answers, the guest comes with the ticket.
start_copy by-name "$work/Guest" /join=BarHidden /gamepass=guest-word /dedicated=nogfx /log=deb.log
copy_wait "$work/Guest" "Ready..." || fail "no join by name: $(copy_texts "$work/Guest" | tail -n 20)"
wait_for_master "login : 1 Guest accepted"
wait_for_master "join : Guest BarHidden accepted"
wait_for_master "report : BarHidden JOK"
wait_for_master "report : BarHidden JOJ"

# A guest's words to the master go out as the guest's own (a second apart: the
# host drops a guest's lines closer than half a second); a ban is told to it.
type_on by-name "/m hello master"
wait_for_master "user text : BarHidden Guest : hello master"
sleep 1
type_on by-name "/find Runner"
wait_for_master "user text : BarHidden Guest : find Runner"
sleep 1
type_on by-name "/ws HA1 FGR best of the day"
wait_for_master "report : BarHidden 20"
type_on host "/ban Guest 0"
wait_for_master "report : BarHidden 3"
wait_for_master "report : BarHidden JOL"
type_on host "/unban Guest"
for _ in $(seq 300); do
    grep -q -a -F Guest "$host_game/data/misc/bans.ban" 2>/dev/null || break
    sleep 0.1
done
grep -q -a -F Guest "$host_game/data/misc/bans.ban" && fail "the ban was not lifted"
stop_copy by-name || true

# A master's refusal is peer text: its control bytes never reach the log.
echo "raw join $(printf 'Go\033[2J away' | od -An -tx1 | tr -d ' \n')$(printf '00%.0s' $(seq 21))" >&"$master_in"
status=0
(cd "$work/Guest" && XDG_RUNTIME_DIR="$work/Guest-run" timeout 60 ./quivra /join=BarHidden /gamepass=guest-word /dedicated=nogfx /log=deb.log \
    >"$work/hostile.out" 2>&1) || status=$?
[ "$status" -eq 28 ] || fail "a hostile refusal: exit code $status"
grep -q -F "join : Go?[2J away" "$work/Guest/deb.log" || fail "a hostile refusal: $(tail -n 5 "$work/Guest/deb.log")"

# A host the master does not know: its text, and the exit of a failed join.
status=0
(cd "$work/Guest" && XDG_RUNTIME_DIR="$work/Guest-run" timeout 60 ./quivra /join=NoSuchHost /gamepass=guest-word /dedicated=nogfx /log=deb.log \
    >"$work/nosuch.out" 2>&1) || status=$?
[ "$status" -eq 28 ] || fail "an unknown host: exit code $status"
grep -q -F "join : Host not found on master server" "$work/Guest/deb.log" || fail "an unknown host: $(tail -n 5 "$work/Guest/deb.log")"

# By address: the host asks the master about the guest ("JRA") before it goes on.
printf '/mp 127.0.0.1 %s\n' "$port" >"$work/Guest/data/script/autoexec.qvr"
start_copy by-address "$work/Guest" /player=Guest /gamepass=guest-word /dedicated=nogfx /log=deb.log
copy_wait "$work/Guest" "Ready..." || fail "no join by address: $(copy_texts "$work/Guest" | tail -n 20)"
wait_for_master "authorisation : Guest BarHidden accepted"
wait_for_master "report : BarHidden JOJ" 2
stop_copy by-address || true

# A wrong online password: the master says no, and so does the host.
status=0
(cd "$work/Guest" && XDG_RUNTIME_DIR="$work/Guest-run" timeout 60 ./quivra /player=Guest /gamepass=wrong-word /dedicated=nogfx /log=deb.log \
    >"$work/wrong.out" 2>&1) || status=$?
[ "$status" -eq 28 ] || fail "a wrong password: exit code $status"
grep -q -F "join : GAME password does not match" "$work/Guest/deb.log" || fail "a wrong password: $(tail -n 5 "$work/Guest/deb.log")"
wait_for_master "authorisation : Guest BarHidden refused"

# No password, proof or ticket in the clear anywhere.
for word in secret guest-word wrong-word; do
    if grep -r -l -F -- "$word" "$host_game/deb.log" "$work/Guest/deb.log" "$work/Guest/cfg.txt" "$host_game/cfg.txt" \
        "$work"/*.out 2>/dev/null; then
        fail "the password $word is in the files above"
    fi
done
echo "master joins: by name, the guest's words and ban, a hostile refusal, unknown host, by address, wrong password"
