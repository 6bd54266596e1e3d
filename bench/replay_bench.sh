#!/usr/bin/env bash
# Replays' speed and size through the race runner, from a copy of the game
# folder, the physics on one thread. For 1, 4 and 20 cars (two laps of
# Harbour Ring) and for a 2-hour race of 2 cars (120 laps): the live race
# recorded with /spr, the same race unrecorded (files limited to 1 KiB, so the
# recording stops at its header), the replay played with /replay, once straight, once
# with a forward seek from its start to its end and once with a backward seek
# from its end to its start. One line each:
#
#   replay-bench: cars=<n> race_s=<f> live_race_s_per_cpu_s=<f> replay_race_s_per_cpu_s=<f>
#     replay_ratio=<f> record_overhead_pct=<f> seek_forward_s=<f> seek_back_s=<f>
#     spr_kb_per_car_min=<f> mpr_kb_per_car_min=<f> rss_growth_mb=<f>
#
# CPU seconds are the runner's race-run figures (the session from its start to
# its end). seek_forward_s is the CPU of the run with the forward seek, less
# nothing (it plays every step, as fast as it may); seek_back_s the extra CPU
# of the backward seek over the straight replay. Multiplayer replays are not
# recorded yet: mpr_kb_per_car_min is "-". rss_growth_mb, on the 2-hour line
# only, is the replay's peak memory less that of a 10-minute replay of the
# same cars. Targets: replay_ratio >= 1, record_overhead_pct <= 2, a forward
# seek within 5 % of playing the same steps, rss_growth_mb <= 2.
#
#   bench/replay_bench.sh [build folder]     (default build)
set -euo pipefail
build=${1:-build}
[ -x "$build/game/quivra-race" ] || { echo "replay_bench: no $build/game/quivra-race" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game" "$work/run"
chmod 700 "$work/run"
cp "$build/game/quivra-race" "$work/game/"
cp -r "$build/game/data" "$work/game/"
export XDG_RUNTIME_DIR="$work/run" QV_PHYSICS_THREADS=1

python3 - "$work/game" <<'PY'
import os, re, resource, signal, subprocess, sys

game = sys.argv[1]
spr = os.path.join(game, "data", "spr")

def run(*words, setup=None):
    """The runner's race-run figures and its peak memory (MB); exits on a failed run."""
    with open(f"{game}/out.txt", "w+") as out:
        child = subprocess.Popen(["./quivra-race", *words], cwd=game, stdout=out, stderr=subprocess.STDOUT,
                                 preexec_fn=setup)
        _, status, usage = os.wait4(child.pid, 0)
        out.seek(0)
        output = out.read()
    line = next((l for l in output.splitlines() if l.startswith("race-run:")), None)
    if line is None:
        sys.exit(f"replay-bench: {' '.join(words)}: exit {os.waitstatus_to_exitcode(status)}: {output.strip()[-300:]}")
    figures = {k: float(v) for k, v in re.findall(r"(\w+)=([0-9.]+)", line)}
    figures["rss_mb"] = usage.ru_maxrss / 1024
    return figures

def no_large_files():
    # Files stop at 1 KiB (the write fails, no signal): the replay's header
    # does not fit, so the recording stops at its first write.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))

def unrecorded(*words):
    """A run whose recording stops at once."""
    return run(*words, setup=no_large_files)

def bench(cars, laps, baseline_laps=None):
    race = [f"/track=HA1", f"/laps={laps}", f"/drivers={cars}", "/cars=OGT+FGT+FGR", "/seed=3"]
    live = run("/race=live", *race, f"/spr=bench{cars}")
    plain = unrecorded("/race=plain", *race)
    steps = int(live["steps"])
    replay = run("/race=replay", f"/replay=bench{cars}")
    forward = run("/race=forward", f"/replay=bench{cars}", f"/seeks=1:{steps}")
    back = run("/race=back", f"/replay=bench{cars}", f"/seeks={steps - 100}:1")
    race_s = steps / 100
    kb = os.path.getsize(os.path.join(spr, f"bench{cars}.spr")) / 1024
    growth = "-"
    if baseline_laps:
        run("/race=short", *race[:1], f"/laps={baseline_laps}", *race[2:], f"/spr=short{cars}")
        short = run("/race=shortreplay", f"/replay=short{cars}")
        growth = f"{replay['rss_mb'] - short['rss_mb']:.1f}"
    print(f"replay-bench: cars={cars} race_s={race_s:.1f} "
          f"live_race_s_per_cpu_s={race_s / live['cpu_s']:.1f} "
          f"replay_race_s_per_cpu_s={race_s / replay['cpu_s']:.1f} "
          f"replay_ratio={live['cpu_s'] / replay['cpu_s']:.2f} "
          f"record_overhead_pct={(live['cpu_s'] - plain['cpu_s']) / plain['cpu_s'] * 100:.1f} "
          f"seek_forward_s={forward['cpu_s']:.2f} seek_back_s={max(back['cpu_s'] - replay['cpu_s'], 0):.2f} "
          f"spr_kb_per_car_min={kb / cars / (race_s / 60):.1f} mpr_kb_per_car_min=- rss_growth_mb={growth}",
          flush=True)

for cars in (1, 4, 20):
    bench(cars, 2)
bench(2, 120, baseline_laps=10)
PY
