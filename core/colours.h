// Colours of texts and interface parts, and the named colours everyone uses.
#pragma once

#include <cstdint>

namespace qv {

struct RgbColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
};

inline void SetRgbColour(RgbColour& colour, uint8_t red, uint8_t green, uint8_t blue) {
    colour = {red, green, blue, 0};
}

// The named colours.
inline constexpr RgbColour kColourInfo{200, 200, 200, 0};
inline constexpr RgbColour kColourError{250, 140, 120, 0};
inline constexpr RgbColour kColourGreen{0, 255, 0, 0};
inline constexpr RgbColour kColourYellow{255, 255, 0, 0};
inline constexpr RgbColour kColourLightYellow{255, 255, 160, 0};
inline constexpr RgbColour kColourOrange{255, 160, 60, 0};
inline constexpr RgbColour kColourLightOrange{255, 210, 160, 0};

} // namespace qv
