// Where multiplayer replays and layouts are kept under data\. The command
// line can move them into other folders (mprdir, lytdir); the paths are
// always built from a plain folder name and a plain file name.
#pragma once

#include <string>
#include <string_view>

namespace qv {

inline constexpr const char* kDefaultMprFolder = "mpr";
inline constexpr const char* kDefaultLayoutFolder = "layout";
inline constexpr size_t kDataFolderNameSize = 16; // folder names of at most 15 characters

// Sets the folder (a plain name, see core/file_names.h); false, with the
// folder unchanged, for any other name.
bool SetMprFolder(std::string_view folder);
bool SetLayoutFolder(std::string_view folder);
// Back to "mpr" and "layout".
void ResetDataFolders();

// data\<folder>\<name>.mpr, and the pattern of every multiplayer replay.
// Empty for a name that is not plain.
std::string MprPath(std::string_view name);
std::string MprSearchPattern();
// The multiplayer replay folder's name under data\.
const std::string& MprFolder();
// data\<folder>\<name>.lyt, and the pattern of the layouts of a track
// (data\<folder>\<track>_*.lyt).
std::string LayoutPath(std::string_view name);
std::string LayoutSearchPattern(std::string_view trackCode);

// Makes sure data\<name> exists and takes files: true when a test file can be
// made in it, or it could be created.
bool EnsureDataFolder(std::string_view name);

} // namespace qv
