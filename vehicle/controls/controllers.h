// Game controllers: the attached devices, their axes and buttons.
//
// Controllers start only with graphics, which do not exist yet: no
// controller is attached, polled or released, every axis reads no input and
// every button byte is 0.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

void PollControllers();
void FreeControllers();

// The number of attached controllers, and the product name and kind
// (2 driving device) of the first one.
int32_t ControllerCount();
std::string FirstControllerName();
int32_t FirstControllerKind();

// An axis record (0..63, or the mouse's -3 and -2): whether it has live
// input, and its value centred (-1..1) and as a unit (0..1).
bool AxisHasInput(int32_t axis);
float AxisValueCentred(int32_t axis);
float AxisValueUnit(int32_t axis);
// The button byte at an offset of the devices' button states (0..383).
uint8_t ControllerButtonState(int32_t offset);

} // namespace qv
