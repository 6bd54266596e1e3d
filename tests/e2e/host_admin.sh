#!/usr/bin/env bash
# A host's admin words typed by its guests on loopback: a dedicated host with
# a game and an admin password, where guests do not choose the track. Ann
# joins with the admin password, Bob (before her) and Dee with the game
# password. Ann's words change the host (the laps and the
# guest limit reach its status file, her message reaches Bob); Bob's are
# refused. Bob leaves, and Ann, now at another place in the host's list,
# bans Dee: Dee is told so and ends with 28, leaves everywhere, stands in the
# host's ban list, and a new
# join of hers is refused (exit 28) until Ann lifts the ban.
# Then Ann races the four laps her word set, on the autopilot, on the real
# clock: the host, Ann and Dee log her 4-lap result.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/net_copies.bash"
make_game_copy "$1" pic sound ogg skins_dds # Ann's autopilot reads the AI knowledge
trap 'stop_copies; rm -rf "$work"' EXIT
host_game=$game
give_host_skins "$1" "$host_game"
for guest in Ann Bob Dee; do
    another_game_copy "$guest"
    mkdir -p "$work/$guest/data/script"
done

start_copy host "$host_game" /host=Admin Host /pass=game-word /admin=boss-word /ip=127.0.0.1 /port=0 \
    /select=no /track=CO3 /canreset=yes /dedicated=nogfx /log=deb.log
port=$(host_port "$host_game") || fail "the host did not listen"
status_file="$host_game/host$port.txt"

# join <name> <password>: the guest joins from its script and is in once the host names it.
join() {
    printf '/mp 127.0.0.1 %s\n' "$port" >"$work/$1/data/script/autoexec.qvr"
    QV_AUTOPILOT=1 start_copy "$1" "$work/$1" /player=$1 /pass=$2 /dedicated=nogfx /log=deb.log
    copy_wait "$work/$1" "Ready..." || fail "$1 did not join: $(copy_texts "$work/$1" | tail -n 20)"
    copy_wait "$host_game" "$1 connected" 20 || fail "the host did not see $1 connect"
}
# status_has <line>: until the host's status file holds the line (20 s).
status_has() {
    local deadline=$((SECONDS + 20))
    until grep -q -x -F -- "$1" "$status_file" 2>/dev/null || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
    grep -q -x -F -- "$1" "$status_file" || fail "the status file lacks $1: $(cat "$status_file")"
}
join Bob game-word
join Ann boss-word
join Dee game-word
# says <name> <line>: typed on the guest's terminal, apart from its last line
# (the host drops a guest's chat lines that follow each other within 500 ms).
says() {
    sleep 0.6
    type_on "$1" "$2"
}

# The admin's words change the host; a guest without the mark is refused.
says Ann "/laps 4"
status_has laps=4
says Bob "/laps 9"
copy_wait "$work/Bob" "You do not have admin rights" 20 || fail "Bob's /laps was not refused"
sleep 1
status_has laps=4
says Ann "/maxguests 6"
status_has maxguests=6
says Ann "/msg the race starts soon"
copy_wait "$work/Bob" "the race starts soon" 20 || fail "Ann's message did not reach Bob"

# Bob leaves, so Ann and Dee move up the host's connection list: Ann's
# admin mark goes with her. A ban drops the guest everywhere and keeps her
# name out until lifted.
stop_copy Bob || fail "Bob ended with $?"
copy_wait "$host_game" "Bob disconnected" 20 || fail "the host did not see Bob leave"
says Ann "/ban Dee 1"
for folder in "$host_game" "$work/Ann"; do
    copy_wait "$folder" "Dee was banned" 20 || fail "$(basename "$folder") did not see Dee banned"
done
status=0
wait_copy Dee || status=$?
[ "$status" -eq 28 ] || fail "Dee's copy ended with $status once banned"
grep -q -x "Dee was banned" "$work/Dee.out" || fail "Dee was not told: $(tail -n 5 "$work/Dee.out")"
status_has guests=1
! grep -q -x "conn=Dee" "$status_file" || fail "the host still names Dee"
grep -q -a "Dee" "$host_game/data/misc/bans.ban" || fail "Dee is not in the host's ban list"
rm -f "$work/Dee.in"
printf '/mp 127.0.0.1 %s\n' "$port" >"$work/Dee/data/script/autoexec.qvr"
status=0
(cd "$work/Dee" && XDG_RUNTIME_DIR="$work/Dee-run" timeout 60 ./quivra /player=Dee /pass=game-word \
    /dedicated=nogfx /log=deb.log >"$work/Dee.out" 2>&1 </dev/null) || status=$?
[ "$status" -eq 28 ] || fail "Dee's join while banned ended with $status"
grep -q "Host refused connection" "$work/Dee.out" || fail "Dee was not told: $(cat "$work/Dee.out")"
copy_wait "$host_game" "Can't add guest - User name is currently banned" 20 || fail "the host did not say why"

says Ann "/unban Dee"
sleep 1
rm -f "$work/Dee.in"
join Dee game-word

# Ann races alone the race of her /laps 4; Dee watches.
type_on Ann "/car VV8"
sleep 2
type_on Ann "/join"
sleep 3 # the grid place reaches the host before the ready mark
type_on Ann "/ready"
for folder in "$host_game" "$work/Ann" "$work/Dee"; do
    copy_wait "$folder" "results : final" 300 ||
        fail "$(basename "$folder") logged no results: $(copy_texts "$folder" | tail -n 20)"
done
for folder in "$work/Ann" "$work/Dee"; do
    [ "$(copy_texts "$folder" | grep '^result : ')" = "$(copy_texts "$host_game" | grep '^result : ')" ] ||
        fail "$(basename "$folder")'s results differ from the host's"
done
copy_texts "$host_game" | grep -q '^result : 1 Ann laps=4 total=' ||
    fail "no 4-lap result: $(copy_texts "$host_game" | grep '^result')"

for name in Dee Ann host; do stop_copy "$name" || fail "$name ended with $?"; done
