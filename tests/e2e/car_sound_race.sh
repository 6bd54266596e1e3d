#!/usr/bin/env bash
# A watched race heard: quivra-race /watch=fol under its own Xvfb with one
# hatchback, the output captured on the virtual clock. The car-sound trace
# has one block per race step, 441 frames apart; once the race is heard no
# block is silent or a stale copy of the one a buffer turn (28224 frames)
# before, and no sample passes the limiter's full scale at the default car
# volume. The trace follows the car: it shifts up once the lights are green,
# and where its engine holds its speed the exhaust repeats at the firing rate.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"
# A fresh folder without cfg.txt, a first run: the runner races at once all
# the same (the first-run screens would wait for a person).
rm "$game/cfg.txt"
fail() { echo "car_sound_race: $*" >&2; exit 1; }

# No picture is looked at: a 640 x 480 screen, so the window's frames have a
# third of the pixels they have on the default screen (512 x 384, not 896 x 672).
status=0
(cd "$game" && env QV_VIRTUAL_CLOCK_MS=100 QV_NO_MESSAGE_BOXES=1 QV_AUDIO="capture:$work/race.wav" \
    QV_CAR_SOUND_TRACE="$work/trace.txt" LIBGL_ALWAYS_SOFTWARE=1 timeout 600 \
    "$here/with_display" -s "-screen 0 640x480x24" ./quivra-race /race=heard /track=HA1 /laps=1 /drivers=1 \
    /maxsteps=1600 /watch=fol) >"$work/out" 2>&1 || status=$?
[ "$status" -eq 25 ] || fail "exit code $status: $(tail -5 "$work/out")"
[ -s "$work/trace.txt" ] || fail "no trace"

python3 - "$work/race.wav" "$work/trace.txt" "$here" <<'PY' || fail "what was heard"
import struct, sys, wave
w = wave.open(sys.argv[1])
n = w.getnframes()
v = struct.unpack("<%dh" % (2 * n), w.readframes(n))
rows = [list(map(int, line.split())) for line in open(sys.argv[2])]
bad = []
for a, b in zip(rows, rows[1:]):
    if b[0] - a[0] != 441 or b[1] - a[1] != 1:
        bad.append("blocks %s then %s" % (a, b))
if bad:
    print("\n".join(bad[:10])); sys.exit(1)
# The last blocks, mixed a sound delay ahead, go unheard when the race ends.
first, last = rows[0][0], rows[-1][0] + 441 - 5292
last = min(last, n)
full = int(round(32767 * 0.06109855 * 1.15 ** 15))
peak = max(abs(x) for x in v[2 * first:2 * last])
print("blocks", len(rows), "heard from frame", first, "to", last, "peak", peak, "of", full)
if peak > full: print("above the limiter's full scale"); sys.exit(1)
for start in range(first + 44100, last - 441, 441):
    block = v[2 * start:2 * start + 882]
    if not any(block):
        print("silent block at", start); sys.exit(1)
    if start - 28224 >= first and block == v[2 * (start - 28224):2 * (start - 28224) + 882]:
        print("stale block at", start); sys.exit(1)
# The lights go green at step 1200: the car stands in neutral or first
# before and shifts up afterwards, its engine running all along.
waiting = [r for r in rows if r[1] < 1100]
racing = [r for r in rows if r[1] > 1400]
print("gears while waiting", sorted({r[3] for r in waiting}), "racing", sorted({r[3] for r in racing}))
if not waiting or not racing or max(r[3] for r in waiting) > 2 or max(r[3] for r in racing) < 3: sys.exit(1)
if min(r[2] for r in rows) < 500: print("the engine stopped"); sys.exit(1)
if any(r[4] != 1 for r in rows): print("not one car heard"); sys.exit(1)
# Where the engine holds its speed (a quarter second of blocks in a row within
# 1 % of the first one's rpm) the exhaust repeats at the hatchback's firing
# rate, 4 x rpm / 120: the longest such stretch before the lights and after.
sys.path.insert(0, sys.argv[3])
from car_sound_check import period
stretches = []
i = 0
while i < len(rows):
    j = i
    while j + 1 < len(rows) and rows[j + 1][0] - rows[j][0] == 441 and abs(rows[j + 1][2] - rows[i][2]) <= 0.01 * rows[i][2]:
        j += 1
    if j - i + 1 >= 25 and rows[j][0] + 441 <= last:
        stretches.append((j - i + 1, rows[i]))
    i = j + 1
chosen = [max(part) for part in ([s for s in stretches if s[1][1] < 1200], [s for s in stretches if s[1][1] >= 1200]) if part]
if not chosen: print("the engine held its speed nowhere"); sys.exit(1)
for length, row in chosen:
    start, rpm = row[0], row[2]
    x = [(v[2 * k] + v[2 * k + 1]) / 2 for k in range(start, start + min(length * 441, 8820))]
    expected = 44100 / (4 * rpm / 120)
    found = period(x, expected)
    print("step %d, %d rpm: exhaust period %.1f frames, firing %.1f" % (row[1], rpm, found, expected))
    if abs(found / expected - 1) > 0.03: sys.exit(1)
PY
echo "car_sound_race: ok"
