// Skin names and files. A skin is the painted texture of a car or of a
// driver's helmet, named "<prefix>_<skin>": the car's three-letter code (or
// "HEL" for helmets) and a skin name of at most 15 characters. It lives as a
// JPG picture in data\skins or, compressed, as a DXT1 DDS file in
// data\skins_dds (scene/skin_conversion.h makes the one from the other).
//
// Skin names come from peers, replays and downloads: a prefix that is no
// catalogue code nor "HEL", or a skin that is no plain file name of at most
// 15 characters, names no file at all and counts as missing.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

inline constexpr const char* kHelmetSkinPrefix = "HEL";
inline constexpr size_t kSkinNameSize = 16;     // skin names of at most 15 characters
inline constexpr size_t kFullSkinNameSize = 20; // "<prefix>_<skin>" of at most 19

// "<prefix>_<skin>".
std::string FormatSkinName(std::string_view prefix, std::string_view skin);
// A prefix and skin that may name a file: the prefix a catalogue code or
// "HEL", the skin a plain file name of at most 15 characters.
bool IsSkinNameAllowed(std::string_view prefix, std::string_view skin);
// data\skins\<name>.jpg and data\skins_dds\<name>.dds; empty for a name that is not plain.
std::string SkinJpgPath(std::string_view name);
std::string SkinDdsPath(std::string_view name);
// A downloaded skin: data\skins_x\<name>.dds, or data\skins_y for the second
// download size; empty for a name that is not plain.
std::string DownloadedSkinPath(std::string_view name, bool secondSize);

// The JPG (unless "Local Skins DDS " is on: then only DDS skins count) or
// the DDS of the joined name exists.
bool SkinFileExists(std::string_view name);
// SkinFileExists of a prefix and skin; false, with no file looked at, for a
// name that is not allowed.
bool SkinExists(std::string_view prefix, std::string_view skin);

} // namespace qv
