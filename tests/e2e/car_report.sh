#!/usr/bin/env bash
# The built-in cars as the program loads them: the content kit's car report
# lists the 20 cars, each inside the figures of its class.
set -euo pipefail
build=$1
report=$("$build/quivra-datagen" --car-report "$build/game/data")
python3 - "$report" <<'PY'
import sys

rows = [line.split("\t") for line in sys.argv[1].strip().split("\n")]
header, cars = rows[0], [dict(zip(rows[0], r)) for r in rows[1:]]
codes = [c["code"] for c in cars]
assert codes == ["MHA", "MHR", "TA2", "TAT", "TA6", "ORO", "DUB", "CRF", "OCO", "DUR", "DU4", "TCU", "OGT",
                 "FGT", "FGR", "AF6", "AF8", "AF2", "TFO", "VV8"], codes

# class: body mass, front %, centre of mass height, kW per tonne, top speed, down force at 200 km/h
ranges = {
    "2": ((850, 1050), (58, 66), (0.45, 0.58), (55, 100), (160, 215), (-500, 300)),
    "1": ((950, 1400), (48, 63), (0.40, 0.56), (75, 155), (190, 265), (-500, 1200)),
    "3": ((550, 1050), (35, 55), (0.45, 0.75), (60, 200), (130, 230), (-500, 600)),
    "11": ((190, 260), (38, 48), (0.24, 0.34), (170, 240), (120, 190), (300, 3000)),
    "5": ((1100, 1450), (38, 56), (0.34, 0.52), (110, 380), (240, 345), (-300, 5000)),
    "4": ((440, 650), (36, 46), (0.24, 0.33), (140, 460), (200, 300), (500, 6500)),
    "10": ((480, 560), (38, 46), (0.22, 0.31), (750, 950), (280, 350), (5000, 11000)),
}
classes = {"MHA": "2", "MHR": "2", "TA2": "1", "TAT": "1", "TA6": "1", "ORO": "1", "TCU": "1", "DUB": "3",
           "DUR": "3", "DU4": "3", "CRF": "11", "OCO": "5", "OGT": "5", "FGT": "5", "FGR": "5", "AF6": "4",
           "AF8": "4", "AF2": "4", "TFO": "4", "VV8": "10"}
abs_cars = {"MHR", "TA2", "TAT", "TA6", "ORO", "OCO", "OGT", "FGT", "FGR"}
tc_cars = {"TAT", "TA6", "DU4", "OCO", "OGT", "FGT", "FGR"}
failures = []
for i, c in enumerate(cars):
    code = c["code"]
    def need(ok, what):
        if not ok:
            failures.append("%s: %s" % (code, what))
    need(c["class"] == classes[code], "class %s" % c["class"])
    names = ("body_mass_kg", "front_pct", "cog_height_m", "kw_per_t", "top_speed_kmh", "downforce_200_n")
    for name, (low, high) in zip(names, ranges[classes[code]]):
        need(low <= float(c[name]) <= high, "%s %s outside %s..%s" % (name, c[name], low, high))
    for axle in ("rear", "front"):
        sag, travel = float(c["sag_%s_mm" % axle]), float(c["travel_%s_mm" % axle])
        need(0.15 * travel <= sag <= 0.65 * travel, "%s sag %s of travel %s" % (axle, sag, travel))
        need(5 <= float(c["tyre_defl_%s_mm" % axle]) <= 25, "%s tyre deflection" % axle)
        need(100 <= float(c["tyre_rate_%s_kn_m" % axle]) <= 400, "%s tyre rate" % axle)
        need(40 <= float(c["contact_len_%s_mm" % axle]) <= 200, "%s contact length" % axle)
    if float(c["downforce_200_n"]) > 500:
        front, aero = float(c["front_pct"]), float(c["aero_front_pct"])
        need(front - 12 <= aero <= front + 3, "aero front %s against %s" % (aero, front))
    need(float(c["fuel_l"]) > 0, "no fuel")
    need(c["abs"] == ("1" if code in abs_cars else "0"), "abs")
    need(c["tc"] == ("1" if code in tc_cars else "0"), "traction control")
    need(c["limiter"] == ("1" if i >= 11 else "0"), "pit limiter")
if failures:
    print("\n".join(failures))
    sys.exit(1)
PY
