#!/usr/bin/env bash
# A race on a listed host, as the master server (the stand-in on 127.0.0.1)
# sees it: a dedicated host on the public list, and a windowless guest on the
# autopilot whose online password the master vouched for, race two laps of
# the short infield. The stand-in gets the guest's car, each lap's splits and
# lap, and the result, in that order and with the guest's master id, the
# track, the car and the host's own times. A person's host list then shows
# the host's players with the car and laps the stand-in counted from them.
# Screenshot in build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
source "$here/net_copies.bash"
source "$here/master_standin.bash"
run_in_display "$@"
make_game_copy "$1"
standin="$1/game/quivra-master"
printf '7 Runner secret\n8 Guest guest-word\n9 Browser browsepw\n' >"$work/users"
pids=()
trap 'end_program; for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; stop_copies; rm -rf "$work"' EXIT

start_master
write_cfg "Master Server 127.0.0.1" "Master Port $master_port" "Online Name Runner"
another_game_copy host
another_game_copy Guest
printf 'Online Name Guest\n' >>"$work/Guest/cfg.txt"
mkdir -p "$work/Guest/data/script"

start_copy host "$work/host" /host=BarRace /gamepass=secret /usemaster=yes /ip=127.0.0.1 /port=0 \
    /dedicated=nogfx /track=CO3 /laps=2 /log=deb.log
port=$(host_port "$work/host") || fail "the host did not listen"
copy_wait "$work/host" "master : registered as BarRace" 60 || fail "not registered: $(cat "$work/master.log")"

printf '/mp 127.0.0.1 %s\n' "$port" >"$work/Guest/data/script/autoexec.qvr"
QV_AUTOPILOT=1 start_copy Guest "$work/Guest" /player=Guest /gamepass=guest-word /dedicated=nogfx /log=deb.log
copy_wait "$work/Guest" "Ready..." || fail "the guest never got ready: $(copy_texts "$work/Guest" | tail -n 20)"
wait_for_master "authorisation : Guest BarRace accepted"
type_on Guest "/car VV8"
type_on Guest "/join"
sleep 2 # the grid place reaches the host before the ready mark
type_on Guest "/ready"
copy_wait "$work/host" "results : final" 300 || fail "no results: $(copy_texts "$work/host" | tail -n 20)"
wait_for_master "report : BarRace 32"

# The records' reports in the order of the race: the car taken, each lap's
# splits before its lap, the result; all of them the guest's (master id 8).
order=$(sed -n 's/^report : BarRace \(1\|13\|14\|15\|19\|32\)$/\1/p' "$work/master.log" | tr '\n' ' ')
grep -q -x -E '19 (1[345] )+1 (1[345] )+1 32 ' <<<"$order" || fail "the reports came in the order $order"
for kind in car lap split result; do
    ! grep "^$kind : BarRace " "$work/master.log" | grep -q -v " user=8 " || fail "a $kind report of another user: $(cat "$work/master.log")"
done
grep -q -x "car : BarRace user=8 car=19" "$work/master.log" || fail "no car report for the Vortex V8"
# Cobalt Park (row 2), its third configuration, not reversed, the Vortex V8 (car 19).
course="track=2 config=3 reversed=0 car=19"
[ "$(grep -c -x -E "lap : BarRace user=8 $course time=[1-9][0-9]*" "$work/master.log")" = 2 ] ||
    fail "the laps: $(grep '^lap' "$work/master.log")"
# The result's laps and total are the host's own.
host_result=$(copy_texts "$work/host" | sed -n 's/^result : 1 Guest laps=\([0-9]*\) total=\([0-9]*\)$/laps=\1 total=\2/p')
[ -n "$host_result" ] || fail "the host's result: $(copy_texts "$work/host" | grep '^result')"
grep -q -x "result : BarRace user=8 $course players=1 length=2 $host_result pits=0 flags=[0-9]* penalty=0" \
    "$work/master.log" || fail "the result: $(grep '^result' "$work/master.log") (the host's: $host_result)"
# The splits of a lap come before it, within its time.
awk '/^split : BarRace / { sub("time=", "", $6); if ($6 + 0 > 0) split_time = $6 }
     /^lap : BarRace / { sub("time=", "", $NF); if (split_time <= 0 || split_time >= $NF + 0) bad = 1; split_time = 0 }
     END { exit bad }' "$work/master.log" || fail "a split outside its lap: $(grep -e '^split' -e '^lap' "$work/master.log")"

# The person's list: the host's players with the car and laps the stand-in counted.
write_cfg "Master Server 127.0.0.1" "Master Port $master_port" "Online Name Browser" "Online Pass browsepw" "MP Filter 0"
start_program /player=Tester
wait_for_screen entry
click_control Multiplayer
click_control "Display list of hosts"
until_true 120 control_query find "$(controls_file)" BarRace >/dev/null || fail "BarRace is not listed: $(cat "$(controls_file)")"
read -r _ name_y0 _ name_y1 < <(control_query rect "$(controls_file)" BarRace)
info_x=$(awk -F'\t' 'NR > 1 && $7 == "?" && $6 == 1 { print int(($2 + $4) / 2); exit }' "$(controls_file)")
xdotool mousemove --window "$window" "$info_x" $(((name_y0 + name_y1) / 2)) click 1
wait_for_master "host info : Browser BarRace"
until_true 20 eval 'control_query texts "$(controls_file)" 13 | grep -q -x -F "Guest (VV8-L2) "' ||
    fail "the host's players: $(control_query texts "$(controls_file)" 13)"
control_query texts "$(controls_file)" 13 | grep -q -x -F "BarRace : race 2 laps (connections : 1)" ||
    fail "the host's race: $(control_query texts "$(controls_file)" 13)"
screenshot master_race_info >/dev/null

for word in secret guest-word browsepw; do
    if grep -r -l -F -- "$word" "$work/host/deb.log" "$work/Guest/deb.log" "$game/deb.log" "$work"/*.out "$work/out" 2>/dev/null; then
        fail "the password $word is in the files above"
    fi
done
echo "master race: car, splits, laps and result reported in order; the host list shows the counted laps"
