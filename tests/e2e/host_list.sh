#!/usr/bin/env bash
# The list of hosts as a person uses it, against the master stand-in on
# 127.0.0.1: a dedicated host registered on the public list and hosts of the
# stand-in's own (37 answering, seven of them private and allowing only four
# cars, one silent, two refusing as "BarOld", an entry at 0.0.0.0). "Find
# user online" finds a user on the registered host and asks whether to join
# there. "Display list of hosts" checks every host and shows the count of
# each kind; the sort columns, the filters and a car's button change the
# rows; the meeting room shows a user's lines and takes the person's (a
# search begun with Find too), turns its sounds off and on, and shows a
# host's race and players; a click on the registered host's name in the room
# joins it through the master. Screenshots go to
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

for command in "enter 32 Carol" "goto 32 BarPublic" "enter 31 Alice" "fake 30 Bar" "fake 7 Lock 1 0xF" "fake-silent Quiet" "fake-reject BarOld Wrong version" "fake-reject BarOld Wrong version" \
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

# 42 listed entries come in pages of 16, 16 and 10, each asked on the same link.
click_control "Display list of hosts"
wait_for_text "Hosts : Can join 38 - [No reply 2] - [Wrong version 2] - CLICK name to join" 180
wait_for_master "login : 0 Browser accepted" 3
wait_for_text "Wrong version"
wait_for_text "[2]"
screenshot host_list >/dev/null
log_texts | grep -q "^host list : checked 42 hosts in [0-9]* ms and [0-9]* frames, can join 38, no reply 2, wrong version 2$" ||
    fail "no checked line: $(log_texts | grep "host list")"

# Sorted by name, the stand-in's hosts come in the order of their names.
click_control Name
rows=$(control_query texts "$(controls_file)" 0 | grep -x -E 'Bar[0-9]+|BarPublic' | head -3 | tr '\n' ' ')
[ "$rows" = "Bar1 Bar10 Bar11 " ] || fail "sorted by name: $rows"
# Sorted by ping again, the pings of the rows ascend (27 rows under the wrong version's).
click_control Ping
pings=$(control_query texts "$(controls_file)" 13 | sed -n 's/^\([0-9]*\) ms$/\1/p')
[ "$(echo "$pings" | wc -l)" -eq 27 ] && [ "$pings" = "$(echo "$pings" | sort -n)" ] || fail "sorted by ping: $pings"
# The private filter hides the seven hosts with a password.
click_control Private
wait_for_text "Hosts : Can join 31 - [No reply 2] - [Wrong version 2] - CLICK name to join"
control_query has "$(controls_file)" Lock1 && fail "the private filter kept Lock1"
click_control Private
wait_for_text "Hosts : Can join 38 - [No reply 2] - [Wrong version 2] - CLICK name to join"
# The Tamber V6 required hides the hosts that do not allow it; excluded (a
# second click) it leaves only them; a third click shows every host again.
click_control TA6
wait_for_text "Hosts : Can join 31 - [No reply 2] - [Wrong version 2] - CLICK name to join"
click_control TA6
wait_for_text "Hosts : Can join 7 - [No reply 2] - [Wrong version 2] - CLICK name to join"
wait_for_text Lock1
control_query has "$(controls_file)" Bar1 && fail "the excluded car kept Bar1"
screenshot host_list_car_excluded >/dev/null
click_control TA6
wait_for_text "Hosts : Can join 38 - [No reply 2] - [Wrong version 2] - CLICK name to join"
# The public filter hides every host without a password.
click_control Public
wait_for_text "Hosts : Can join 7 - [No reply 2] - [Wrong version 2] - CLICK name to join"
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
# "Find" begins a search line for the master; "Sound" turns the room's sounds off and on again.
wait_frames 110 # a line within a second of the last is dropped
click_control Find
type_text Carol
press Return
wait_for_master "chat : Browser : /find Carol"
click_control Sound
wait_for_text "Sound : [off]"
click_control Sound
wait_for_text "Sound : [on]"
echo "goto 31 BarPublic" >&"$master_in"
until_true 10 eval 'control_query texts "$(controls_file)" 13 | grep -q -F "Alice is making his way to"' || fail "no way to the host"
until_true 10 eval '! control_query has "$(controls_file)" Alice' || fail "Alice is still listed"

# Out of the room, a row's "?" opens it again beside a longer list and shows
# that host's race and players (Alice and Carol, who went there) over the chat.
click_control Leave
click_control Track # BarPublic's track sorts first: its row shows whatever the pings
wait_for_control BarPublic
read -r _ name_y0 _ name_y1 < <(control_query rect "$(controls_file)" BarPublic)
info_x=$(awk -F'\t' 'NR > 1 && $7 == "?" && $6 == 1 { print int(($2 + $4) / 2); exit }' "$(controls_file)")
xdotool mousemove --window "$window" "$info_x" $(((name_y0 + name_y1) / 2)) click 1
wait_for_master "login : 5 Browser accepted" 2
wait_for_master "host info : Browser BarPublic"
until_true 20 eval 'control_query texts "$(controls_file)" 13 | grep -q -x -F "BarPublic : practice (connections : 2)"' ||
    fail "no host info: $(control_query texts "$(controls_file)" 13)"
until_true 20 eval 'control_query texts "$(controls_file)" 13 | grep -q -x -F "Alice, Carol "' || fail "no player in the host's info"
screenshot host_info >/dev/null

# A click on the registered host's name in the room tells the master, which
# closes the room; the join screen then joins the host by its name through
# the master: the host expects the guest's ticket (the rest of the join is
# the join tests' subject: on a loaded machine a windowed guest's 8 s waits
# run out).
click_control BarPublic
wait_for_master "room : Browser joins BarPublic"
host_port=$(sed -n 's/^host registered : BarPublic port=\([0-9]*\) .*/\1/p' "$work/master.log")
wait_for_log "host list : joining BarPublic at 127.0.0.1:$host_port" || fail "the click did not join BarPublic"
wait_for_master "login : 1 Browser accepted"
wait_for_master "join : Browser BarPublic accepted"
screenshot join_screen >/dev/null

grep -a -q -e secret -e browsepw "$game/deb.log" "$work/out" && fail "an online password was written out"
exit 0
