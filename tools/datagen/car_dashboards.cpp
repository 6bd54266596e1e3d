#include "tools/datagen/car_dashboards.h"

#include "race/vehicle_class_table.h"
#include "vehicle/car_dashboard_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace qv::datagen {

namespace {

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }
// Positions (-1..1) and sizes in hundredths, or in 32nds.
uint8_t Pos(double p) { return Byte((p + 1) * 100); }
uint8_t Size(double s) { return Byte(s * 100); }
uint8_t Pos32(double p) { return Byte((p + 1) * 32); }
uint8_t Size32(double s) { return Byte(s * 32); }

// The dashboard block being laid out.
class Block {
public:
    Block() : bytes_(kDashBlockSize, 0) {}
    void Flags(uint32_t flags) {
        for (size_t i = 0; i < 4; ++i) bytes_[kDashFlagsOffset + i] = static_cast<uint8_t>(flags >> (8 * i));
    }
    void Panel(size_t i, uint8_t v) { bytes_[kDashPanelOffset + i] = v; }
    void Layout(size_t i, uint8_t v) { bytes_[kDashLayoutOffset + i] = v; }
    void Layout4(size_t i, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        Layout(i, a);
        Layout(i + 1, b);
        Layout(i + 2, c);
        Layout(i + 3, d);
    }
    // A gauge: centre, start angle (degrees), clockwise sweep (degrees), size (half the radius / 1.36 scale).
    void Gauge(DashLayoutRecord record, double x, double y, double startDegrees, double clockwiseDegrees,
               double size) {
        uint8_t* g = &bytes_[kDashGaugesOffset + 5 * static_cast<size_t>(record)];
        g[0] = Pos(x);
        g[1] = Pos(y);
        g[2] = Byte(startDegrees / 5);
        g[3] = Byte(clockwiseDegrees / 5);
        g[4] = Byte(size / 0.005);
    }
    // The twelve warning lights in a row from x0, `step` apart, as symbols.
    void LightRow(double x0, double y, double step, double size) {
        for (size_t i = 0; i < 12; ++i) Layout4(4 + 4 * i, Pos(x0 + step * static_cast<double>(i)), Pos(y), Size(size), 1);
    }
    void Gear(double x, double y, double w, double h) { Layout4(52, Pos(x), Pos(y), Size(w), Size(h)); }
    std::vector<uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// A dial dashboard (types 1 and 2): speedometer left, rev counter right, the
// clock between them, small gauges at the sides, warning lights along the foot.
struct DialDesign {
    uint32_t flags = 0;
    uint8_t panelKind = 0; // 0 none, 1..3
    bool speedometerRight = false; // the rev counter left (the digital speedometer sits right)
};

Block DialBlock(const DialDesign& design) {
    Block b;
    b.Flags(design.flags);
    const double revX = design.speedometerRight ? -0.45 : 0.45;
    b.Gauge(DASH_LAYOUT_REV_COUNTER, revX, -0.5, 225, 270, 0.3);
    b.Gauge(DASH_LAYOUT_SPEEDOMETER, -revX, -0.5, 225, 270, 0.3);
    b.Gauge(DASH_LAYOUT_TURBO, 0, -0.8, 180, 180, 0.09);
    b.Gauge(DASH_LAYOUT_CLOCK, 0, -0.32, 90, 360, 0.08);
    b.Gauge(DASH_LAYOUT_SMALL_A, -0.89, -0.2, 120, 60, 0.07);
    b.Gauge(DASH_LAYOUT_FUEL, 0.89, -0.2, 120, 60, 0.07);
    b.Gauge(DASH_LAYOUT_OIL_TEMPERATURE, -0.89, -0.72, 120, 60, 0.07);
    b.Gauge(DASH_LAYOUT_OIL_PRESSURE, 0.89, -0.72, 120, 60, 0.07);
    // Panel text colour, lights, gear under the rev counter's hub.
    b.Layout(0, 240);
    b.Layout(1, 200);
    b.Layout(2, 120);
    b.LightRow(-0.55, -0.1, 0.1, 0.035);
    b.Gear(revX - 0.05, -0.34, 0.09, 0.13);
    // Type 2: a black band for the lights; the panel between the dials' tops.
    b.Layout4(56, Pos32(-0.62), Pos32(-0.16), Size32(1.24), Size32(0.14));
    b.Layout4(60, Pos32(-0.2), Pos32(-0.98), Size32(0.4), Size32(0.22));
    if (design.panelKind != 0) {
        b.Panel(0, design.panelKind);
        b.Panel(4, 24);
        b.Panel(5, 28);
        b.Panel(6, 24);
    }
    return b;
}

// A configurable dashboard (type 3): a segment rev counter over the top (or
// a row of shift lamps), the gear, the speed, two text lines.
Block ConfigurableBlock(uint32_t flags) {
    Block b;
    b.Flags(flags);
    if (flags & kDashShiftLampRow) {
        b.Panel(0, Pos(0));
        b.Panel(1, Pos(-0.86));
        b.Panel(2, 9);
        b.Panel(3, Size(0.15));
        b.Panel(4, Size(0.06));
    } else {
        b.Panel(0, Pos(0));
        b.Panel(1, Pos(0.05));
        b.Panel(2, 36);  // from 180 degrees (the left)
        b.Panel(3, 36);  // over the top to the right
        b.Panel(4, Size(0.93));
        b.Panel(5, Size(0.93));
        b.Panel(6, 88);
        b.Panel(7, 62);
    }
    b.Layout(0, 80); // the numbers at 0.8 of the inner end
    b.Layout(1, 7);
    b.LightRow(-0.5, -0.35, 0.09, 0.035);
    b.Gear(-0.16, -0.72, 0.2, 0.3);
    b.Layout4(56, Pos(0.55), Pos(-0.68), Size(0.09), Size(0.14)); // digital speed, right end
    b.Layout4(60, Pos(0), Pos(-0.24), Size(0.06), Size(0.1));     // text lines
    b.Layout4(64, Pos(-0.3), Pos(-0.68), Size(0.07), Size(0.1));  // turbo pressure, right end
    return b;
}

struct CarDashboard {
    std::string_view code;
    uint8_t type;
    uint32_t flags;
    uint8_t panelKind;
};

// clang-format off
constexpr CarDashboard kDashboards[] = {
    {"MHA", 3, 0, 0},
    {"MHR", 1, kDashNoTurboGauge, 1},
    {"TA2", 5, 0, 0},
    {"TAT", 1, 0, 0},
    {"TA6", 2, kDashNoTurboGauge, 2},
    {"ORO", 4, 0, 0},
    {"DUB", 1, kDashDigitalSpeedometer | kDashNoClock | kDashNoTurboGauge, 0},
    {"CRF", 3, kDashShiftLampRow, 0},
    {"OCO", 2, kDashNoTurboGauge | kDashOilTemperature, 3},
    {"DUR", 1, kDashDigitalSpeedometer | kDashNoClock | kDashNoTurboGauge | kDashOilPressure, 0},
    {"DU4", 2, kDashDigitalSpeedometer | kDashNoClock, 0},
    {"TCU", 3, kDashGhostEight, 0},
    {"OGT", 6, 0, 0},
    {"FGT", 1, kDashFineRevDial | kDashOilTemperature | kDashOilPressure, 0},
    {"FGR", 2, kDashFineRevDial | kDashNoTurboGauge | kDashOilTemperature | kDashOilPressure, 1},
    {"AF6", 3, kDashShiftLampRow, 0},
    {"AF8", 4, 0, 0},
    {"AF2", 5, 0, 0},
    {"TFO", 3, kDashGhostEight, 0},
    {"VV8", 5, 0, 0},
};
// clang-format on

} // namespace

