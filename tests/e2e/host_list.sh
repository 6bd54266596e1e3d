#!/usr/bin/env bash
# The list of hosts as a person uses it, against the master stand-in on
# 127.0.0.1: a dedicated host registered on the public list and hosts of the
# stand-in's own (answering, one silent, two refusing as "BarOld", an entry
# at 0.0.0.0). "Find user online" finds a user on the registered host and
# asks whether to join there. "Display list of hosts" checks every host and
# shows the count of each kind; the sort columns and a filter change the
# rows; the meeting room shows a user's lines and takes the person's; a click
# on the registered host's name joins it through the master. Screenshots go to
# build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
source "$here/net_copies.bash"
source "$here/master_standin.bash"
run_in_display "$@"
make_game_copy "$1"
standin="$1/game/quivra-master"
printf '7 Runner secret\n8 Browser browsepw\n32 Carol carolpw\n' >"$work/users"
pids=()
trap 'end_program; for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; stop_copies; rm -rf "$work"' EXIT

start_master
write_cfg "Master Server 127.0.0.1" "Master Port $master_port" "Online Name Runner"
another_game_copy host
start_copy host "$work/host" /host=BarPublic /gamepass=secret /ip=127.0.0.1 /port=0 /dedicated=invisible /usemaster=yes
copy_wait "$work/host" "master : registered as BarPublic" 60 || fail "the host did not register: $(cat "$work/master.log")"

for command in "enter 32 Carol" "goto 32 BarPublic" "enter 31 Alice" "fake 12 Bar" "fake-silent Quiet" "fake-reject BarOld Wrong version" "fake-reject BarOld Wrong version" \
    "fake-entry 0.0.0.0 63392"; do
    echo "$command" >&"$master_in"
done

write_cfg "Master Server 127.0.0.1" "Master Port $master_port" "Online Name Browser" "Online Pass browsepw" "MP Filter 0"
start_program /player=Tester
wait_for_screen entry
click_control Multiplayer
wait_for_text "Window while connecting :"
screenshot multiplayer_menu >/dev/null

# "Find user online": a name of 2 characters is refused; Carol, who went to
# BarPublic, is found there and the person is asked whether to join her.
click_control "Find user online"
type_text Ca
press Return
wait_for_text "You must enter a valid user name"
press Return
click_control "Find user online"
type_text Carol
press Return
wait_for_master "find user : Carol"
wait_for_text "Join Carol at this host?"
wait_for_text BarPublic
click_control no

click_control "Display list of hosts"
wait_for_text "Hosts : Can join 13 - [No reply 2] - [Wrong version 2] - CLICK name to join" 40
wait_for_master "login : 0 Browser accepted"
wait_for_text "Wrong version"
wait_for_text "[2]"
screenshot host_list >/dev/null
log_texts | grep -q "^host list : checked 17 hosts in [0-9]* ms and [0-9]* frames, can join 13, no reply 2, wrong version 2$" ||
    fail "no checked line: $(log_texts | grep "host list")"

# Sorted by name, the stand-in's hosts come in the order of their names.
click_control Name
rows=$(control_query texts "$(controls_file)" 0 | grep -x -E 'Bar[0-9]+|BarPublic' | head -3 | tr '\n' ' ')
[ "$rows" = "Bar1 Bar10 Bar11 " ] || fail "sorted by name: $rows"
# The public filter hides every host without a password: none is left to join.
click_control Public
until_true 10 eval '! control_query has "$(controls_file)" BarPublic' || fail "the public filter hid nothing"
click_control Public
screenshot host_list_sorted >/dev/null

# The meeting room: Alice is there; her lines, her action and where she goes show;
# the person's own line reaches the room as Browser.
click_control "Meeting room (1)"
wait_for_text "Welcome!  There are 2 racers in the room"
wait_for_master "login : 5 Browser accepted"
wait_for_text Alice
echo "say 31 hello all" >&"$master_in"
wait_for_text "Alice : hello all"
echo "say 31 /me waves" >&"$master_in"
wait_for_text "* Alice waves"
# A line with control bytes, straight from the master, shows them as "?".
echo "raw room 1f000000 1b5b324a626164 $(printf '00%.0s' $(seq 17))" >&"$master_in"
wait_for_text "Alice : ?[2Jbad"
press t
type_text "hi there"
press Return
wait_for_master "chat : Browser : hi there"
wait_for_text "Browser : hi there"
screenshot meeting_room >/dev/null
echo "goto 31 BarPublic" >&"$master_in"
until_true 10 eval 'control_query texts "$(controls_file)" 13 | grep -q -F "Alice is making his way to"' || fail "no way to the host"
until_true 10 eval '! control_query has "$(controls_file)" Alice' || fail "Alice is still listed"

# A click on the registered host's name opens the join screen, which joins it
# by its name through the master: the host expects the guest's ticket (the
# rest of the join is the join tests' subject: on a loaded machine a
# windowed guest's 8 s waits run out).
click_control BarPublic
host_port=$(sed -n 's/^host registered : BarPublic port=\([0-9]*\) .*/\1/p' "$work/master.log")
wait_for_log "host list : joining BarPublic at 127.0.0.1:$host_port" || fail "the click did not join BarPublic"
wait_for_master "login : 1 Browser accepted"
wait_for_master "join : Browser BarPublic accepted"
screenshot join_screen >/dev/null

grep -a -q -e secret -e browsepw "$game/deb.log" "$work/out" && fail "an online password was written out"
exit 0
