/*
 * Gives each test its own directory under the system's temporary path, with helpers to write, read
 * and list files there. The constructor creates it and the destructor deletes it with its
 * contents.
 */
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace qv::test {

namespace {
std::atomic<int> g_folderCounter{0};
} // namespace

TempFolder::TempFolder() {
    // Process id and counter keep parallel runs and several folders in one test apart: process
    // 1234's second folder ends in "1234-1".
    const std::string name =
        "quivra-test-" + std::to_string(getpid()) + "-" + std::to_string(g_folderCounter++);
    root = std::filesystem::temp_directory_path() / name;
    // Process ids get reused, so a crashed run may have left a folder of this name.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(root, ignored);
}

void TempFolder::Write(std::string_view relative, std::string_view content) const {
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the content is written out
    // before Write returns.
    std::ofstream(path, std::ios::binary) << content;
}

std::string TempFolder::Read(std::string_view relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string TempFolder::Names(std::string_view relative) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root / relative)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no set order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

} // namespace qv::test
