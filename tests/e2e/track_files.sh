#!/usr/bin/env bash
# The generated tracks: every file is there (e2e-content-kit runs the kit again
# with the build's options and compares every file it writes).
set -euo pipefail
build=$1
data="$build/game/data"

files=("wld/Harbour Ring.wld" "wld/Pinecrest.wld" "wld/Cobalt Park.wld" "wld/Openfield.wld" "wld/Mesa Ridge.wld"
       "wld/Northgate.wld" "wld/Lakeside.wld")
# Every configuration with a racing path: its preview and its path info both ways round.
for config in HA1 HA2 PI1 PI2 PI3 PI4 PI5 PI6 CO1 CO2 CO3 CO4 CO5 CO6 ME1 ME2 ME3 NO1 LA1 LA2 LA3 LA4 LA5 LA6 LA7; do
    files+=("smx/$config.pth" "knw/$config.trs" "knw/${config}R.trs")
done
# AI knowledge: every car on every closed racing path both ways round; on the
# mostly unpaved rallycross tracks only the cars the AI may drive on dirt.
cars="MHA MHR TA2 TAT TA6 ORO DUB CRF OCO DUR DU4 TCU OGT FGT FGR AF6 AF8 AF2 TFO VV8"
for config in HA1 HA2 PI1 PI2 PI3 PI4 PI5 PI6 CO1 CO2 CO3 CO4 CO5 CO6 NO1 LA1 LA2 LA3 LA4 LA5 LA6 LA7; do
    for car in $cars; do files+=("knw/${config}_$car.knw" "knw/${config}R_$car.knw"); done
done
for config in ME1 ME2 ME3; do
    for car in DUB DUR DU4; do files+=("knw/${config}_$car.knw" "knw/${config}R_$car.knw"); done
    [ ! -e "$data/knw/${config}_VV8.knw" ] || { echo "knw/${config}_VV8.knw: a car kept off dirt"; exit 1; }
done
# The car and track screens' pictures (loaded as luminance under .jbw: no file of their own).
for code in $cars HA PI CO OP ME NO LA; do files+=("pic/x_$code.jpg"); done
[ -z "$(find "$data/pic" -name 'x_*.jbw')" ] || { echo "a .jbw file of its own"; exit 1; }
for file in "${files[@]}"; do
    [ -s "$data/$file" ] || { echo "missing $file"; exit 1; }
done
