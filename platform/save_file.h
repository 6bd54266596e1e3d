// Saving a file so that a failed save never loses the old one.
//
// The bytes go to a temporary file beside the target (same folder, so the
// final rename never crosses a file system). Commit flushes it to the disk and
// renames it over the target in one step; when any write, the flush or the
// rename fails, the temporary file is removed and the old file stays as it was.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace qv::platform {

class SaveFile {
public:
    SaveFile() = default;
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;
    ~SaveFile(); // an unfinished save is abandoned

    // Starts saving `path` (resolved as by ResolvePath). `mode` is "wb", "wt",
    // "w" or one of them with '+'. A file that replaces an existing one keeps its
    // permissions; a new one gets the usual ones, or owner-only access when
    // `ownerOnly` is set (files that hold passwords), which also applies to a
    // replaced file. False when the temporary file cannot be created, or the
    // target is a folder or a file that may not be written (read-only).
    bool Open(std::string_view path, const char* mode = "wb", bool ownerOnly = false);
    bool IsOpen() const { return file != nullptr; }
    // The temporary file to write to; null when not open.
    std::FILE* Stream() const { return file; }
    // The file that Commit replaces.
    const std::string& TargetPath() const { return target; }

    // Flushes, syncs and renames the temporary file over the target. False when
    // the save was not open or anything failed; the old file then stays.
    bool Commit() { return Finish(true); }
    // As Commit, without waiting for the disk: readers still see the old file
    // or the new one whole, but a crash of the machine may lose either.
    bool CommitUnsynced() { return Finish(false); }
    // Closes and removes the temporary file; the old file stays.
    void Abandon();

private:
    bool Finish(bool syncToDisk);

    std::FILE* file = nullptr;
    std::string target;
    std::string temporary;
};

// Saves `size` bytes as the whole content of `path`.
bool SaveWholeFile(std::string_view path, const void* data, size_t size);
// The same, unsynced (CommitUnsynced): for a file that other programs read
// while this one runs and rewrites it often, never for the user's data.
bool PublishWholeFile(std::string_view path, const void* data, size_t size);

} // namespace qv::platform
