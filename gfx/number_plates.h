// The number-plate slots the cars' plates are drawn from: 32, four to a plate
// texture, each holding an 8-byte plate text and a use count; cars whose
// plates read alike share a slot. The slots come and go with the graphics
// device: without one there are none and a car keeps slot -1.
//
// Plate texture t ("PLATE~<t>", 64 x 64 once made) holds slots 4t to 4t + 3,
// slot 4t + k in the strip at v = 48 - 16 k: black text on white, drawn with
// the game font into a 512 x 512 image and reduced. Its alpha-test form
// ("PLATE~<t>ATEST") is white with the dark text opaque. A texture is blank
// (white, and see-through in the alpha-test form) until its plates are rendered.
//
// Main thread only.
#pragma once

#include "gfx/software_raster.h"

#include <array>
#include <cstdint>

namespace qv {

struct Font;
struct Material;

inline constexpr int32_t kNumberPlateSlots = 32;
inline constexpr int32_t kPlatesPerTexture = 4;

struct NumberPlateSlot {
    uint32_t useCount = 0;
    std::array<char, 8> text{}; // not always terminated
};

// The slot for the 8 bytes of `text`: one holding the same bytes, else the
// first unused one; with none free "Could not get number plate" and slot 0.
// -1 without a graphics device.
int32_t AcquireNumberPlate(const char* text);
// One use fewer; -1 and slots past the table are ignored.
void ReleaseNumberPlate(int32_t slot);
const NumberPlateSlot& NumberPlate(int32_t slot);
// The 512 x 512 picture of plate texture `texture`'s four texts (5-6-5
// pixels, plate k in rows 128 (3 - k) to 128 (3 - k) + 126).
RasterImage DrawPlateImage(Font& font, int32_t texture);
// Draws the texts of the plate textures whose slots took new texts (before a frame).
void RenderNumberPlates();
// The material of plate texture `texture` (0-7), or its alpha-test form; null before it exists.
Material* PlateMaterial(int32_t texture, bool alphaTest);
// The slots and textures are gone with the device's textures.
void ForgetNumberPlates();

} // namespace qv
