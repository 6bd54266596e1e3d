#!/usr/bin/env bash
# The host's receive path on the system's sockets at 127.0.0.1: 1, 8, 24 and
# 47 guests, each with lobby traffic (an empty store block a frame) and a
# flood (49 four-byte store packets a frame); then races of a dedicated host
# on CO3: 16 guests with 2 cars each at 6 and 12 car states a second, and 31
# guests with one car at 6. One quivra-net-bench line a run
# (bench/net/net_bench.cpp says what each figure is).
# Targets: lobby traffic at most 0.2 % of a core per guest at 47 guests; the
# flood kept up at 24 guests (about 118,000 store packets a second, never 100
# frames behind, no link lost). The race of 16 x 2 at 6 a second: at most
# 0.5 % of a core per guest, 40,000 bytes a second to each guest and 8,000
# from each, states relayed within 1 frame, frame lag at most 1, no
# allocation per frame.
# Guests join one at a time through the host's handshake, about 3 s each: a
# 47-guest run spends some 140 s admitting before its measured frames.
#
#   bench/net_bench.sh [build folder] [frames]     (default build, 1000 frames)
set -euo pipefail
build=${1:-build}
frames=${2:-1000}
bench="$build/quivra-net-bench"
[ -x "$bench" ] || { echo "net_bench: no $bench" >&2; exit 2; }
status=0
for guests in 1 8 24 47; do
    for load in lobby flood; do
        "$bench" "/guests=$guests" "/frames=$frames" "/load=$load" || status=1
    done
done
# The race runs in the build's game folder.
race() { (cd "$build" && ./quivra-net-bench /load=race "/guests=$1" "/cars=$2" "/pps=$3" "/frames=$frames") || status=1; }
race 16 2 6
race 16 2 12
race 31 1 6
exit $status
