# The master stand-in (tools/master) for the end-to-end tests, on 127.0.0.1.
# Needs $work (with a users file at $work/users), $1's build and an array
# `pids` that the test's EXIT trap kills.
#   start_master [port]          the stand-in on its port (0: any): $master_port,
#                                $master_pid, commands through fd $master_in
#   wait_for_master <line> [count] [tenths]   its log holds the line count times

start_master() {
    rm -f "$work/master.in" "$work/master.out"
    mkfifo "$work/master.in"
    python3 "$standin" --port "${1:-0}" --users "$work/users" --log "$work/master.log" \
        <"$work/master.in" >"$work/master.out" &
    master_pid=$!
    pids+=("$master_pid")
    exec {master_in}>"$work/master.in"
    for _ in $(seq 100); do
        [ -s "$work/master.out" ] && break
        sleep 0.1
    done
    master_port=$(sed -n 's/^master : listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/master.out")
    [ -n "$master_port" ] || fail "the stand-in did not start: $(cat "$work/master.out")"
}

wait_for_master() {
    for _ in $(seq "${3:-200}"); do
        [ "$(grep -c -x -F "$1" "$work/master.log" 2>/dev/null)" -ge "${2:-1}" ] && return 0
        sleep 0.1
    done
    fail "the stand-in never logged '$1' ${2:-1} times: $(cat "$work/master.log")"
}
