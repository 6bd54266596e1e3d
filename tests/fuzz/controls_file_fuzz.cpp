// Reads a controls file from arbitrary bytes: a refused file changes no
// assignment or option; an accepted one leaves every entry in range.
//
// Input: a whole .con file.
#include "vehicle/controls/controls_file.h"

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::DrivingControls controls;
    qv::ResetControlAssignments(controls);
    controls.wheelTurn = 123;
    qv::ControllerOptions options;
    options.noDeadZone = 7;
    if (!qv::ReadControlsImage(data, size, controls, options)) {
        Check(controls.wheelTurn == 123 && options.noDeadZone == 7);
        return 0;
    }
    Check(controls.wheelTurn >= qv::kMinWheelTurn && controls.wheelTurn <= qv::kMaxWheelTurn);
    Check(controls.pedalMode >= qv::PEDALS_COMBINED && controls.pedalMode <= qv::PEDALS_KEYS);
    Check(options.steerForceDevice >= 0 && options.shiftForceDevice >= 0);
    for (const qv::ControlAssignment& c : controls.controls) {
        Check(c.button >= qv::kNoInput && c.button <= qv::kMaxControllerButton);
        Check(c.key >= qv::kNoInput && c.key <= qv::kMaxKeyCode);
    }
    for (const qv::AxisAssignment& a : controls.axes) {
        Check(a.axis >= qv::kMouseAxisX && a.axis <= qv::kMaxInputAxis);
        Check(a.invert == 0 || a.invert == 1);
    }
    return 0;
}
