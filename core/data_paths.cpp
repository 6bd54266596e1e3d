/*
 * Builds the paths and search patterns for multiplayer replays and layouts from two folder names
 * held for the whole program. The setters replace a name only after it passes the plain-name
 * check, and the path functions read the current name at each call, so a folder must be set before
 * the paths that should use it are built.
 */
#include "core/data_paths.h"

#include "core/file_names.h"
#include "platform/files.h"

#include <cstdio>

namespace qv {

namespace {

std::string g_mprFolder = kDefaultMprFolder;
std::string g_layoutFolder = kDefaultLayoutFolder;

std::string DataFolder(std::string_view folder) {
    return std::string("data\\") + std::string(folder);
}

bool SetFolder(std::string& target, std::string_view folder) {
    if (!IsPlainFileName(folder, kDataFolderNameSize)) return false;
    target = folder;
    return true;
}

} // namespace

bool SetMprFolder(std::string_view folder) {
    return SetFolder(g_mprFolder, folder);
}
bool SetLayoutFolder(std::string_view folder) {
    return SetFolder(g_layoutFolder, folder);
}

void ResetDataFolders() {
    g_mprFolder = kDefaultMprFolder;
    g_layoutFolder = kDefaultLayoutFolder;
}

std::string MprPath(std::string_view name) {
    return MakeDataPath(DataFolder(g_mprFolder), name, ".mpr");
}

// Refers to the live string: a later SetMprFolder or ResetDataFolders shows through it, so copy it
// to keep a value.
const std::string& MprFolder() {
    return g_mprFolder;
}

std::string MprSearchPattern() {
    return DataFolder(g_mprFolder) + "\\*.mpr";
}

std::string LayoutPath(std::string_view name) {
    return MakeDataPath(DataFolder(g_layoutFolder), name, ".lyt");
}

std::string LayoutSearchPattern(std::string_view trackCode) {
    return MakeDataPath(DataFolder(g_layoutFolder), std::string(trackCode) + "_*", ".lyt");
}

bool EnsureDataFolder(std::string_view name) {
    const std::string folder = DataFolder(name);
    const std::string testFile = folder + "\\file.fl";
    // Creating a file is the test, since that needs a folder that exists and accepts files. If it
    // fails, the result of CreateFolders decides.
    if (std::FILE* file = platform::OpenFile(testFile, "w")) {
        std::fclose(file);
        platform::DeleteFile(testFile);
        return true;
    }
    return platform::CreateFolders(folder);
}

} // namespace qv
