#!/usr/bin/env bash
# A recorded race plays back to the same race. quivra-race records a 4-car
# race with /spr; the file reads by the independent reader (spr_file.py), its
# last sync record holds the race's final hash; /replay races it again from
# the file alone to the same step, hash and results, in sync, and logs the
# end line; a copy without its length is measured first; a missing replay
# ends the run with 24. A copy with a flipped sync hash plays to its end out of sync; one
# cut inside its records ends at the cut with 24. The program's replay check
# refuses the race replay (5) and damaged copies with their codes, and checks
# a hot lap the runner drives.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"
results="$game/data/results"
spr="$game/data/spr"

run() { (cd "$game" && timeout 300 ./quivra-race "$@" >"$work/out" 2>&1); }
field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$results/$1.json" "$2"; }
results_of() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'])" "$results/$1.json"; }

run /race=live /track=HA1 /laps=1 /drivers=4 /cars=OGT+FGR /seed=7 /spr=four || fail "the recorded race failed: $(tail -n 3 "$work/out")"
[ -f "$spr/four.spr" ] || fail "no data/spr/four.spr"
steps=$(field live race_steps)
hash=$(field live final_hash)
read_out=$(python3 "$here/spr_file.py" "$spr/four.spr") || fail "the reader refused four.spr"
grep -q "players=4 frames=$steps .* end_step=$steps last_hash=$hash" <<<"$read_out" ||
    fail "the file is not the race's: $read_out (race: $steps steps, hash $hash)"

rm -f "$game/deb.log"
run /race=played /replay=four || fail "the replay failed: $(tail -n 3 "$work/out")"
[ "$(field played end)" = "replay end" ] || fail "played: end $(field played end)"
[ "$(field played race_steps)" = "$steps" ] && [ "$(field played final_hash)" = "$hash" ] ||
    fail "played to $(field played race_steps) / $(field played final_hash), recorded $steps / $hash"
[ "$(field played in_sync)" = "True" ] || fail "the replay went out of sync"
[ "$(results_of played)" = "$(results_of live)" ] || fail "the replayed results differ"
grep -q -F "replay : end four at step $steps hash $hash in sync" "$game/deb.log" || fail "no end line in deb.log"

# Seeks forward, back and forward again land on their targets; one far past
# the end stops at the replay's end, which is still the recorded race's, in sync.
rm -f "$game/deb.log"
run /race=sought /replay=four /seeks=300:2000,2100:700,800:2600,2700:99999999 || fail "the sought replay failed: $(tail -n 3 "$work/out")"
[ "$(field sought race_steps)" = "$steps" ] && [ "$(field sought final_hash)" = "$hash" ] &&
    [ "$(field sought in_sync)" = "True" ] ||
    fail "sought: $(field sought race_steps) / $(field sought final_hash) in sync $(field sought in_sync), recorded $steps / $hash"
landed=$(grep -o "replay : seek ended at step [0-9]*" "$game/deb.log" | awk '{print $NF}' | tr '\n' ' ')
[ "$landed" = "2000 700 2600 $steps " ] || fail "the seeks landed at $landed"

# A header without its length (a recording that never closed): the length is
# measured before playing, so a seek past the end still lands on the last step.
python3 - "$spr/four.spr" "$spr/unmeasured.spr" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[156:160] = bytes(4)  # the frame count
open(sys.argv[2], "wb").write(data)
PY
rm -f "$game/deb.log"
run /race=unmeasured /replay=unmeasured /seeks=300:99999999 || fail "the unmeasured copy failed: $(tail -n 3 "$work/out")"
grep -q "replay : seek ended at step $steps" "$game/deb.log" ||
    fail "the seek past the end of the unmeasured copy: $(grep 'seek ended' "$game/deb.log")"
[ "$(field unmeasured final_hash)" = "$hash" ] || fail "the unmeasured copy ended on $(field unmeasured final_hash)"

# A replay that is not there: the runner ends with 24.
status=0
run /race=missing /replay=nosuch || status=$?
[ "$status" -eq 24 ] || fail "a missing replay ended with $status"

# A flipped hash in the first sync record after the start: out of sync, played to the end.
python3 - "$spr/four.spr" "$spr/flipped.spr" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(bytes([0, 1, 252, 0]))  # the sync record of step 256
assert at > 0
data[at + 4] ^= 0xFF
open(sys.argv[2], "wb").write(data)
PY
run /race=flipped /replay=flipped || fail "the flipped copy did not play to its end"
[ "$(field flipped in_sync)" = "False" ] && [ "$(field flipped race_steps)" = "$steps" ] ||
    fail "flipped: in_sync $(field flipped in_sync) at $(field flipped race_steps)"

# Cut inside the records: the replay ends where the file does.
head -c 60000 "$spr/four.spr" >"$spr/cut.spr"
status=0
run /race=cut /replay=cut || status=$?
[ "$status" -eq 24 ] || fail "the cut copy ended with $status"

# The replay check: a race replay is no hot lap; damaged headers give their codes.
check() {
    local name=$1 expected=$2 status=0
    (cd "$game" && QV_VIRTUAL_CLOCK_MS=10 timeout 60 ./quivra "/duve=$name") || status=$?
    [ "$status" -eq "$expected" ] || fail "replay check of $name: exit code $status, expected $expected"
}
check four 5
damaged() {
    python3 - "$spr/four.spr" "$spr/$1.spr" "$2" "$3" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
offset, value = int(sys.argv[3]), int(sys.argv[4])
if value < 0:
    data = data[:offset]
else:
    data[offset] = value
open(sys.argv[2], "wb").write(data)
PY
}
damaged magic 0 88 && check magic 2
damaged later 8 15 && check later 3
damaged obsolete 8 11 && check obsolete 4
damaged version 7 249 && check version 4
damaged short 600 -1 && check short 2
# A hot lap of the runner, checked: exit 1, its best lap written to
# data/raf/hot.raf one step in ten. The stored best time changed: 11; no
# best lap: 8.
run /race=hotlap /track=HA1 /laps=2 /hotlap=yes /spr=hot || fail "the hot lap failed: $(tail -n 3 "$work/out")"
check hot 1
python3 - "$spr/hot.spr" "$game/data/raf/hot.raf" <<'PY' || fail "the checked lap's file is not the best lap"
import math, struct, sys
spr, raf = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
count = spr[135]
m, s, h = spr[136 + 4 * (count - 1):139 + 4 * (count - 1)]
best = m * 6000 + s * 100 + h
frames = struct.unpack_from("<I", raf, 20)[0]
assert raf[9] == 100 and frames == math.ceil(best / 10) and len(raf) == 1024 + 192 * frames, (best, frames, len(raf))
PY
python3 - "$spr/hot.spr" "$spr/hot_other.spr" "$spr/hot_none.spr" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
other = bytearray(data)
at = 136 + 4 * (data[135] - 1) + 2  # the best lap's hundredths
other[at] = (other[at] + 1) % 100
open(sys.argv[2], "wb").write(other)
data[134] = 0  # no best lap
open(sys.argv[3], "wb").write(data)
PY
check hot_other 11
check hot_none 8

# A hot lap (the mode byte set) whose track cannot be loaded.
damaged hotlap 15 1
mv "$game/data/wld/Harbour Ring.wld" "$work/"
check hotlap 7
mv "$work/Harbour Ring.wld" "$game/data/wld/"
check missing 2
