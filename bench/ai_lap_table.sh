#!/usr/bin/env bash
# The AI's flying laps: every catalogue car alone on each configuration
# (skill 1.0, full tank, two laps, no required stop), run through
# ai_race_bench from a copy of the game folder, several runs at once. Prints
# one line per run: configuration, car, the best (flying) lap in seconds,
# laps done, resets and the average speed over the flying lap. The lines
# are the table the lap-time test takes in QV_AI_LAP_MEASURED.
#
#   bench/ai_lap_table.sh [build folder] [jobs] [configuration ...]
#       (defaults: build, 5, HA1 HA1R HA2 HA2R; pin it with taskset)
set -euo pipefail
build=${1:-build}
jobs=${2:-5}
shift $(($# < 2 ? $# : 2))
configurations=("$@")
[ ${#configurations[@]} -gt 0 ] || configurations=(HA1 HA1R HA2 HA2R)
[ -x "$build/game/ai_race_bench" ] || { echo "ai_lap_table: no $build/game/ai_race_bench" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/data" "$work/run"
chmod 700 "$work/run"
cp "$build/game/ai_race_bench" "$work/game/"
for sub in "$build"/game/data/*; do
    [ "$(basename "$sub")" = results ] || cp -r "$sub" "$work/game/data/"
done
export XDG_RUNTIME_DIR="$work/run"

python3 - "$work/game" "$jobs" "${configurations[@]}" <<'PY'
import concurrent.futures, os, re, subprocess, sys

game, jobs, configurations = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
runs = []
for configuration in configurations:
    m = re.fullmatch(r"([A-Z]{2})(\d)(R?)", configuration)
    if not m:
        sys.exit(f"ai_lap_table: not a configuration: {configuration}")
    prefix = configuration + "_"
    cars = sorted(f[len(prefix):-4] for f in os.listdir(f"{game}/data/knw")
                  if f.startswith(prefix) and f.endswith(".knw"))
    for car in cars:
        runs.append((configuration, m, car))

def run(entry):
    configuration, m, car = entry
    words = ["./ai_race_bench", "--cars", "1", "--car", car, "--laps", "2", "--track", m.group(1),
             "--config", m.group(2), "--no-required-stop", "--full-tank", "--lap-times"] + (["--reversed"] if m.group(3) else [])
    out = subprocess.run(words, cwd=game, capture_output=True, text=True).stdout
    lap = re.search(r"^lap \w+: best ([\d.]+) s, laps (\d+), stops \d+, resets (\d+), stop laps [\d,-]+$", out, re.M)
    length = re.search(r"^lap length: ([\d.]+) m$", out, re.M)
    if not lap or not length:
        return f"{configuration:<5} {car:<4} no lap"
    best, laps, resets = float(lap.group(1)), int(lap.group(2)), int(lap.group(3))
    kmh = float(length.group(1)) / best * 3.6 if best > 0 else 0
    return f"{configuration:<5} {car:<4} {best:8.2f} {laps:3d} {resets:3d} {kmh:7.1f}"

with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for line in pool.map(run, runs):
        print(line, flush=True)
PY
