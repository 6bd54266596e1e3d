#!/usr/bin/env bash
# A long race on loopback: a dedicated host and two windowless guests on the
# autopilot practise on the short infield (no lap limit) for the given
# minutes, on the real clock. One line at the end:
#
#   net-soak: minutes= sync_checks= oos= position_p50_m= position_p95_m=
#             correction_p95_m= rss_growth_kb= host_cpu_pct_per_guest=
#
# sync_checks: clean sync replies the host logged; oos: copies found out of
# step (OOS or JOOS on any copy); position: how far a car lies on the other
# guest from where its owner has it at the same race step, above 5 m/s;
# correction: the metres a car state moved a car that meets others;
# rss_growth_kb: the host's resident memory at the end less at minute 2;
# host_cpu_pct_per_guest: the host's CPU over the race, per guest.
# Targets over 30 minutes: no OOS, RSS growth at most 2048 kB.
#
#   bench/net_soak.sh <minutes> [build folder]
set -euo pipefail
minutes=${1:?usage: net_soak.sh <minutes> [build folder]}
build=${2:-build}
e2e=$(cd "$(dirname "$0")/../tests/e2e" && pwd)
source "$e2e/game_copy.bash"
source "$e2e/net_copies.bash"
make_game_copy "$build" pic sound ogg
trap 'stop_copies; rm -rf "$work"' EXIT
host_game=$game
for guest in Ann Bob; do
    another_game_copy "$guest"
    mkdir -p "$work/$guest/data/script"
done

start_copy host "$host_game" /host=Soak Host /ip=127.0.0.1 /port=0 /dedicated=nogfx /track=CO3 /laps=0 \
    /pps=6 /log=deb.log
host_pid=${copy_pids[host]}
port=$(host_port "$host_game") || fail "the host did not listen"
for guest in Ann Bob; do
    printf '/mp 127.0.0.1 %s\n' "$port" >"$work/$guest/data/script/autoexec.qvr"
    QV_AUTOPILOT=1 QV_CAR_TRACE="$work/$guest.trace" start_copy "$guest" "$work/$guest" /player=$guest \
        /dedicated=nogfx /log=deb.log
    copy_wait "$work/$guest" "Ready..." || fail "$guest never got ready"
    type_on "$guest" "/car VV8"
    type_on "$guest" "/join"
done
sleep 2 # the grid places reach the host before the ready marks
for guest in Ann Bob; do type_on "$guest" "/ready"; done
deadline=$((SECONDS + 60))
until grep -q '^pos ' "$work/Ann.trace" 2>/dev/null || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
grep -q '^pos ' "$work/Ann.trace" || fail "the race did not start"

# cpu_ticks: the host's user and system time in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$host_pid/stat"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$host_pid/status"; }
start_ticks=$(cpu_ticks)
started=$SECONDS
sleep $((minutes < 2 ? minutes * 60 : 120))
rss_at_2=$(rss_kb)
[ "$minutes" -le 2 ] || sleep $((minutes * 60 - 120))
elapsed=$((SECONDS - started))
rss_growth=$(($(rss_kb) - rss_at_2))
cpu_pct=$(awk -v t=$(($(cpu_ticks) - start_ticks)) -v hz="$(getconf CLK_TCK)" -v s=$elapsed \
    'BEGIN { printf "%.2f", 100 * t / hz / s / 2 }')
sync_checks=$(copy_count "$host_game" "in step at frame")
oos=0
for folder in "$host_game" "$work/Ann" "$work/Bob"; do
    oos=$((oos + $(copy_texts "$folder" | grep -c -w -e OOS -e JOOS || true)))
done

python3 - "$work" "$e2e" "$minutes" "$sync_checks" "$oos" "$rss_growth" "$cpu_pct" <<'EOF'
import sys, math, statistics
sys.path.insert(0, sys.argv[2])
from car_traces import CarTrace, percentile
work, _, minutes, sync_checks, oos, rss_growth, cpu_pct = sys.argv[1:]
traces = {name: CarTrace(f'{work}/{name}.trace') for name in ('Ann', 'Bob')}
apart = []
for owner, viewer in (('Ann', 'Bob'), ('Bob', 'Ann')):
    for player in traces[owner].own_cars():
        apart += traces[viewer].apart_from(traces[owner], player)[0]
corrections = traces['Ann'].corrections + traces['Bob'].corrections
p50 = statistics.median(apart) if apart else math.nan
print(f'net-soak: minutes={minutes} sync_checks={sync_checks} oos={oos} position_p50_m={p50:.2f} '
      f'position_p95_m={percentile(apart, 0.95):.2f} correction_p95_m={percentile(corrections, 0.95):.2f} '
      f'rss_growth_kb={rss_growth} host_cpu_pct_per_guest={cpu_pct}')
EOF
