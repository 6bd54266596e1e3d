#!/usr/bin/env bash
# The generated tracks: every file is there (e2e-content-kit runs the kit again
# with the build's options and compares every file it writes).
set -euo pipefail
build=$1
data="$build/game/data"

files=("wld/Harbour Ring.wld" "wld/Pinecrest.wld" "wld/Cobalt Park.wld" "wld/Openfield.wld" "wld/Mesa Ridge.wld")
# Every configuration with a racing path: its preview and its path info both ways round.
for config in HA1 HA2 PI1 PI2 PI3 PI4 PI5 PI6 CO1 CO2 CO3 CO4 CO5 CO6 ME1 ME2 ME3; do
    files+=("smx/$config.pth" "knw/$config.trs" "knw/${config}R.trs")
done
# AI knowledge: every car on every closed racing path both ways round; on the
# mostly unpaved rallycross tracks only the cars the AI may drive on dirt.
cars="MHA MHR TA2 TAT TA6 ORO DUB CRF OCO DUR DU4 TCU OGT FGT FGR AF6 AF8 AF2 TFO VV8"
for config in HA1 HA2 PI1 PI2 PI3 PI4 PI5 PI6 CO1 CO2 CO3 CO4 CO5 CO6; do
    for car in $cars; do files+=("knw/${config}_$car.knw" "knw/${config}R_$car.knw"); done
done
for config in ME1 ME2 ME3; do
    for car in DUB DUR DU4; do files+=("knw/${config}_$car.knw" "knw/${config}R_$car.knw"); done
    [ ! -e "$data/knw/${config}_VV8.knw" ] || { echo "knw/${config}_VV8.knw: a car kept off dirt"; exit 1; }
done
for file in "${files[@]}"; do
    [ -s "$data/$file" ] || { echo "missing $file"; exit 1; }
done
