// Skid marks and tyre particles: after a car's step each wheel may lay a
// skid-mark segment and throw smoke (an overheated tread) or dust (a dusty
// surface) into the scene's ring and list.
#pragma once

namespace qv {

class CarObject;
struct CarWheel;

void LayWheelMarks(const CarObject& car, CarWheel& wheel);

} // namespace qv
