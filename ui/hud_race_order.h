// The race order list of the in-race display: one button row per car from
// the last place up, the driver's name and, for a car on the viewed car's
// lap in a race, how many path nodes lie between them. Clicking a row views
// that car. Rows are 0.04 high, squeezed to 24 / cars of that above 24 cars.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CarObject;
struct RaceState;
struct Screen;

inline constexpr float kRaceOrderLeft = -1.0f;
inline constexpr float kRaceOrderNameRight = -0.64f;
inline constexpr float kRaceOrderRight = -0.56f;
inline constexpr float kRaceOrderBottom = 0.75f;

// Adds the rows as controls of `owner` (clicks reach it; none without one).
// Returns the rows' height, 0 when nothing is listed.
float DrawHudRaceOrder(const RaceState& race, const CarObject* viewedCar, const CarObject* ownCar, Screen* owner);

} // namespace qv
