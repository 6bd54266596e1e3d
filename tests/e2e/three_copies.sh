#!/usr/bin/env bash
# Three copies on loopback: a dedicated host and two windowless guests that
# join it with "mp" from their autoexec scripts. Each copy's terminal is a
# pipe the test types into. Both guests get ready and in step, every copy
# sees the others come and go (message lines are logged with /log, without
# their text codes), chat typed on any terminal shows on the others, a
# driver change typed on a guest shows everywhere, and the status files name
# everyone. SIGTERM ends a guest and then the host
# with 0; the guest left behind loses its host and ends with 0 too. A join of
# a closed port, or by name, exits 28.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/net_copies.bash"
make_game_copy "$1" "${net_unread_data[@]}"
trap 'stop_copies; rm -rf "$work"' EXIT
host_game=$game
give_host_skins "$1" "$host_game"
for guest in Ann Bob; do
    another_game_copy "$guest"
    mkdir -p "$work/$guest/data/script"
done
# The player command takes a driver with a profile: a short run of Bob's copy saves Carl's.
printf '/exit\n' >"$work/Bob/data/script/autoexec.qvr"
(cd "$work/Bob" && XDG_RUNTIME_DIR="$work/Bob-run" QV_VIRTUAL_CLOCK_MS=10 timeout 60 \
    ./quivra /player=Carl /dedicated=invisible >/dev/null </dev/null) || fail "the run that makes Carl's profile failed"
[ -f "$work/Bob/data/misc/Carl.ply" ] || fail "no profile for Carl"

start_copy host "$host_game" /host=Loop Host /ip=127.0.0.1 /port=0 /dedicated=nogfx /log=deb.log
port=$(host_port "$host_game") || fail "the host did not listen"
[ -n "$port" ] && [ "$port" != 0 ] || fail "no port in the host's log"

for guest in Ann Bob; do
    printf '/mp 127.0.0.1 %s\n' "$port" >"$work/$guest/data/script/autoexec.qvr"
    start_copy "$guest" "$work/$guest" /player=$guest /dedicated=nogfx /log=deb.log
done
for guest in Ann Bob; do
    copy_wait "$work/$guest" "Ready..." || fail "$guest never got ready: $(copy_texts "$work/$guest" | tail -n 20)"
    copy_wait "$host_game" "$guest connected ($guest" || fail "the host did not log $guest connected"
done
# Joins run one at a time: the guest that was in first sees the second come.
second=$(copy_texts "$host_game" | sed -n 's/^\(Ann\|Bob\) connected (.*/\1/p' | tail -n 1)
first=Ann
[ "$second" = Ann ] && first=Bob
copy_wait "$work/$first" "$second connected" || fail "$first did not see $second connect"

# The status files: the host counts and names everyone, each guest names the host.
status_file="$host_game/host$port.txt"
deadline=$((SECONDS + 20))
until grep -q -x "guests=2" "$status_file" 2>/dev/null || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
for line in guests=2 "conn=Loop Host" conn=Ann conn=Bob; do
    grep -q -x -F "$line" "$status_file" || fail "the host's status file lacks $line: $(cat "$status_file")"
done
for guest in Ann Bob; do
    grep -q -x -F "joined=Loop Host" "$work/$guest/guest.txt" || fail "$guest's status file does not name the host"
done

# Chat typed on each terminal reaches the other two copies.
type_on host "hello from the host"
type_on Ann "hello from Ann"
type_on Bob "hello from Bob"
for line in "host:hello from Ann" "host:hello from Bob" "Ann:hello from the host" "Ann:hello from Bob" \
    "Bob:hello from the host" "Bob:hello from Ann"; do
    reader=${line%%:*}
    folder=$host_game
    [ "$reader" = host ] || folder="$work/$reader"
    copy_wait "$folder" "${line#*:}" 20 || fail "chat did not reach $reader"
done

# Two sync checks passed for each guest, and none found a copy out of step.
for guest in Ann Bob; do
    deadline=$((SECONDS + 60))
    until [ "$(copy_count "$host_game" "sync : $guest in step at frame")" -ge 2 ] || [ $SECONDS -ge $deadline ]; do
        sleep 0.2
    done
    [ "$(copy_count "$host_game" "sync : $guest in step at frame")" -ge 2 ] || fail "$guest was not in step twice"
done
for folder in "$host_game" "$work/Ann" "$work/Bob"; do
    ! copy_texts "$folder" | grep -q -w -e OOS -e JOOS || fail "$(basename "$folder") saw a copy out of step"
done

# A driver change typed on a guest shows everywhere.
type_on Bob "/player Carl"
for folder in "$host_game" "$work/Ann" "$work/Bob"; do
    copy_wait "$folder" "Bob renamed to Carl" 20 || fail "$(basename "$folder") did not see Bob renamed"
done
# The next sync check compares the new name too.
copy_wait "$host_game" "sync : Carl in step at frame" 40 || fail "Carl was not in step after the change"
! copy_texts "$host_game" | grep -q -w -e OOS -e JOOS || fail "the change put a copy out of step"

# A status file goes with its session.
stop_copy Ann || fail "Ann ended with $?"
copy_wait "$host_game" "Ann disconnected" || fail "the host did not see Ann leave"
copy_wait "$work/Bob" "Ann disconnected" || fail "Bob did not see Ann leave"
[ ! -e "$work/Ann/guest.txt" ] || fail "Ann's status file stayed"

stop_copy host || fail "the host ended with $?"
[ ! -e "$status_file" ] || fail "the host's status file stayed"
copy_wait "$work/Bob" "Lost connection to host" || fail "Bob did not lose the host"
wait_copy Bob || fail "Bob ended with $? after losing the host"
[ ! -e "$work/Bob/guest.txt" ] || fail "Bob's status file stayed"

# Nobody listens any more: the join fails and the windowless guest says so.
guest_game="$work/Ann"
status=0
(cd "$guest_game" && XDG_RUNTIME_DIR="$work/Ann-run" QV_VIRTUAL_CLOCK_MS=10 timeout 60 \
    ./quivra /player=Ann /dedicated=nogfx /log=deb.log >/dev/null </dev/null) || status=$?
[ "$status" -eq 28 ] || fail "a join of a closed port ended with $status"
copy_texts "$guest_game" | grep -q "^join : " || fail "the guest did not log why its join failed"

# A join by host name needs the master server, which a local session has not.
status=0
(cd "$guest_game" && XDG_RUNTIME_DIR="$work/Ann-run" QV_VIRTUAL_CLOCK_MS=10 timeout 60 \
    ./quivra /join=Loop Host /dedicated=nogfx /log=deb.log >/dev/null </dev/null) || status=$?
[ "$status" -eq 28 ] || fail "a join by name ended with $status"
copy_texts "$guest_game" | grep -Eq "^join : Could not (connect to|resolve address of) master server" || fail "the join by name was not refused"
