// Path info files: the rubber points of a path's nodes, learned per
// configuration and direction by the AI drivers and kept apart from the track
// in data\knw\<file code><configuration>[R].trs. Only a closed timing path has
// one; the world reads it when the configuration is selected (World::ReadPathInfo)
// and writes it when the points changed (World::WritePathInfo).
//
// The file: magic "KXTRST", version 246, the node count (the whole node
// array, pit lane included), then per node the three rubber points' lateral
// offset and shade as floats.
#pragma once

#include "world/drive_path.h"

#include <cstdint>
#include <string>

namespace qv {

inline constexpr char kPathInfoMagic[] = "KXTRST";
inline constexpr int32_t kPathInfoVersion = 246;

// data\knw\XX2R.trs for file code XX, configuration 2, reversed.
std::string PathInfoFileName(const char* fileCode, int32_t configuration, bool reversed);

// Lateral offsets -1, 0, 1 and shade 0 on every node.
void SetDefaultRubberPoints(DrivePath& path);

// Reads the file's rubber points into the path's nodes. A missing, older or
// newer file, one made for another node count ("Path info changed") or a
// damaged one (reported as not loaded) leaves the default points.
void ReadPathInfoFile(DrivePath& path, const char* fileName);
// Writes the path's rubber points; a failure shows the file name.
bool WritePathInfoFile(const DrivePath& path, const char* fileName);

} // namespace qv
