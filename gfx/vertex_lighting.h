// Vertex colours lit on the CPU from a 16.16 normal and the current light
// environment (models, wheels, tyres, world objects).
//
// All arithmetic is integer 16.16 with 64-bit products; channels saturate at
// 255. The environment is a record the camera and the scene fill before
// drawing; this unit only reads it. Main thread only.
#pragma once

#include "core/colours.h"
#include "gfx/colour_packing.h"

#include <cstdint>

namespace qv {

struct FixedNormal {
    int32_t x = 0, y = 0, z = 0; // 16.16

    friend bool operator==(const FixedNormal&, const FixedNormal&) = default;
};

struct LightEnvironment {
    FixedNormal upView;          // up in view space
    FixedNormal sunView;         // towards the sun, view space
    FixedNormal sunWorld;        // towards the sun, world space
    FixedNormal highlight;       // highlight direction
    FixedNormal secondHighlight; // second highlight direction
    int32_t sunColour[3] = {};
    int32_t secondHighlightColour[3] = {};
    uint8_t ambientBase[3] = {};
    int32_t ambientScale[3] = {};
    bool modulate2x = false; // lit colours are halved for a doubling stage

    friend bool operator==(const LightEnvironment&, const LightEnvironment&) = default;
};
extern LightEnvironment g_lightEnvironment;

uint32_t LightColourByNormal(const FixedNormal& normal, const RgbColour& colour);
uint32_t LightColourByWorldUp(const FixedNormal& normal, const RgbColour& colour);
uint32_t LightModelVertex(const FixedNormal& normal, const RgbColour& colour, int32_t extraShift);
uint32_t LightWheelVertex(const FixedNormal& normal, const RgbColour& colour);
uint32_t LightTyreHighlight(const FixedNormal& normal);

} // namespace qv
