// The steering and pedal meters: a steering arc with two needles and four
// pedal bars, drawn over the screen so that the driver sees what the
// controls and the car are doing (the controls options show the live input,
// the race display the viewed car's steering and pedals).
//
// Both draw into the interface's 2D batch in screen units (-1..1 on both
// axes, y down). Angles are radians; a positive value (a left turn) moves a
// needle to the left. Values are not clamped: beyond full scale a needle
// leaves the arc. Main thread only, with graphics.
#pragma once

#include <cstdint>

namespace qv {

struct SteeringMeter {
    float valueA = 0;    // drawn in the needle colour (the steering target)
    float valueB = 0;    // drawn in black (the wheels' steering angle)
    float fullScale = 1; // the value at the arc's end (the setup's lock); never 0
};

inline constexpr float kMeterArcHalfAngle = 0.31415928f; // π / 10
inline constexpr float kMeterArcRadius = 1.1f;
inline constexpr int32_t kMeterArcQuads = 20;
inline constexpr float kPedalBarWidth = 0.02f;
inline constexpr float kPedalBarHeight = 0.15f; // at full value

// The arc and both needles; the arc's top lies 0.19 above y.
void DrawSteeringMeter(const SteeringMeter& meter, float y);
// One needle of `value` round the centre between the inner and outer radii.
void DrawMeterNeedle(const SteeringMeter& meter, float value, uint32_t colour, float centreX, float centreY,
                     float innerYRadius, float innerXRadius, float outerYRadius, float outerXRadius);
// Four bars standing on `bottomY`, from right to left throttle, brake,
// clutch and handbrake (values 0..1); a bar at exactly 1 gets a white cap.
void DrawPedalBars(float handbrake, float clutch, float brake, float throttle, float rightX, float bottomY);

} // namespace qv
