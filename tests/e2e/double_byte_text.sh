#!/usr/bin/env bash
# Japanese and Korean in the real program (Xvfb 1024 x 768, Mesa's software
# renderer, the virtual clock): the entry screen's script echoes three
# Japanese and three Korean characters, each set in two orders, and the
# screenshot at game time 3000 shows them as characters, the two orders of
# each looking different. The face cfg.txt names for Japanese
# ("FN_J WenQuanYi Micro Hei Mono") is kept, the other pages take the
# preferred face. Under an empty fontconfig configuration the four pages log
# "no fonts available :" and every character draws as the same fallback box,
# so the two orders look alike. The screenshots go to build/test-images
# (double_byte_echo.png, double_byte_echo_no_fonts.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
images="$1/test-images"
mkdir -p "$images"

pid_file="$work/quivra.pid"
xvfb_pid=
# On a failure the program and its X server go too, not only the folder.
stop_run() {
    if [ -s "$pid_file" ]; then kill -TERM "$(cat "$pid_file")" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill -TERM "$xvfb_pid" 2>/dev/null || true; fi
}
trap 'stop_run; rm -rf "$work"' EXIT

# run_echoes <picture name> [environment]...: the program until its screenshot, then SIGTERM.
run_echoes() {
    local name=$1
    shift
    rm -rf "$game/deb.log" "$pid_file" "$game/data/shots"
    (cd "$game" && exec env "$@" LIBGL_ALWAYS_SOFTWARE=1 QV_VIRTUAL_CLOCK_MS=10 QV_NO_MESSAGE_BOXES=1 QV_AUDIO=null \
        QV_SCREENSHOT_AT_MS=3000 \
        "$here/with_display" sh -c 'echo $$ >"$0"; exec ./quivra' "$pid_file") \
        >"$work/out" 2>&1 &
    xvfb_pid=$!
    local shot=
    for _ in $(seq 600); do # a loaded machine rasterises the font pages slowly
        shot=$(compgen -G "$game/data/shots/qvr_*.bmp" | head -1 || true) # cfg.txt numbers the shots on
        [ -n "$shot" ] && [ -s "$shot" ] && break
        sleep 0.1
    done
    [ -n "$shot" ] && [ -s "$shot" ] || fail "$name: no screenshot: $(cat "$work/out")"
    kill -TERM "$(cat "$pid_file")"
    local status=0
    wait $xvfb_pid || status=$?
    xvfb_pid=
    rm -f "$pid_file" # the ended program's number may be another's now
    [ "$status" -eq 0 ] || fail "$name: exit code $status: $(cat "$work/out")"
    python3 "$here/../../scripts/golden.py" write "$shot" "$images/$name.png"
    cp "$shot" "$work/$name.bmp"
}

# compare_orders <picture>: "same" or "different" for each pair of echoed lines
# (Japanese, then Korean), after checking that every line shows ink. Lines
# lie at different fractions of a pixel, so they are compared by their ink
# per column: the same text differs by about a tenth, other characters by half.
compare_orders() {
    python3 - "$1" "$here/../../scripts" <<'EOF'
import sys
sys.path.insert(0, sys.argv[2])
from golden import read_bmp
width, height, rows = read_bmp(sys.argv[1])
def green(y, x):
    return rows[y][x * 3 + 1]
# The message lines at the top left, as bands of rows with ink between empty ones.
bands, start = [], None
for y in range(200):
    lit = any(green(y, x) > 80 for x in range(400))
    if lit and start is None:
        start = y
    if not lit and start is not None:
        bands.append((start, y))
        start = None
if len(bands) != 5:
    sys.exit(f"expected 5 message lines, found bands {bands}")
columns = [[sum(green(y, x) for y in range(b0, b1)) for x in range(400)] for b0, b1 in bands[1:]]
if min(sum(c) for c in columns) < 20 * 255:
    sys.exit(f"a line without ink in {bands}")
def differ(a, b):
    return sum(abs(p - q) for p, q in zip(a, b)) / sum(a) > 0.3
print(" ".join("different" if differ(columns[i], columns[i + 1]) else "same" for i in (0, 2)))
EOF
}

japanese=$(printf '日本語' | iconv -f UTF-8 -t CP932)
japanese_reversed=$(printf '語本日' | iconv -f UTF-8 -t CP932)
korean=$(printf '한국어' | iconv -f UTF-8 -t CP949)
korean_reversed=$(printf '어국한' | iconv -f UTF-8 -t CP949)
write_autoexec "/echo ^J$japanese" "/echo ^J$japanese_reversed" "/echo ^K$korean" "/echo ^K$korean_reversed"
write_cfg "FN_J WenQuanYi Micro Hei Mono"

run_echoes double_byte_echo
if log_texts | grep -F "no fonts available"; then fail "a page had no font"; fi
log_texts | grep -q -x -F -- "-----" || fail "the fonts' end line is missing"
orders=$(compare_orders "$work/double_byte_echo.bmp") || fail "the echoed lines: $orders"
[ "$orders" = "different different" ] || fail "the two orders look alike: $orders"
grep -q -x "FN_J WenQuanYi Micro Hei Mono" "$game/cfg.txt" || fail "cfg.txt lost the Japanese face: $(grep FN_ "$game/cfg.txt")"
for page in H S K; do
    grep -q -x "FN_$page WenQuanYi Micro Hei" "$game/cfg.txt" || fail "cfg.txt: $(grep FN_ "$game/cfg.txt")"
done

# No faces at all: the fallback box for every character.
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$work/empty.conf"
run_echoes double_byte_echo_no_fonts FONTCONFIG_FILE="$work/empty.conf"
missing=$(log_texts | grep -x "no fonts available : .*" | cut -d' ' -f5 | tr '\n' ' ')
[ "$missing" = "SHIFTJIS CHINESEBIG5 GB2312 HANGUL " ] || fail "no fonts: the log says '$missing'"
orders=$(compare_orders "$work/double_byte_echo_no_fonts.bmp") || fail "no fonts: the echoed lines: $orders"
[ "$orders" = "same same" ] || fail "no fonts: the two orders differ: $orders"
