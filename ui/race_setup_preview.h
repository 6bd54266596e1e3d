// The race setup's turning car: the selected grid slot's car with its setup,
// colours, plate, driver and helmet, or the local driver's choice from the
// settings when no slot is selected. It is loaded without the world, turns
// while a track is loaded and is drawn beside the race options with the
// camera's light, the world hidden.
//
// Main thread only.
#pragma once

namespace qv {

class CarObject;
struct RaceSetupScreen;

// Follows the selection: the car is loaded again when the shown car, setup,
// colours, plate, driver or helmet changed; nothing is shown without a car.
void UpdatePreviewCar(RaceSetupScreen& screen);
// Draws the loaded track's map at the right edge, then turns and draws the
// car over it: the camera looks past it, so it stands right of the middle,
// above the race options.
void DrawPreview(RaceSetupScreen& screen);
// Lets the car go (the selection changed back, the screen closed).
void FreePreviewCar();
// The car shown, else null.
const CarObject* PreviewCar();

} // namespace qv
