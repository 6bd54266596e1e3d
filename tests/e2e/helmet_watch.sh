#!/usr/bin/env bash
# The driver's helmet in a watched race: a formula car followed on Harbour
# Ring's grid. deb.log's "view probe helmet" line says where the picture shows
# the helmet, and the helmet is there: without data/hmn/helmet.sre the run
# still ends at its step cap with the same results, logs no helmet probe, and
# the square round the old probe point changes (the head shows bare). The
# pictures are kept in build/test-images (helmet_<run>.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-race" "$game/"
images="$1/test-images"
mkdir -p "$images"
fail() { echo "helmet_watch: $*" >&2; exit 1; }

words=(/track=HA1 /laps=1 /drivers=2 /cars=AF6 /maxsteps=320)
run_in_game 25 -- ./quivra-race /race=plain "${words[@]}"
# watch <name>: the follow view's screenshot at step 300, kept as <name>.
watch() {
    rm -rf "$game/data/shots" "$game/deb.log"
    run_in_game 25 LIBGL_ALWAYS_SOFTWARE=1 QV_SCREENSHOT_AT_STEPS=300 -- \
        "$here/with_display" ./quivra-race /race=$1 "${words[@]}" /watch=fol
    cmp -s "$game/data/results/plain.json" "$game/data/results/$1.json" ||
        fail "$1: the results differ from the headless run's"
    [ -s "$game/data/shots/qvr_00000001.bmp" ] || fail "$1: no screenshot"
    cp "$game/data/shots/qvr_00000001.bmp" "$work/$1.bmp"
    python3 "$here/../../scripts/golden.py" write "$work/$1.bmp" "$images/helmet_$1.png"
}

watch helmet
probe=$(sed -n 's/.*view probe helmet \([0-9]*\) \([0-9]*\)$/\1 \2/p' "$game/deb.log" | tail -1)
[ -n "$probe" ] || fail "no helmet probe in the follow view"

mv "$game/data/hmn/helmet.sre" "$work/"
watch bare
! grep -q "view probe helmet" "$game/deb.log" || fail "a helmet probe without helmet.sre"

# Pixels more than 40 levels apart in the 9 x 9 square round the probe.
changed=$(PYTHONPATH="$here/../../scripts" python3 - "$work/helmet.bmp" "$work/bare.bmp" $probe <<'EOF'
import sys
import golden
(w, h, a), (_, _, b) = golden.read_bmp(sys.argv[1]), golden.read_bmp(sys.argv[2])
x, y = int(sys.argv[3]), int(sys.argv[4])
print(sum(1 for j in range(max(0, y - 4), min(h, y + 5)) for i in range(max(0, x - 4), min(w, x + 5))
          if any(abs(a[j][3 * i + c] - b[j][3 * i + c]) > 40 for c in range(3))))
EOF
)
[ "$changed" -ge 20 ] || fail "the helmet does not stand at its probe point ($changed of 81 pixels change without it)"
echo "helmet_watch: passed"
