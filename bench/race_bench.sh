#!/usr/bin/env bash
# The race runner's speed: two laps of Harbour Ring in GT cars with 1, 10 and
# 20 drivers, from a copy of the game folder. For each: race steps, steps per
# second, car-seconds per CPU-second and microseconds per car-step (from the
# runner's race-run line, the session from its creation to its end), the
# seconds before the session (start-up and track load) and the peak memory.
# The target is at least 1200 car-seconds per CPU-second at 20 drivers.
#
#   bench/race_bench.sh [build folder]     (default build)
set -euo pipefail
build=${1:-build}
[ -x "$build/game/quivra-race" ] || { echo "race_bench: no $build/game/quivra-race" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game" "$work/run"
chmod 700 "$work/run"
cp "$build/game/quivra-race" "$work/game/"
cp -r "$build/game/data" "$work/game/"
export XDG_RUNTIME_DIR="$work/run"

python3 - "$work/game" <<'PY'
import os, re, subprocess, sys, time

game = sys.argv[1]
print(f"{'drivers':>7} {'steps':>7} {'steps/s':>9} {'car-s/cpu-s':>12} {'us/car-step':>12} {'start+load s':>13} {'peak RSS MB':>12}  end")
for drivers in (1, 10, 20):
    words = ["./quivra-race", f"/race=bench{drivers}", "/track=HA1", "/laps=2", f"/drivers={drivers}",
             "/cars=OGT+FGT+FGR"]
    start = time.monotonic()
    with open(f"{game}/out.txt", "w+") as out:
        child = subprocess.Popen(words, cwd=game, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)
        total = time.monotonic() - start
        out.seek(0)
        output = out.read()
    code = os.waitstatus_to_exitcode(status)
    peak = usage.ru_maxrss / 1024
    line = next((l for l in output.splitlines() if l.startswith("race-run:")), None)
    if line is None:
        print(f"{drivers:>7} no race-run line, exit code {code}: {output.strip()}")
        continue
    f = dict(re.findall(r"(\w+)=([0-9.]+)", line))
    car_steps, cpu, wall = int(f["car_steps"]), float(f["cpu_s"]), float(f["wall_s"])
    us = cpu * 1e6 / car_steps if car_steps else 0
    end = {0: "finished or stalled", 25: "step cap"}.get(code, f"exit {code}")
    print(f"{drivers:>7} {f['steps']:>7} {float(f['steps_per_s']):>9.0f} {float(f['car_s_per_cpu_s']):>12.0f} "
          f"{us:>12.2f} {total - wall:>13.2f} {peak:>12.1f}  {end}")
PY
