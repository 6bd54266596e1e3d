#!/usr/bin/env bash
# A dedicated host without a window starts, runs its main loop and shuts down
# cleanly, whether it is ended by SIGTERM, SIGHUP (its terminal closed) or by
# its autoexec script: exit code 0, cfg.txt saved, and the start-up and
# shutdown steps logged in order. With the text window on the terminal it
# says whom it hosts, then prints the message lines.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"

expected_steps="QVR : 0.5Z18
timer resolution 1 ms
read config
get command line
load bans
load font
create english file
initialisations
tables
load objects
start intro
end of initialisation
shutting down
free objects
free languages
free controllers
clear light map
close sound
free humans
free font
free helmet
free host list
kill graphics
save controls
save views
save config
free mouse
EXIT"

check_clean_end() { # <exit code> <how it ended>
    [ "$1" -eq 0 ] || fail "$2: exit code $1"
    [ -s "$game/cfg.txt" ] || fail "$2: cfg.txt not written"
    [ "$(step_lines)" = "$expected_steps" ] || fail "$2: steps were
$(step_lines)"
}

# Ended by SIGTERM, or by SIGHUP as when its terminal is closed, on the real clock.
for signal in TERM HUP; do
    rm -f "$game/cfg.txt" "$game/deb.log"
    (cd "$game" && exec ./quivra /host=Test /ip=127.0.0.1 /port=0 /dedicated=invisible) &
    pid=$!
    wait_for_log "end of initialisation" || { kill $pid; fail "no start"; }
    kill -$signal $pid
    status=0
    wait $pid || status=$?
    check_clean_end $status "SIG$signal"
done

# Ended by its autoexec script, on the virtual clock.
rm "$game/cfg.txt" "$game/deb.log"
mkdir -p "$game/data/script"
printf 'echo leaving\n/exit\n' >"$game/data/script/autoexec.qvr"
status=0
(cd "$game" && QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra /host=Test /ip=127.0.0.1 /port=0 /dedicated=invisible) || status=$?
check_clean_end $status "/exit"

# Without graphics but with the host's text window, the message lines reach
# the terminal.
# A name of several arguments is one value.
output=$(cd "$game" && QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra /host=My Host /ip=127.0.0.1 /port=0 /dedicated=nogfx) ||
    fail "nogfx: exit code $?"
[[ "$(head -n 1 <<<"$output")" == 'Host "My Host" : listening on 127.0.0.1:'[1-9]* ]] ||
    fail "nogfx: the start line was not printed first: $output"
grep -q -x "leaving" <<<"$output" || fail "nogfx: the echo line was not printed: $output"
grep -q -x "Game Name My Host" "$game/cfg.txt" || fail "nogfx: the host name was not kept"
