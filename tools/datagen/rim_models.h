// The rim model of a car (car definition item 18): spokes and a hub for each
// rim style, made for the front axle's rim, with the 2D outline of the rim
// barrel's inner wall as the "outline" sub-model (docs/car-models.md).
#pragma once

#include "gfx/object_model.h"

#include <cstdint>
#include <string>

namespace qv::datagen {

// Rim styles the kit makes: 2..22.
inline constexpr int32_t kFirstRimStyle = 2;
inline constexpr int32_t kRimStyleCount = 21;

// The rims' finishes.
inline constexpr RgbColour kRimSilver{186, 188, 192, 0};
inline constexpr RgbColour kRimAnthracite{62, 64, 68, 0};
inline constexpr RgbColour kRimGold{196, 160, 70, 0};
inline constexpr RgbColour kRimWhite{220, 220, 218, 0};

// The finish of a rim style as its model's parts hold it (colour 1 of the
// wheel colours replaces it on a car).
RgbColour RimFinish(int32_t style);

// Builds the rim of `style` for a rim of `rimRadius` and `rimWidth` (metres)
// whose well is `wellDepthMm` deep. Empty when sound, else what is wrong.
std::string BuildRimModel(ObjectModel& rim, int32_t style, double rimRadius, double rimWidth,
                          int32_t wellDepthMm);

} // namespace qv::datagen
