// The in-race display's track map ("Show Map " 1 top left, 2 lower right):
// the driving path north up or turned with the viewed car ("Screen Flags "
// 0x40000), light in the outside views and dark in the cockpit ones, with
// the cars' markers. A click on the map picks the marker nearest it in the
// next frame and views that car.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CarObject;
struct Screen;

inline constexpr float kHudMapHalfSize = 0.22f;

// Returns whether a map was drawn. `owner` receives the map's clicks (none without one).
bool DrawHudTrackMap(const CarObject& viewedCar, int32_t viewMode, Screen* owner);

} // namespace qv
