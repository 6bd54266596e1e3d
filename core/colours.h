// Colours of texts and interface parts, and the named colours everyone uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

// Red, green, blue and flags (bit 0: not lit, lighting leaves it as it is),
// in this order in memory and in files.
struct RgbColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
};

inline void SetRgbColour(RgbColour& colour, uint8_t red, uint8_t green, uint8_t blue) {
    colour = {red, green, blue, 0};
}

// The 24 named message colours, numbered from 1. Colours 1-8 are the caret
// colour codes 0-7.
inline constexpr std::array<RgbColour, 24> kNamedColours{{
    {0, 0, 0, 0},       {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},   {0, 0, 255, 0},
    {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}, {148, 148, 148, 0}, {250, 140, 120, 0},
    {160, 255, 160, 0}, {255, 255, 160, 0}, {160, 160, 255, 0}, {250, 160, 250, 0}, {160, 250, 250, 0},
    {255, 160, 60, 0},  {255, 210, 160, 0}, {255, 200, 80, 0},  {200, 200, 200, 0}, {32, 32, 32, 0},
    {16, 16, 16, 0},    {230, 110, 90, 0},  {100, 220, 60, 0},  {120, 150, 220, 0},
}};

inline constexpr RgbColour NamedColour(int number) {
    return kNamedColours[static_cast<size_t>(number - 1)];
}

// The named colours by their use.
inline constexpr RgbColour kColourInfo = NamedColour(19);  // informational system lines
inline constexpr RgbColour kColourError = NamedColour(10); // system warnings and failures
inline constexpr RgbColour kColourGreen = NamedColour(3);
inline constexpr RgbColour kColourYellow = NamedColour(4);
inline constexpr RgbColour kColourLightYellow = NamedColour(12);
inline constexpr RgbColour kColourOrange = NamedColour(16);
inline constexpr RgbColour kColourLightOrange = NamedColour(17);

} // namespace qv
