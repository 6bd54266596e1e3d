// Paints skins for generated models. A skin texel belongs to whichever of the
// model's skin mappings lands on it; going back through that mapping gives the
// point of the car it colours (y and z on a side, x and y on the top), and the
// livery says what colour the car is there. So the picture always fits the
// model's texture coordinates, whatever the layout.
#pragma once

#include "gfx/object_model.h"
#include "platform/image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace qv::datagen {

struct Colour {
    float r = 0, g = 0, b = 0;
};
Colour Mix(Colour a, Colour b, float t);
inline Colour Rgb(int r, int g, int b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f};
}

// Where on the car a texel lies.
struct SkinPoint {
    enum class View { Right, Left, Top } view;
    double a = 0; // y along the car (sides and top)
    double b = 0; // z above the ground on a side; x across on the top
};

using Livery = std::function<Colour(const SkinPoint&)>;

// Paints a `size` x `size` skin for the model's skin mappings (those of the
// surfaces whose texture is named after the car). `groundZ` is the model's
// ground (so side heights reach the livery above the ground). Texels outside
// every mapping take the livery's colour at the middle of the right side.
// Each texel is the average of 2 x 2 samples. False when a skin mapping cannot
// be painted (a projection other than a side or the top, a turned texture, or
// one that does not spread over its rectangle); the trig tables must be built.
bool PaintSkin(const ObjectModel& model, int32_t size, double groundZ, const Livery& livery,
               platform::Image& image);

// Text in a plain block face, for numbers and names on liveries: true when the
// point (x, y) in units of the character height (y up, the text's left edge at
// x = 0, baseline at y = 0) falls on a letter stroke.
bool TextCovers(std::string_view text, double x, double y);
// The width of the text in character heights.
double TextWidth(std::string_view text);

} // namespace qv::datagen
