#!/usr/bin/env bash
# The MotionFeed and DashFeed outputs heard by an outside receiver
# (feed_receiver.py) in short runner races: DashFeed on by cfg.txt and
# MotionFeed started by the receiver as a RaceLink program (one packet a
# race step), MotionFeed from the cockpit of a watched race, and the
# replay rules of modes 1 and 2.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"
receiver=$here/feed_receiver.py
# Past the start lights and a few seconds of driving; the cap ends it (exit 25).
words=(/track=HA1 /laps=1 /drivers=2 /cars=OGT /maxsteps=1400)

# One race step a pass, so Delay 1 is one packet a step; the race is kept for the replays.
QV_VIRTUAL_CLOCK_MS=10 python3 "$receiver" racelink "$game" /race=linked "${words[@]}" /racelink=0 /rlwait=1 \
    /spr=feeds || fail "the RaceLink-started feeds"

for mode in 1 2; do
    write_cfg
    QV_VIRTUAL_CLOCK_MS=10 python3 "$receiver" replay "$mode" "$game" /race=replayed /replay=feeds ||
        fail "the feeds in a replay with mode $mode"
done

# Ten race steps a pass, one MotionFeed packet each (Delay 10), on a small screen.
write_cfg
QV_VIRTUAL_CLOCK_MS=100 "$here/with_display" -s "-screen 0 640x480x24" \
    python3 "$receiver" cockpit "$game" /race=watched "${words[@]}" /watch=driver ||
    fail "MotionFeed from the cockpit"
echo "feeds: ok"
