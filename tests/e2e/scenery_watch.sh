#!/usr/bin/env bash
# The living track in a watched race: Harbour Ring in the follow view from
# the pole car, two screenshots before the green light. In strong wind the
# picture shows a tree, a flag and a wind turbine's rotor where deb.log's
# "view probe" lines say, and round each of them the second shot differs from
# the first (the leaves sway, the flag waves, the rotor turns). In still air
# no flag is drawn and the trees and the rotor stand still; with "No Trees "
# 2 no tree is drawn. From the helicopter no single colour (a white void
# beyond the barriers) fills the picture. The pictures are kept in
# build/test-images (scenery_<run>_<n>.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"
images="$1/test-images"
mkdir -p "$images"
fail() { echo "scenery_watch: $*" >&2; exit 1; }

# watch <name> <wind> <steps> [view]: two shots at race steps (each the end of a pass of 50 steps).
watch() {
    rm -rf "$game/data/shots" "$game/deb.log"
    local status=0
    (cd "$game" && env QV_VIRTUAL_CLOCK_MS=500 QV_NO_MESSAGE_BOXES=1 QV_AUDIO=null LIBGL_ALWAYS_SOFTWARE=1 \
        LP_NUM_THREADS=0 QV_SCREENSHOT_AT_STEPS=$3 timeout 300 "$here/with_display" \
        ./quivra-race /race=$1 /track=HA1 /laps=1 /drivers=2 /maxsteps=320 /wind=$2 /watch=${4:-fol}) >"$work/out" 2>&1 ||
        status=$?
    [ "$status" -eq 25 ] || fail "$1: exit code $status: $(cat "$work/out")"
    [ -s "$game/data/results/$1.json" ] || fail "$1: no results file"
    for n in 1 2; do
        [ -s "$game/data/shots/qvr_0000000$n.bmp" ] || fail "$1: no screenshot $n"
        python3 "$here/../../scripts/golden.py" write "$game/data/shots/qvr_0000000$n.bmp" "$images/scenery_$1_$n.png"
    done
}

# Prints what is wrong: <kinds that move> <kinds that stand still> <kinds not drawn>, each a comma list.
check() {
    PYTHONPATH="$here/../../scripts" python3 - "$game/deb.log" "$game/data/shots/qvr_00000001.bmp" "$game/data/shots/qvr_00000002.bmp" "$@" <<'EOF'
import re, sys
import golden
log, first, second = sys.argv[1:4]
moving, still, absent = (set(filter(None, a.split(','))) for a in sys.argv[4:7])
shots = [golden.read_bmp(first), golden.read_bmp(second)]
probes = [{}, {}]
shot = -1
for line in open(log):
    m = re.search(r'view probe (\S+) (\d+) (\d+)$', line.strip())
    if not m:
        continue
    if m.group(1) == 'sky':
        shot += 1
    if 0 <= shot < 2:
        probes[shot][m.group(1)] = (int(m.group(2)), int(m.group(3)))
def changed(kind):
    # Pixels more than 40 levels apart in the 33 x 33 square round the probe,
    # the second shot's square moved by up to 2 pixels to fit best (the
    # camera settles a little between the shots).
    (x, y) = probes[0][kind]
    w, h, a = shots[0]
    _, _, b = shots[1]
    best = None
    for sy in range(-2, 3):
        for sx in range(-2, 3):
            count = 0
            for j in range(max(2, y - 16), min(h - 2, y + 17)):
                p, q = a[j], b[j + sy]
                for i in range(max(2, x - 16), min(w - 2, x + 17)):
                    if any(abs(p[3 * i + c] - q[3 * (i + sx) + c]) > 40 for c in range(3)):
                        count += 1
            best = count if best is None else min(best, count)
    return best
for kind in sorted(moving | still):
    if kind not in probes[0] or kind not in probes[1]:
        print(f'no {kind} drawn')
        continue
    n = changed(kind)
    if kind in moving and n < 50:
        print(f'the {kind} does not move ({n} pixels changed)')
    if kind in still and n > 30:
        print(f'the {kind} moves in still air ({n} pixels changed)')
for kind in sorted(absent):
    if kind in probes[0] or kind in probes[1]:
        print(f'a {kind} is drawn')
EOF
}

write_cfg "Show Map 0" "Start Lights 0"
watch wind 2 100,150
problems=$(check tree,flag,rotor "" "") || fail "the check failed"
[ -z "$problems" ] || fail "in strong wind: $problems"

watch still 0 250,300
problems=$(check "" tree,rotor,crowd,figure flag) || fail "the check failed"
[ -z "$problems" ] || fail "in still air: $problems"

write_cfg "Show Map 0" "Start Lights 0" "No Trees 2"
watch notrees 2 100,150
problems=$(check "" "" tree) || fail "the check failed"
[ -z "$problems" ] || fail "with No Trees 2: $problems"
# No white void: seen from the helicopter over the grid, the land and the
# harbour lie round the road; no one colour (the clear colour showing through)
# covers more than 2 % of the middle of the picture.
write_cfg "Show Map 0" "Start Lights 0"
watch heli 1 50,100 heli
PYTHONPATH="$here/../../scripts" python3 - "$game/data/shots/qvr_00000001.bmp" <<'EOF' || fail "a white void in the helicopter view"
import sys
from collections import Counter
import golden
w, h, rows = golden.read_bmp(sys.argv[1])
colours = Counter(bytes(rows[y][3 * x:3 * x + 3]) for y in range(h // 4, h * 85 // 100) for x in range(w * 3 // 10, w * 7 // 10))
colour, n = colours.most_common(1)[0]
share = n / sum(colours.values())
assert share <= 0.02, f"{tuple(colour)} covers {share:.1%}"
EOF
echo "scenery_watch: passed"