void LayDashboard(const char* code, CarDefinition& d) {
    const bool road = d.vehicleClass != VCLASS_FORMULA && d.vehicleClass != VCLASS_OPEN_WHEEL_V8 &&
                      d.vehicleClass != VCLASS_FSAE;
    d.dashboardType = 0;
    d.dashboardData.clear();
    for (const CarDashboard& c : kDashboards) {
        if (c.code != code) continue;
        const uint32_t flags = c.flags | (road ? kDashIndicatorPair : 0u);
        d.dashboardType = c.type;
        if (c.type == 1 || c.type == 2)
            d.dashboardData = DialBlock({flags, c.panelKind, (flags & kDashDigitalSpeedometer) != 0}).Bytes();
        else
            d.dashboardData = ConfigurableBlock(flags).Bytes();
        // The digital types keep only the flags.
        if (c.type >= 4) d.dashboardData.resize(4);
    }
}

uint32_t LiveSettingFlags(int32_t listPosition, int32_t vehicleClass) {
    constexpr int32_t kFirstRaceCar = 11;
    if (listPosition < kFirstRaceCar) return 0;
    uint32_t flags = kCarFlagLiveBrakeBalance;
    if (vehicleClass == VCLASS_FORMULA || vehicleClass == VCLASS_OPEN_WHEEL_V8) flags |= kCarFlagLiveAntiRoll;
    return flags;
}

} // namespace qv::datagen
