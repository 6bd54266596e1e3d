// A colour as world and model files store it: four bytes, red, green, blue
// and flags. A short stream fails the stream; the caller checks it.
#pragma once

#include "core/colours.h"
#include "core/data_file.h"

#include <cstdint>

namespace qv {

inline RgbColour ReadColourRecord(DataFile& stream) {
    RgbColour colour;
    colour.red = static_cast<uint8_t>(ReadDataU8(stream));
    colour.green = static_cast<uint8_t>(ReadDataU8(stream));
    colour.blue = static_cast<uint8_t>(ReadDataU8(stream));
    colour.flags = static_cast<uint8_t>(ReadDataU8(stream));
    return colour;
}

inline void WriteColourRecord(DataFile& stream, const RgbColour& colour) {
    for (uint8_t byte : {colour.red, colour.green, colour.blue, colour.flags}) WriteDataU8(stream, byte);
}

} // namespace qv
