// The live suspension view: one axle of a car drawn flat from the front
// (links, joints, tyre outline) with each wheel's camber, inclination,
// caster and scrub and the axle's track width. The garage's suspension view
// and the race's live suspension panel show it; the car info diagrams use
// its colour scale and helpers.
//
// Every drawing works on copies of the wheel records: the car is never changed.
// Main thread only.
#pragma once

#include "core/float_math.h"

#include <cstdint>

namespace qv {

class CarObject;
struct CarAxle;
struct CarWheel;

// The figures a wheel's numbers show, from a wheel record whose suspension
// geometry is up to date. A steering axis without height gives 0 degrees.
struct SuspensionWheelFigures {
    float camberDegrees = 0;
    float inclinationDegrees = 0;
    float casterDegrees = 0;
    float scrub = 0;    // m
    float contactX = 0; // the tyre's lowest point, car axes (m)
    float contactZ = 0;
};
SuspensionWheelFigures MeasureSuspensionWheel(const CarAxle& axle, const CarWheel& wheel);

// The view of axle 0 (rear) or 1 (front) of `car` in the box from (x, y),
// width by height (screen units).
void DrawLiveSuspensionView(const CarObject& car, int32_t axle, float x, float y, float width, float height);

// The race's live suspension panel: both axles of `car`, the front above.
void DrawLiveSuspensionPanel(const CarObject& car);

// The temperature colour scale (kelvin against the optimum): black 50 K and
// more below, through blue (25 below) and green (at the optimum) to red
// (25 above and more). ARGB.
uint32_t TemperatureColour(float temperature, float optimum);

// A quad `thickness` wide around the segment into the 2D batch (the offset
// corrected for the screen's shape).
void DrawThickLine2D(float thickness, float aspect, float x0, float y0, float x1, float y1, uint32_t colour);

// The screen's width over its height: a vertical screen unit is this many horizontal ones long.
float ScreenShapeFactor();

} // namespace qv
