// Pictures of object models: a small z-buffered rasteriser that draws a
// model's triangles the way the node builder makes them (corners walked
// backwards, mirrored copies at -x with their own surfaces, texture
// coordinates from the mappings), textured with a skin and lit by one sun.
// Wheels of a car are drawn as tyres at given hubs with their rims. A car
// may stand on a plain floor that takes its shadow. The kit draws the cars'
// interface pictures with it; the tests draw turntable pictures to look at
// and silhouettes to compare with the render probe's.
#pragma once

#include "core/colours.h"
#include "gfx/object_model.h"
#include "platform/image.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv::datagen {

struct TurntableWheel {
    std::array<float, 3> hub; // metres, car axes
    float radius = 0;
    float width = 0;
    // The rim's spokes (x along the axle, outwards; mirrored on the left),
    // scaled by `rimScale`; none when null.
    const ObjectModel* rim = nullptr;
    float rimScale = 1;
};

struct TurntableView {
    float heading = 0;   // radians; 0 looks at the car's right side
    float elevation = 0; // radians above the horizon
    float distance = 8;  // metres from the look-at point
    std::array<float, 3> lookAt{};
    float fieldOfView = 0.55f; // radians across the rectangle's height
    // Across the picture everything is drawn this much narrower than true
    // (about the rectangle's middle): a picture shown stretched.
    float widthScale = 1;
};

struct TurntableScene {
    const ObjectModel* model = nullptr;
    int32_t lod = 0;
    const platform::Image* skin = nullptr; // for textures named after the car
    std::vector<TurntableWheel> wheels;
    float steeringTilt = 0; // stands the steering wheel sub-model up
    bool subModels = true;
    // A plain floor at `floorHeight` (car axes) in `floorColour`, with the
    // model's and the wheels' shadow on it.
    bool floor = false;
    float floorHeight = 0;
    RgbColour floorColour{200, 200, 200, 0};
};

// An RGBA picture.
struct TurntablePicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
    std::vector<float> depth;
    std::vector<uint8_t> covered; // 1 where the model or its wheels were drawn

    // A light grey gradient behind, or one plain colour.
    TurntablePicture(int32_t w, int32_t h);
    TurntablePicture(int32_t w, int32_t h, RgbColour plain);
    // Pixels the model (not the background) covers.
    int32_t CoveredPixels() const;
};

// Draws the scene into the picture's rectangle (x, y, w, h).
void DrawTurntable(TurntablePicture& picture, const TurntableScene& scene, const TurntableView& view,
                   int32_t x, int32_t y, int32_t w, int32_t h);

} // namespace qv::datagen
