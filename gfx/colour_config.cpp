/*
 * Converts colour configurations to and from a fixed binary record, and stores that record in a
 * data file with magic and version. Read and Write work on an already open stream in the same
 * field order; the load and save functions open or create the file around them.
 */
#include "gfx/colour_config.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "gfx/colour_record.h"

#include <algorithm>
#include <cstring>

namespace qv {

bool ColourConfig::Read(DataFile& stream) {
    // Decoded aside, because stream failure is only checked after the last colour.
    ColourConfig c;
    ReadDataBytes(stream, c.name.data(), c.name.size());
    // Forces a terminator, so at most 15 characters of a stored name survive.
    c.name.back() = 0;
    for (auto* set : {&c.first, &c.second}) {
        for (RgbColour& colour : *set) {
            colour = ReadColourRecord(stream);
            // A stored 0 becomes 10 and 255 becomes 160.
            for (uint8_t* channel : {&colour.red, &colour.green, &colour.blue})
                *channel = std::clamp(*channel, kLowestColourChannel, kHighestColourChannel);
        }
    }
    if (DataFileFailed(stream)) return false;
    *this = c;
    return true;
}

void ColourConfig::Write(DataFile& stream) const {
    WriteDataBytes(stream, name.data(), name.size());
    for (const auto* set : {&first, &second})
        for (const RgbColour& colour : *set) WriteColourRecord(stream, colour);
}

bool LoadColourConfig(ColourConfig& config, const char* path, Screen* screen) {
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, screen, path, kColourFileMagic, version, kColourFileVersion)) return false;
    if (config.Read(stream)) return true;
    ReportLoadFailed(path);
    return false;
}

bool SaveColourConfig(const ColourConfig& config, const char* path, Screen* screen) {
    DataFile stream;
    if (!CreateDataFile(stream, screen, path, kColourFileMagic, kColourFileVersion)) return false;
    config.Write(stream);
    return CloseDataFile(stream);
}

bool ColourConfigsDiffer(const ColourConfig& a, const ColourConfig& b) {
    // Colour flags and bytes behind the name's terminator count too.
    return std::memcmp(&a, &b, sizeof(ColourConfig)) != 0;
}

} // namespace qv
