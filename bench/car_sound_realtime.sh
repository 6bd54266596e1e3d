#!/usr/bin/env bash
# The car sound in real time: the race runner watches a one-car race on
# Harbour Ring (follow view) for 30 s of race under Xvfb, its sound through
# SDL's disk driver, which plays in real time. The runner steps its race on
# its virtual clock, 10 ms a pass, so the race keeps pace with the sound only
# where a pass (drawing the frame included) takes no longer than 10 ms: on a
# machine that draws slower the stream falls behind the output. Prints the
# dropouts heard while racing (a block that is silent, or a copy of the
# block one buffer turn, 28224 frames, before it: the mixing fell behind the
# output), the blocks mixed, and the longest frame (the longest wall-clock gap between two blocks
# being mixed, read from the car-sound trace as it is written). Target: 0
# dropouts. A figure, not a test: it depends on the machine and its load.
#
#   bench/car_sound_realtime.sh [build folder]     (default build)
set -euo pipefail
build=${1:-build}
[ -x "$build/game/quivra-race" ] || { echo "car_sound_realtime: no $build/game/quivra-race" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game" "$work/run"
chmod 700 "$work/run"
cp "$build/game/quivra-race" "$work/game/"
cp -r "$build/game/data" "$work/game/"
export XDG_RUNTIME_DIR="$work/run"

python3 - "$work" "$(cd "$(dirname "$0")/.." && pwd)/tests/e2e/with_display" <<'PY'
import os, struct, subprocess, sys, time

work, with_display = sys.argv[1], sys.argv[2]
game, raw, trace = work + "/game", work + "/sound.raw", work + "/trace.txt"
env = dict(os.environ, QV_VIRTUAL_CLOCK_MS="10", QV_AUDIO="sdl", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=raw,
           QV_CAR_SOUND_TRACE=trace, QV_NO_MESSAGE_BOXES="1", LIBGL_ALWAYS_SOFTWARE="1")
# The lights go green after 12 s: 30 s of racing after them.
runner = subprocess.Popen([with_display, "./quivra-race", "/race=heard",
                           "/track=HA1", "/laps=5", "/drivers=1", "/maxsteps=4200", "/watch=fol"],
                          cwd=game, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
# The trace is flushed line by line: the time each block was mixed.
seen, mixed_at, partial = 0, [], ""
while True:
    finished = runner.poll() is not None
    try:
        with open(trace) as f:
            f.seek(seen)
            text = f.read()
    except FileNotFoundError:
        text = ""
    now = time.monotonic()
    seen += len(text.encode())
    partial += text
    *lines, partial = partial.split("\n")
    mixed_at += [now] * len(lines)
    if finished:
        break
    time.sleep(0.002)
if runner.returncode != 25:
    print("car_sound_realtime: the runner ended with %d" % runner.returncode)
    sys.exit(1)
rows = [list(map(int, line.split())) for line in open(trace) if line.strip()]
data = open(raw, "rb").read()
n = len(data) // 4
v = struct.unpack("<%dh" % (2 * n), data[:4 * n])
racing = [r for r in rows if r[1] >= 1200]
silent = stale = 0
for r in racing:
    start = r[0]
    if start + 441 > n:
        continue
    block = v[2 * start:2 * (start + 441)]
    if not any(block):
        silent += 1
    elif start >= 28224 and block == v[2 * (start - 28224):2 * (start - 28224 + 441)]:
        stale += 1
gaps = [b - a for a, b in zip(mixed_at, mixed_at[1:])]
# Steps that found the output behind them mixed nothing: the race's clock
# against the output's.
print("car_sound_realtime: %.1f s of output; race steps %d to %d heard from %.1f s to %.1f s of it"
      % (n / 44100, rows[0][1], rows[-1][1], rows[0][0] / 44100, rows[-1][0] / 44100))
print("car_sound_realtime: %d blocks mixed, %d while racing; dropouts %d (%d silent, %d repeated); "
      "longest frame %.0f ms (target: 0 dropouts)" % (len(rows), len(racing), silent + stale, silent, stale,
                                                      1000 * max(gaps) if gaps else 0))
PY
