// The number-plate slots the cars' plates are drawn from: 32, four to a plate
// texture, each holding an 8-byte plate text and a use count; cars whose
// plates read alike share a slot. The slots come and go with the graphics
// device: without one there are none and a car keeps slot -1. The plate
// textures themselves are made with the car drawing.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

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

} // namespace qv
