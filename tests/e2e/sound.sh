#!/usr/bin/env bash
# The sound of a whole run without a window, heard through the output the
# program writes: the test output on the virtual clock (QV_AUDIO=capture:...),
# SDL's disk driver on the real clock, no device at all, and damaged sound
# files. No run touches a real sound device.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
check="$here/sound_output.py"
rate_bytes=176400 # a second of 44100 Hz 16-bit stereo

# run_until <file> <bytes> <stdout file> <environment...>: runs the program
# until <file> holds <bytes> (a bounded wait), ends it with SIGTERM and
# expects a clean exit.
run_until() {
    local file=$1 bytes=$2 out=$3
    shift 3
    rm -f "$file"
    (cd "$game" && exec env "$@" ./quivra /player=x /dedicated=nogfx) >"$out" 2>&1 &
    local pid=$! size=0
    for _ in $(seq 600); do
        size=$(stat -c %s "$file" 2>/dev/null || echo 0)
        [ "$size" -ge "$bytes" ] && break
        sleep 0.05
    done
    kill -TERM $pid 2>/dev/null || true
    local status=0
    wait $pid || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status ($*)"
    [ "$size" -ge "$bytes" ] || fail "the output never reached $bytes bytes ($*)"
}

# Message lines about sound that an ordinary start must not show.
no_sound_complaints() { # <stdout file>
    if grep -E 'data.sound|\.ogg|radio\.rad|No sound|Sound error|Could not|corrupted' "$1"; then
        fail "a start complained about sound"
    fi
}

# A run on the virtual clock renders many seconds of output per tenth of a
# second of wall time, so it has gone on past <seconds> by the time it is
# ended, the further the more loaded the machine; its checks look at the first
# <seconds> only (sound_output.py --seconds), which depend on nothing but the
# program.
capture() { # <wav> <seconds> <stdout file> [environment...]
    local wav=$1 seconds=$2 out=$3
    shift 3
    run_until "$wav" $((44 + seconds * rate_bytes)) "$out" QV_VIRTUAL_CLOCK_MS=10 QV_AUDIO="capture:$wav" "$@"
}

# The default volumes: the system-message sound for the track's title line,
# then the piece, value for value, past the first refill of the input.
capture "$work/a.wav" 17 "$work/a.out"
log_texts | grep -qx "init sound" || fail "no init sound in deb.log"
# The run goes on until it is ended, so the 64-second piece may have started
# again: one title line for each start, and nothing else.
seconds=$((($(stat -c %s "$work/a.wav") - 44) / rate_bytes))
titles=$(grep -c -x 'OGG: TITLE=Open Road' "$work/a.out" || true)
[ "$titles" -ge 1 ] && [ "$titles" -le $((1 + seconds / 64)) ] && [ "$(wc -l <"$work/a.out")" -eq "$titles" ] ||
    fail "expected a title line for each start of the piece in $seconds s, got: $(cat "$work/a.out")"
no_sound_complaints "$work/a.out"
python3 "$check" "$work/a.wav" "$game" 10 10 14 --seconds 17 >/dev/null || fail "default volumes"

# Twice the same.
capture "$work/b.wav" 10 "$work/b.out"
cmp -n $((44 + 10 * rate_bytes)) <(tail -c +45 "$work/a.wav") <(tail -c +45 "$work/b.wav") ||
    fail "two runs differ in their first 10 s"

# Other volumes; music off in the menus.
sed -i -e 's/^MUSIC .*/MUSIC 20.0/' -e 's/^BEEPS .*/BEEPS 5.0/' "$game/cfg.txt"
capture "$work/c.wav" 5 "$work/c.out"
python3 "$check" "$work/c.wav" "$game" 5 20 2 --seconds 5 >/dev/null || fail "MUSIC 20 and BEEPS 5"
sed -i -e 's/^Music Setup .*/Music Setup 0/' "$game/cfg.txt"
capture "$work/d.wav" 3 "$work/d.out"
python3 "$check" "$work/d.wav" "$game" 5 off 0 --seconds 3 || fail "Music Setup 0 is not silent"
sed -i -e 's/^Music Setup .*/Music Setup 1/' -e 's/^MUSIC .*/MUSIC 10.0/' -e 's/^BEEPS .*/BEEPS 10.0/' "$game/cfg.txt"

# SDL on its disk driver, on the real clock: the same sounds in its file.
run_until "$work/sdl.raw" $(((65536 + 20000) * 4 + 2 * rate_bytes)) "$work/sdl.out" \
    QV_AUDIO=sdl SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sdl.raw"
no_sound_complaints "$work/sdl.out"
python3 "$check" "$work/sdl.raw" "$game" 10 10 1 --raw --search >/dev/null || fail "SDL's output"

# No device: a windowless run without QV_AUDIO never opens SDL, even when
# asked to switch sound on; a driver that cannot open leaves the program silent.
mkdir -p "$game/data/script"
printf 'shift N\nexit\n' >"$game/data/script/autoexec.qvr"
rm -f "$game/deb.log"
status=0
(cd "$game" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/none.raw" QV_VIRTUAL_CLOCK_MS=10 timeout 60 \
    ./quivra /player=x /dedicated=nogfx) >"$work/e.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "no device: exit code $status"
! log_texts | grep -qx "init sound" || fail "a windowless run started the sound"
[ ! -e "$work/none.raw" ] || fail "SDL wrote without QV_AUDIO"
rm -f "$game/deb.log"
status=0
(cd "$game" && QV_AUDIO=sdl SDL_AUDIODRIVER=no-such-driver QV_VIRTUAL_CLOCK_MS=10 timeout 60 \
    ./quivra /player=x /dedicated=nogfx) >"$work/f.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a driver that cannot open: exit code $status"
no_sound_complaints "$work/f.out"
log_texts | grep -q "^no sound device: " || fail "the log does not say why there is no sound"
rm "$game/data/script/autoexec.qvr"

# Damaged files: one line each, the program goes on; car samples of other
# rates and stereo load silently; a damaged piece fails once, not every frame.
sound="$game/data/sound"
python3 - "$sound/Error.wav" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
data[4:8] = struct.pack("<I", struct.unpack("<I", data[4:8])[0] + 1)
open(sys.argv[1], "wb").write(data)
EOF
rm "$sound/Horn3.wav"
sox "$sound/Road.wav" -r 22050 -c 2 "$work/road.wav" && mv "$work/road.wav" "$sound/Road.wav"
sox "$sound/SkidGrass.wav" -c 2 "$work/grass.wav" && mv "$work/grass.wav" "$sound/SkidGrass.wav"
head -c 5000 /dev/urandom >"$game/data/ogg/Open Road.ogg"
capture "$work/g.wav" 3 "$work/g.out"
expect_once() { # <fixed text>
    [ "$(grep -c -F -- "$1" "$work/g.out")" -eq 1 ] || fail "expected one line with '$1' in:
$(cat "$work/g.out")"
}
expect_once "File is corrupted : "
expect_once "Error.wav"
expect_once "Could not open file : "
expect_once "Horn3.wav"
expect_once "OGG: Input does not appear to be an Ogg bitstream"
expect_once "Error initialising : "
expect_once "Failed : Open Road"
[ "$(wc -l <"$work/g.out")" -eq 5 ] || fail "more lines than expected:
$(cat "$work/g.out")"
