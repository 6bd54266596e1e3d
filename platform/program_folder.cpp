/*
 * Finds the program's folder through the /proc/self/exe link and wraps the working-folder calls of
 * std::filesystem, reporting their errors as false or an empty string.
 */
#include "platform/program_folder.h"

#include <filesystem>
#include <system_error>

namespace qv::platform {

namespace {
// Not guarded by a lock, so it must not be set while another thread calls ProgramFolder.
std::string g_programFolderOverride;
} // namespace

std::string ProgramFolder() {
    if (!g_programFolderOverride.empty()) return g_programFolderOverride;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path()) return {};
    return executable.parent_path().string();
}

void SetProgramFolderOverride(std::string folder) {
    g_programFolderOverride = std::move(folder);
}

bool ChangeWorkingFolder(std::string_view folder) {
    std::error_code error;
    std::filesystem::current_path(std::filesystem::path(folder), error);
    return !error;
}

std::string AbsolutePath(std::string_view path) {
    std::error_code error;
    // The file need not exist: with /home/u as working folder, "a/b" gives "/home/u/a/b".
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    return error ? std::string() : absolute.string();
}

} // namespace qv::platform
