#!/usr/bin/env bash
# Each argument that begins with a slash is one option whose value keeps its
# slashes: an options file named by a long absolute path, or by a path
# relative to the folder the program was started from, is read.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
write_autoexec /exit

options="$work/league nights/options for the host.txt"
mkdir -p "$(dirname "$options")"
printf '/host=From File\r\n/ip=127.0.0.1 /port=0 // a comment\r\n/dedicated=nogfx\r\n' >"$options"
[ ${#options} -gt 31 ] || fail "the path is too short to show anything"

check_host() { # <how the file was named> <output>
    [[ "$(head -n 1 <<<"$2")" == 'Host "From File" : listening on 127.0.0.1:'[1-9]* ]] ||
        fail "$1: the options file was not used: $2"
}

output=$(cd "$game" && QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra "/cfg=$options" 2>&1) ||
    fail "absolute path: exit code $?: $output"
check_host "absolute path" "$output"

# Relative to the folder the program was started from, not its own.
output=$(cd "$work/league nights" && QV_VIRTUAL_CLOCK_MS=10 timeout 20 "$game/quivra" \
    "/cfg=../league nights/options for the host.txt" 2>&1) || fail "relative path: exit code $?: $output"
check_host "relative path" "$output"

status=0
output=$(cd "$game" && QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra /cfg=../missing/options.txt 2>&1) || status=$?
[ "$status" -eq 20 ] || fail "missing options file: exit code $status"
grep -q -x -F "Config file not found : ../missing/options.txt" <<<"$output" || fail "missing options file: $output"
