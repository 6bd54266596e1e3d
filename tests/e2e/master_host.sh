#!/usr/bin/env bash
# Dedicated hosts without a window and a master server (the stand-in on
# 127.0.0.1): a host registers with a proof of its online password and says
# hello, a wrong password and a name in use end a host's start (exit 21), a
# master's text is shown and never run, no password reaches a log or cfg.txt,
# a host without a master hosts on the local network, and a host whose master
# went away registers again once it is back on its port (30 to 90 s later).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/master_standin.bash"
make_game_copy "$1"
standin="$1/game/quivra-master"
printf '7 Runner secret\n' >"$work/users"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

start_master
write_cfg "Master Server 127.0.0.1" "Master Port $master_port" "Online Name Runner"
host_args=(/ip=127.0.0.1 /port=0 /dedicated=invisible /usemaster=yes)

# A refused start ends as a failed start does, saying why.
status=0
output=$(cd "$game" && timeout 30 ./quivra /host=BarPublic /gamepass=wrong "${host_args[@]}" 2>&1) || status=$?
[ "$status" -eq 21 ] || fail "wrong password: exit code $status"
grep -q -F "Wrong user name or password" <<<"$output" || fail "wrong password: $output"
wait_for_master "login : 2 Runner refused"

# A listed host.
(cd "$game" && exec ./quivra /host=BarPublic /gamepass=secret "${host_args[@]}") >"$work/host.out" 2>&1 &
host_pid=$!
pids+=("$host_pid")
wait_for_log "master : registered as BarPublic" || fail "not registered: $(cat "$work/master.log")"
wait_for_master "login : 2 Runner accepted"
grep -q -x "host registered : BarPublic port=[1-9][0-9]* hidden=0" "$work/master.log" || fail "registration: $(cat "$work/master.log")"
wait_for_master "report : BarPublic HVP"
wait_for_master "report : BarPublic HIP"

# A host off the public list says so.
(cd "$game" && exec ./quivra /host=BarHidden /gamepass=secret /ip=127.0.0.1 /port=0 /dedicated=invisible \
    /usemaster=hidden) >/dev/null 2>&1 &
hidden_pid=$!
pids+=("$hidden_pid")
wait_for_master "report : BarHidden HIP"
grep -q -x "host registered : BarHidden port=[1-9][0-9]* hidden=1" "$work/master.log" || fail "hidden: $(cat "$work/master.log")"
kill "$hidden_pid"
wait "$hidden_pid" || true
wait_for_master "host left : BarHidden"

# A second host of that name is refused.
status=0
output=$(cd "$game" && timeout 30 ./quivra /host=barpublic /gamepass=secret "${host_args[@]}" 2>&1) || status=$?
[ "$status" -eq 21 ] || fail "name in use: exit code $status"
grep -q -F "Host name is already in use" <<<"$output" || fail "name in use: $output"

# A master's text for the host's own commands is shown, not run; frames of
# no size or tag the host knows, a kick of nobody and the game settings
# change nothing it could be asked about: it stays up and listed.
for command in "msg BarPublic -1 /exit" "raw BarPublic 01020304050607" "raw BarPublic $(printf '1b%.0s' $(seq 255))" \
    "kick BarPublic 12345" "mgs BarPublic 1" "raw BarPublic 5a5457000800"; do
    echo "$command" >&"$master_in"
done
sleep 2
kill -0 "$host_pid" 2>/dev/null || fail "the master's /exit was run"
grep -q "^command" "$work/master.log" && fail "a command was not sent: $(cat "$work/master.log")"

# The master goes away and comes back on its port: the host registers again.
old_port=$master_port
kill "$master_pid"
wait "$master_pid" || true
exec {master_in}>&-
start_master "$old_port"
wait_for_master "report : BarPublic HIP" 2 1000

kill "$host_pid"
wait "$host_pid" || true
exec {master_in}>&-

# No password, proof or salt in the host's log, terminal or settings.
if grep -r -a -q -e secret "$game/deb.log" "$game/cfg.txt" "$work/host.out"; then
    fail "the online password was written out"
fi

# Without a master a host is a local host.
write_cfg "Master Port $master_port"
(cd "$game" && exec ./quivra /host=BarLocal "${host_args[@]}") >/dev/null 2>&1 &
host_pid=$!
pids+=("$host_pid")
wait_for_log "master : none set, hosting on the local network" || fail "no local host"
kill "$host_pid"
wait "$host_pid" || true
