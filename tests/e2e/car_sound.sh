#!/usr/bin/env bash
# A car heard through the real car-sound stream and mixer (quivra-sound-probe
# on the audio output's test backend): the exhaust repeats at the firing rate
# (cylinders x rpm / 120; a V8's banks alternate, so every second firing),
# the same probe gives the same bytes, the closed cockpit muffles, and a car
# passing at 40 m/s is heard higher, then lower, by the Doppler shift, first
# on the left and then on the right. Wrong arguments end with a message.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
make_game_copy "$1"
cp "$1/game/quivra-sound-probe" "$game/"
fail() { echo "car_sound: $*" >&2; exit 1; }
check="$here/car_sound_check.py"
probe() { (cd "$game" && ./quivra-sound-probe "$@") >"$work/out" 2>&1 || fail "probe $*: $(cat "$work/out")"; }

for case in "MHA 2000 4" "MHA 3000 4" "MHA 4500 4" "MHA 6000 4" "VV8 6000 8" "VV8 12000 8" "VV8 18000 8"; do
    read -r code rpm cylinders <<<"$case"
    probe engine "$code" "$rpm" 1 0.4 "$work/$code-$rpm.wav" exhaust
    hz=$(python3 -c "c, r = $cylinders, $rpm; print(c * r / 120 / (2 if c == 8 else 1))")
    python3 "$check" period "$work/$code-$rpm.wav" "$hz" || fail "$code at $rpm rpm"
done

probe engine MHA 3000 1 0.4 "$work/again.wav" exhaust
cmp -s "$work/MHA-3000.wav" "$work/again.wav" || fail "the same probe gave other bytes"

probe engine MHA 4500 1 0.4 "$work/inside.wav" inside exhaust
python3 "$check" darker "$work/inside.wav" "$work/MHA-4500.wav" || fail "the closed cockpit does not muffle"

probe passby MHA 40 6000 "$work/passby.wav" exhaust
python3 "$check" passby "$work/passby.wav" 200 40 || fail "pass-by"

# Every source at once is heard too, and stays below full scale at CAR_V 20.
probe engine TAT 5000 0.3 0.4 "$work/all.wav"
python3 - "$work/all.wav" <<'PY' || fail "all sources"
import struct, sys, wave
w = wave.open(sys.argv[1]); v = struct.unpack("<%dh" % (2 * w.getnframes()), w.readframes(w.getnframes()))
peak = max(abs(x) for x in v)
print("peak", peak)
sys.exit(0 if 1000 < peak <= 32767 else 1)
PY

for args in "engine XYZ 3000 1 1 $work/x.wav:1" "engine MHA fast 1 1 $work/x.wav:2" "passby MHA 40:2" \
            "engine MHA 3000 2 1 $work/x.wav:2" "hum MHA:2"; do
    expected=${args##*:}
    status=0
    (cd "$game" && ./quivra-sound-probe ${args%:*}) >"$work/out" 2>&1 || status=$?
    [ "$status" -eq "$expected" ] || fail "'${args%:*}' ended with $status, not $expected"
    grep -q "quivra-sound-probe:" "$work/out" || fail "'${args%:*}' said nothing"
    [ ! -e "$work/x.wav" ] || fail "'${args%:*}' wrote a file"
done
echo "car_sound: ok"
