/*
 * Decides whether a name may become part of a path and builds paths only from names that pass.
 * MakeDataPath and KeepPlainNameField both rest on IsPlainFileName, so changing its rule changes
 * both.
 */
#include "core/file_names.h"

#include "core/debug_log.h"

#include <algorithm>
#include <cstring>

namespace qv {

bool IsPlainFileName(std::string_view name, size_t maxLength) {
    const auto forbidden = [](char c) {
        // Where char is signed, bytes from 128 up would compare as below 32 and be refused.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127 || c == '/' || c == '\\';
    };
    return !name.empty() && name.size() < maxLength && name.front() != '.' &&
           name.find("..") == std::string_view::npos && std::none_of(name.begin(), name.end(), forbidden);
}

std::string MakeDataPath(std::string_view folder, std::string_view name, std::string_view extension) {
    if (!IsPlainFileName(name, std::string_view::npos)) return {};
    std::string path(folder);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
    path += extension;
    return path;
}

std::string PathForMessage(std::string_view path) {
    std::string shown(path);
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}

bool KeepPlainNameField(char* field, size_t size, const char* what) {
    // Needs size of at least 1, and must come before field is read as a string.
    field[size - 1] = '\0';
    if (field[0] == '\0' || IsPlainFileName(field, size)) return true;
    LogF("Refused %s name", what);
    std::memset(field, 0, size);
    return false;
}

} // namespace qv
