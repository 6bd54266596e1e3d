// Converting the JPG skins of data\skins into the DXT1 DDS skins of
// data\skins_dds, which the cars load when "Local Skins DDS " is on.
//
// A JPG is up to date when data\skins_dds holds a DDS of the same name
// (case ignored) written no earlier than the JPG; every other JPG is
// converted, one per call, so that a screen can go on drawing between them
// (the intro converts one a frame; the race runner all at once). A JPG that
// cannot be read or decoded is skipped, counted as not converted, and the
// next one follows. Each DDS is saved through a temporary file.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

// Lists both folders and finds the JPGs that are not up to date; with
// `announce` the first one's name becomes an info line. The number to
// convert (0: nothing to do).
int32_t BeginSkinConversion(bool announce);
// Converts the next one and moves on (announcing it); false once none remain.
bool ConvertNextSkin(bool announce);
// data\skins\<name>.jpg to data\skins_dds\<name>.dds; false, with an error
// line, when the picture cannot be read or the file saved.
bool ConvertSkin(std::string_view name);
// The name of the skin ConvertNextSkin converts next, "" when none is left.
const char* NextSkinToConvert();
// The skins converted since the last BeginSkinConversion.
int32_t ConvertedSkinCount();

} // namespace qv
