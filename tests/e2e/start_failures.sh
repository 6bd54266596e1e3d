#!/usr/bin/env bash
# Start-up ends with its reason and a non-zero exit code when the font or a
# car body model is missing, the font, a body model or the driver bodies are
# damaged, the command line is refused, or a file given on the command line
# cannot be taken.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"

expect_failure() { # <expected exit code> <expected text> <program arguments...>
    local code=$1 text=$2
    shift 2
    local status=0
    local errors
    errors=$(cd "$game" && QV_VIRTUAL_CLOCK_MS=10 timeout 20 ./quivra "$@" 2>&1 >/dev/null) || status=$?
    [ "$status" -eq "$code" ] || fail "$text: exit code $status, expected $code"
    grep -q -F "$text" <<<"$errors" || fail "$text: not shown, stderr was: $errors"
}

mv "$game/data/veh/ARW.vob" "$work/ARW.vob"
expect_failure 21 'Could not open file : data/veh/ARW.vob' /host=Test /ip=127.0.0.1 /port=0 /dedicated=invisible
log_texts | grep -q -x -F 'Could not open file : data/veh/ARW.vob' || fail "the missing model was not logged"
# A damaged body (cut short) is refused whole, as a file that could not be opened.
head -c -9 "$work/ARW.vob" >"$game/data/veh/ARW.vob"
expect_failure 21 'Could not open file : data/veh/ARW.vob' /host=Test /ip=127.0.0.1 /port=0 /dedicated=invisible
mv "$work/ARW.vob" "$game/data/veh/ARW.vob"

# The driver bodies load whenever the host level leaves them wanted, as in the
# replay check; damaged ones end start-up.
mv "$game/data/hmn/hmn.hmn" "$work/hmn.hmn"
head -c -9 "$work/hmn.hmn" >"$game/data/hmn/hmn.hmn"
expect_failure 21 "Could not load humans" /duve=HotLap
log_texts | grep -q -x "Could not load humans" || fail "the damaged driver bodies were not logged"
mv "$work/hmn.hmn" "$game/data/hmn/hmn.hmn"

mv "$game/data/abc/qvr.abc" "$work/qvr.abc"
expect_failure 21 "Could not load font : data/abc/qvr.abc" /host=Test /ip=127.0.0.1 /port=0 /dedicated=invisible
log_texts | grep -q -x "Could not load font : data/abc/qvr.abc" || fail "the missing font was not logged"
# A damaged font (its last extra page cut short) is refused, not half used.
head -c -9 "$work/qvr.abc" >"$game/data/abc/qvr.abc"
expect_failure 21 "Could not load font : data/abc/qvr.abc" /host=Test /ip=127.0.0.1 /port=0 /dedicated=invisible
log_texts | grep -q -x "Could not load font : data/abc/qvr.abc" || fail "the damaged font was not logged"
mv "$work/qvr.abc" "$game/data/abc/qvr.abc"

expect_failure 20 "Parameter 1 is invalid" /nosuchoption=1

expect_failure 22 "Could not open SPR file" "Missing Lap.spr"
# An absolute path is a file argument too, whether or not the file exists.
expect_failure 22 "Could not open SPR file" "$work/no/such/folder/x.spr"
printf 'QVRS' >"$work/Short Lap.spr"
expect_failure 22 "SPR file is too short" "$work/Short Lap.spr"
