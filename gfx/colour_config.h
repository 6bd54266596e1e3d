// A car's colour configuration: a name and two sets of four colours that the
// scene applies to the car's materials. Car definitions list the ones a car
// comes with; players save their own as colour files (magic "QVRCFG",
// version 251: the 48-byte record after the header). Player records, grids
// and replays carry one.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

struct DataFile;
struct Screen;

inline constexpr const char* kColourFileMagic = "QVRCFG";
inline constexpr int32_t kColourFileVersion = 251;
inline constexpr size_t kColourConfigNameSize = 16;
// Colour channels read from outside are kept within these.
inline constexpr uint8_t kLowestColourChannel = 10;
inline constexpr uint8_t kHighestColourChannel = 160;

struct ColourConfig {
    std::array<char, kColourConfigNameSize> name{};
    std::array<RgbColour, 4> first{};
    std::array<RgbColour, 4> second{};

    // 48 bytes: the name, the first set, the second set. Reading limits every
    // red, green and blue channel to 10..160 (flags as stored); a stream that
    // runs out leaves the record unchanged and gives false.
    bool Read(DataFile& stream);
    void Write(DataFile& stream) const;
};

static_assert(sizeof(ColourConfig) == 48);

// Colour files; false when the file cannot be opened, read or created (the
// data-file layer shows why). A failed load leaves the record unchanged.
bool LoadColourConfig(ColourConfig& config, const char* path, Screen* screen);
bool SaveColourConfig(const ColourConfig& config, const char* path, Screen* screen);
// True when any of the 48 bytes differ.
bool ColourConfigsDiffer(const ColourConfig& a, const ColourConfig& b);

} // namespace qv
