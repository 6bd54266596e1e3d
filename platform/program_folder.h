// The program's own folder and the working folder.
//
// The game folder is the folder of the program's executable; a file handed
// over on the command line is named relative to the folder the user started
// from, so it is made absolute before the program moves into its own folder.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// The folder that holds the running executable; empty when it cannot be found.
std::string ProgramFolder();
// Makes ProgramFolder return `folder` (tests); empty goes back to the executable's.
void SetProgramFolderOverride(std::string folder);

// Makes `folder` the working folder; false when it cannot.
bool ChangeWorkingFolder(std::string_view folder);

// `path` made absolute against the working folder (already absolute paths
// stay as they are); empty when the working folder cannot be read.
std::string AbsolutePath(std::string_view path);

} // namespace qv::platform
