#!/usr/bin/env bash
# A settings file that cannot be saved at shutdown (cfg.txt or views.bin as a
# folder, a read-only cfg.txt) is left as it was; the failure is shown on the
# terminal and in deb.log, naming the file, and the program ends with exit
# code 26, even a host that prints nothing else. A damaged cfg.txt is read as
# far as it can be, and deb.log says how many lines were ignored.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
write_autoexec /exit

run_host() { # sets $status and $errors
    status=0
    errors=$(cd "$game" && QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra /host=Test /ip=127.0.0.1 /port=0 /dedicated=invisible 2>&1) ||
        status=$?
}

expect_failed_save() { # <what cfg.txt is>
    local text="Could not save $game/cfg.txt : the file on disk is unchanged"
    [ "$status" -eq 26 ] || fail "$1: exit code $status"
    grep -q -x -F "$text" <<<"$errors" || fail "$1: not on the terminal: $errors"
    log_texts | grep -q -x -F "$text" || fail "$1: not in deb.log"
    [ "$(tail -n 1 <<<"$(step_lines)")" = "EXIT" ] || fail "$1: shutdown did not finish"
}

rm "$game/cfg.txt" # the copy's own settings
mkdir "$game/cfg.txt"
touch "$game/cfg.txt/inside"
run_host
expect_failed_save "a folder"
[ "$(ls -A "$game/cfg.txt")" = "inside" ] || fail "the folder was changed"
rm -r "$game/cfg.txt"

printf 'Show FPS 2\nGame Name Kept\n' >"$game/cfg.txt"
chmod 444 "$game/cfg.txt"
run_host
expect_failed_save "a read-only file"
[ "$(cat "$game/cfg.txt")" = "$(printf 'Show FPS 2\nGame Name Kept')" ] || fail "the read-only file was changed"
[ "$(stat -c %a "$game/cfg.txt")" = 444 ] || fail "the read-only file's permissions were changed"
chmod 644 "$game/cfg.txt"

# Damaged lines are ignored and counted; the settings around them survive.
printf 'Show FPS 2\n\001\002 garbage\nMax Conns 9\nnot a setting\n' >"$game/cfg.txt"
run_host
[ "$status" -eq 0 ] || fail "damaged cfg.txt: exit code $status: $errors"
log_texts | grep -q -x "cfg.txt : 2 lines could not be read and are ignored" || fail "the ignored lines were not logged"
grep -q -x "Show FPS 2" "$game/cfg.txt" || fail "a setting before the damage was lost"
grep -q -x "Max Conns 9" "$game/cfg.txt" || fail "a setting after the damage was lost"

# Every settings file the shutdown writes is reported alike: views.bin as a folder.
rm -f "$game/data/misc/views.bin" # written by the runs above
mkdir "$game/data/misc/views.bin"
touch "$game/data/misc/views.bin/inside"
run_host
[ "$status" -eq 26 ] || fail "views.bin as a folder: exit code $status"
grep -q -x -F "Could not save $game/data/misc/views.bin : the file on disk is unchanged" <<<"$errors" ||
    fail "views.bin's failed save was not told: $errors"
[ "$(ls -A "$game/data/misc/views.bin")" = inside ] || fail "the views.bin folder was changed"
