#include "vehicle/controls/controllers.h"

namespace qv {

void PollControllers() {}
void FreeControllers() {}

int32_t ControllerCount() {
    return 0;
}

std::string FirstControllerName() {
    return {};
}

int32_t FirstControllerKind() {
    return 0;
}

bool AxisHasInput(int32_t) {
    return false;
}

float AxisValueCentred(int32_t) {
    return 0;
}

float AxisValueUnit(int32_t) {
    return 0;
}

uint8_t ControllerButtonState(int32_t) {
    return 0;
}

} // namespace qv
