#!/usr/bin/env bash
# The race runner's speed: two laps of Harbour Ring in GT cars with 1, 10 and
# 20 drivers, from a copy of the game folder, the physics and AI drivers on one
# thread and on the program's own count (the cores less one, 1 to 8). For each:
# race steps, steps per second, car-seconds per CPU-second and per wall-second,
# microseconds of CPU per car-step (from the runner's race-run line, the
# session from its creation to its end), the seconds before the session
# (start-up and track load) and the peak memory.
#
# Then RaceStep/HA1/32: the CPU and wall microseconds of one 10 ms race step
# (physics, AI drivers, race rules) with 32 AI cars on Harbour Ring 1, the
# largest field (ai_race_bench lets more cars join than a race takes), over
# 30 s of race, on one thread and on the program's count.
#
#   bench/race_bench.sh [build folder]     (default build)
set -euo pipefail
build=${1:-build}
[ -x "$build/game/quivra-race" ] || { echo "race_bench: no $build/game/quivra-race" >&2; exit 2; }
[ -x "$build/game/ai_race_bench" ] || { echo "race_bench: no $build/game/ai_race_bench" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game" "$work/run"
chmod 700 "$work/run"
cp "$build/game/quivra-race" "$build/game/ai_race_bench" "$work/game/"
cp -r "$build/game/data" "$work/game/"
export XDG_RUNTIME_DIR="$work/run"

python3 - "$work/game" <<'PY'
import os, re, subprocess, sys, time

game = sys.argv[1]
print(f"{'drivers':>7} {'threads':>8} {'steps':>7} {'steps/s':>9} {'car-s/cpu-s':>12} {'car-s/wall-s':>13} "
      f"{'us/car-step':>12} {'start+load s':>13} {'peak RSS MB':>12}  end")
for drivers in (1, 10, 20):
    for threads in ("1", "default"):
        words = ["./quivra-race", f"/race=bench{drivers}", "/track=HA1", "/laps=2", f"/drivers={drivers}",
                 "/cars=OGT+FGT+FGR"]
        env = dict(os.environ)
        env.pop("QV_PHYSICS_THREADS", None)
        if threads != "default":
            env["QV_PHYSICS_THREADS"] = threads
        start = time.monotonic()
        with open(f"{game}/out.txt", "w+") as out:
            child = subprocess.Popen(words, cwd=game, stdout=out, stderr=subprocess.STDOUT, env=env)
            _, status, usage = os.wait4(child.pid, 0)
            total = time.monotonic() - start
            out.seek(0)
            output = out.read()
        code = os.waitstatus_to_exitcode(status)
        peak = usage.ru_maxrss / 1024
        line = next((l for l in output.splitlines() if l.startswith("race-run:")), None)
        if line is None:
            print(f"{drivers:>7} {threads:>8} no race-run line, exit code {code}: {output.strip()}")
            continue
        f = dict(re.findall(r"(\w+)=([0-9.]+)", line))
        car_steps, cpu, wall = int(f["car_steps"]), float(f["cpu_s"]), float(f["wall_s"])
        us = cpu * 1e6 / car_steps if car_steps else 0
        per_wall = car_steps / 100 / wall if wall else 0
        end = {0: "finished or stalled", 25: "step cap"}.get(code, f"exit {code}")
        print(f"{drivers:>7} {threads:>8} {f['steps']:>7} {float(f['steps_per_s']):>9.0f} "
              f"{float(f['car_s_per_cpu_s']):>12.0f} {per_wall:>13.0f} {us:>12.2f} {total - wall:>13.2f} "
              f"{peak:>12.1f}  {end}")

print()
for threads in ("1", "0"):
    words = ["./ai_race_bench", "--cars", "32", "--steps", "3000", "--threads", threads]
    result = subprocess.run(words, cwd=game, capture_output=True, text=True)
    line = next((l for l in result.stdout.splitlines() if l.startswith("race step:")), None)
    name = "1 thread" if threads == "1" else "default threads"
    if line is None:
        print(f"RaceStep/HA1/32 ({name}): no race step line, exit code {result.returncode}")
    else:
        print(f"RaceStep/HA1/32 ({name}): {line[len('race step: '):]}")
PY
