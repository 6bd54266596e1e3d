// Colours packed for the device (32-bit ARGB words: alpha in bits 24-31,
// red 16-23, green 8-15, blue 0-7) and 16-bit pixels for software images.
#pragma once

#include "core/colours.h"

#include <cstdint>

namespace qv {

inline uint32_t PackColour(uint32_t red, uint32_t green, uint32_t blue) {
    return 0xFF000000u | red << 16 | green << 8 | blue;
}
inline uint32_t PackColour(const RgbColour& colour) {
    return PackColour(colour.red, colour.green, colour.blue);
}
inline uint32_t PackRgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}
inline uint32_t Pack565(uint32_t red, uint32_t green, uint32_t blue) {
    return (red >> 3) << 11 | (green & 0xFC) << 3 | blue >> 3;
}
inline uint32_t Pack555(uint32_t red, uint32_t green, uint32_t blue) {
    return (red >> 3) << 10 | (green & 0xF8) << 2 | blue >> 3;
}
// The channels of a pixel; returns the extra value software images keep in
// the low green bits (512 - bits 6-14 when the flag bit is set, else 0).
inline int32_t Unpack565(uint32_t pixel, uint8_t& red, uint8_t& green, uint8_t& blue) {
    red = static_cast<uint8_t>((pixel >> 8) & 0xF8);
    green = static_cast<uint8_t>((pixel >> 3) & 0xF8);
    blue = static_cast<uint8_t>((pixel & 0x1F) << 3);
    return (pixel & 0x20) ? 512 - static_cast<int32_t>((pixel >> 6) & 0x1FF) : 0;
}
inline int32_t Unpack555(uint32_t pixel, uint8_t& red, uint8_t& green, uint8_t& blue) {
    red = static_cast<uint8_t>((pixel >> 7) & 0xF8);
    green = static_cast<uint8_t>((pixel >> 2) & 0xF8);
    blue = static_cast<uint8_t>((pixel & 0x1F) << 3);
    return (pixel & 0x8000) ? 512 - static_cast<int32_t>((pixel >> 6) & 0x1FF) : 0;
}

// The replaceable packers: colours (PackColour in every mode) and screen
// pixels (chosen by the display set-up).
using ColourPacker = uint32_t (*)(uint32_t red, uint32_t green, uint32_t blue);
extern ColourPacker g_packColour;
extern ColourPacker g_packScreenPixel;

} // namespace qv
