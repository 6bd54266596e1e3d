#!/usr/bin/env bash
# The car sound in real time: the race runner watches a one-car race on
# Harbour Ring (follow view) under Xvfb, stepped on the real clock as the
# program steps its races (QV_VIRTUAL_CLOCK_MS=0), its sound through SDL's
# disk driver, which plays in real time. A small window (320 x 240) with the
# fewest drawn extras keeps the software renderer's frames short. Prints, for
# the 30 s of racing after the lights, the dropouts heard (a 10 ms block of
# the output that is silent, or a copy of the block one buffer turn, 28224
# frames, before it: the mixing fell behind the output), the blocks mixed and
# the frames (the wall-clock gaps between two blocks being mixed, read from
# the car-sound trace as it is written) longer than the sound delay, and the
# longest. Target: 0 dropouts. A figure, not a test: it depends on the
# machine and its load, which it prints too.
#
#   bench/car_sound_realtime.sh [build folder] [sound delay]
#
# (default build, and the "Sound Delay " setting's default 0.1 s; up to 0.2 s)
set -euo pipefail
build=${1:-build}
delay=${2:-0.10}
[ -x "$build/game/quivra-race" ] || { echo "car_sound_realtime: no $build/game/quivra-race" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game" "$work/run"
chmod 700 "$work/run"
cp "$build/game/quivra-race" "$work/game/"
cp -r "$build/game/data" "$work/game/"
# No shadows, haze, sky detail, mirror, frame counter or car shine; the
# lowest levels of detail and half-size textures.
printf '%s\n' "Start Windowed 1" "Shadow Mode 0" "Haze Effect 0" "Sky Res 0" "Mirror Internal 0" \
    "Show FPS 0" "Car Shine 0.00" "Main LOD 0.40" "Dust LOD 0.20" "Half Tex Res 1" "Sound Delay $delay" \
    >"$work/game/cfg.txt"
export XDG_RUNTIME_DIR="$work/run"

python3 - "$work" "$(cd "$(dirname "$0")/.." && pwd)/tests/e2e/with_display" "$delay" <<'PY'
import os, struct, subprocess, sys, time

work, with_display, delay = sys.argv[1], sys.argv[2], float(sys.argv[3])
game, raw, trace = work + "/game", work + "/sound.raw", work + "/trace.txt"
env = dict(os.environ, QV_VIRTUAL_CLOCK_MS="0", QV_AUDIO="sdl", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=raw,
           QV_CAR_SOUND_TRACE=trace, QV_NO_MESSAGE_BOXES="1", LIBGL_ALWAYS_SOFTWARE="1")
load_before = os.getloadavg()
# The window opens at least 512 x 384 (the screen less 128 x 96) and is made
# 320 x 240 while the track loads. The lights go green at step 1200: 30 s of
# racing after them.
watch = """./quivra-race /race=heard /track=HA1 /laps=5 /drivers=1 /maxsteps=4200 /watch=fol &
runner=$!
window=$(xdotool search --sync --onlyvisible --name Quivra | head -1)
xdotool windowsize "$window" 320 240
wait $runner"""
started = time.monotonic()
runner = subprocess.Popen([with_display, "-s", "-screen 0 640x480x24", "bash", "-c", watch],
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
wall = time.monotonic() - started
load_after = os.getloadavg()
if runner.returncode != 25:
    print("car_sound_realtime: the runner ended with %d" % runner.returncode)
    sys.exit(1)
rows = [list(map(int, line.split())) for line in open(trace) if line.strip()] if os.path.exists(trace) else []
data = open(raw, "rb").read() if os.path.exists(raw) else b""
n = len(data) // 4
v = struct.unpack("<%dh" % (2 * n), data[:4 * n])
racing = [i for i, r in enumerate(rows) if r[1] >= 1200]
if not racing:
    print("car_sound_realtime: no block was mixed while racing")
    sys.exit(1)
# Every 10 ms of output heard while racing, whether a block was mixed for it
# or not: a frame that outlasts the sound delay lets the output pass the last
# block written, and it plays what the buffer held a turn before.
silent = stale = 0
first, last = rows[racing[0]][0], min(rows[-1][0] + 441, n)
for start in range(first, last - 440, 441):
    block = v[2 * start:2 * (start + 441)]
    if not any(block):
        silent += 1
    elif start >= 28224 and block == v[2 * (start - 28224):2 * (start - 28224 + 441)]:
        stale += 1
gaps = [mixed_at[i] - mixed_at[i - 1] for i in racing if i > 0]
print("car_sound_realtime: %.0f s of wall time, %.1f s of output; race steps %d to %d heard from %.1f s to %.1f s"
      % (wall, n / 44100, rows[0][1], rows[-1][1], rows[0][0] / 44100, rows[-1][0] / 44100))
print("car_sound_realtime: load %.1f before, %.1f after (%d cores)" % (load_before[0], load_after[0], os.cpu_count()))
print("car_sound_realtime: %d blocks mixed, %d while racing; frames above the sound delay (%.0f ms) %d, "
      "longest frame %.0f ms" % (len(rows), len(racing), 1000 * delay, sum(g > delay for g in gaps),
                                 1000 * max(gaps) if gaps else 0))
print("car_sound_realtime: dropouts %d of %d blocks heard while racing (%d silent, %d repeated); target: 0"
      % (silent + stale, len(range(first, last - 440, 441)), silent, stale))
PY
