// The garage's suspension view: the preview car drawn flat (orthographic)
// from the front and from the side, left of the axles' live views.
//
// Main thread only.
#pragma once

namespace qv {

class CarObject;

// Both flat views of the car, drawn outside the world, and both axles' live
// views; the car's wheel meshes are built again afterwards for the turning picture.
void DrawCarSuspensionViews(CarObject& car);

} // namespace qv
