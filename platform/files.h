// Files and folders.
//
// The engine names paths as the system always has: relative to the game folder
// (or absolute), with '\\' or '/' between components ("data\\wld\\HA.wld").
// Every function here maps '\\' to '/' and looks each component up without
// regard to case, so "data\\wld\\ha.wld" finds "Data/WLD/HA.wld". This holds
// for writing too: an existing file is reused whatever the case it was named
// with, and only components that do not exist yet take the case given. Case is
// folded for ASCII letters only; other bytes must match exactly.
#pragma once

#include "platform/time_of_day.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// The path on disk for `path`: separators mapped, existing components in the
// case they have on disk. Where several entries differ only in case and none
// matches exactly, the first in byte order is taken.
std::string ResolvePath(std::string_view path);

// std::fopen of the resolved path. `mode` as for fopen; "t" is accepted and
// means nothing here. The stream is not inherited by started programs.
std::FILE* OpenFile(std::string_view path, const char* mode);

bool IsFile(std::string_view path); // a regular file (symbolic links followed)
bool IsFolder(std::string_view path);
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool CreateFolders(std::string_view path);

struct FolderEntry {
    std::string name;
    bool isFolder = false;
    uint64_t size = 0; // files only
    FileTime lastWrite = 0;
};

// The entries of `folder` whose names match `pattern`, sorted by name without
// regard to case. "." and ".." are never listed.
std::vector<FolderEntry> ListFolder(std::string_view folder, std::string_view pattern = "*");
// '*' matches any run of characters, '?' any one character, letters match
// without regard to case; "*.*" matches every name, with or without a dot.
bool MatchesPattern(std::string_view name, std::string_view pattern);

std::optional<uint64_t> FileSize(std::string_view path); // regular files only
std::optional<FileTime> LastWriteTime(std::string_view path);
// Minutes since 1601-01-01 of the last write; 0 when there is no such file or folder.
uint32_t LastWriteMinutes(std::string_view path);

// Sets the last-write time of an existing file to now, its contents untouched.
bool TouchFile(std::string_view path);

bool DeleteFile(std::string_view path);
// Renames `from` to `to`, replacing a file that `to` names. Renaming to the same
// name in other case changes the case on disk.
bool RenameFile(std::string_view from, std::string_view to);

// Renames `from` to `to` only while nothing is named `to` (case ignored): a
// file that appears meanwhile is never replaced. False when `to` exists or
// the rename failed.
bool RenameFileNoReplace(std::string_view from, std::string_view to);

// Reads the whole file; false (and `bytes` empty) when it cannot be read.
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& bytes);
// Copies through a save (see save_file.h), so a failed copy keeps the old destination.
bool CopyFile(std::string_view source, std::string_view destination);

enum class FileComparison { Unreadable, Equal, Different };
// Byte for byte; a file that is a prefix of the other is different.
FileComparison CompareFileContents(std::string_view a, std::string_view b);

} // namespace qv::platform
