// Reads a calibration file from arbitrary bytes: a refused file leaves the
// axis ranges as they were; an accepted one leaves every minimum at or below
// its maximum and the calibrated flag 0 or 1.
//
// Input: a whole cfg.clb file.
#include "vehicle/controls/controllers.h"

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::ControllerTables& t = qv::g_controllerTables;
    qv::ResetAxisCalibration(0);
    t.axes[5].minimum = -7;
    t.axes[5].maximum = 9;
    t.axesCalibrated = 0;
    if (!qv::ReadCalibrationImage(data, size)) {
        Check(t.axes[5].minimum == -7 && t.axes[5].maximum == 9 && t.axesCalibrated == 0);
        return 0;
    }
    Check(t.axesCalibrated == 0 || t.axesCalibrated == 1);
    for (const qv::AxisCalibration& a : t.axes) Check(a.minimum <= a.maximum);
    return 0;
}
