/*
 * Lets paths written with either slash and any ASCII letter case work on a case-sensitive file
 * system, and builds the file operations on that. ResolvePath turns a given path into the spelling
 * found on disk, and the operations here use it directly or through OpenFile before they call the
 * system. Nothing is cached, so each call looks at the disk afresh and sees files made or renamed
 * since. Whole-file reading, copying and comparing sit on top of OpenFile, and copies are written
 * with SaveWholeFile.
 */
#include "platform/files.h"

#include "platform/save_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Folds ASCII letters only, whatever the locale; the bytes of accented UTF-8 letters must match
// exactly.
char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

// Orders by folded bytes first and by raw bytes on a tie, so names differing only in case still
// have a fixed order: "Car" comes before "car" because 'C' is 0x43 and 'c' is 0x63. Bytes are
// compared unsigned, which puts UTF-8 letters after ASCII.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    const auto byFoldedByte = [](char x, char y) {
        return static_cast<unsigned char>(FoldCase(x)) < static_cast<unsigned char>(FoldCase(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), byFoldedByte)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), byFoldedByte)) return false;
    return a < b;
}

std::string Join(const std::string& folder, std::string_view name) {
    // An empty folder means the current one; adding a slash here would turn a relative path into
    // one from the root.
    if (folder.empty()) return std::string(name);
    std::string joined = folder;
    if (joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}

bool Exists(const std::string& path) {
    struct stat status;
    // lstat does not follow links, so a link whose target is gone still counts as an existing
    // name.
    return lstat(path.c_str(), &status) == 0;
}

struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};
using FolderHandle = std::unique_ptr<DIR, FolderCloser>;

// The entry of `folder` equal to `name` without regard to case.
std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view name) {
    FolderHandle handle(opendir(folder.empty() ? "." : folder.c_str()));
    if (!handle) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(handle.get())) {
        const std::string_view entryName = entry->d_name;
        // Several entries may differ only in case. Taking the smallest by bytes makes the choice
        // independent of the order in which readdir returns them.
        if (EqualIgnoringCase(entryName, name) && (!found || entryName < *found))
            found = std::string(entryName);
    }
    return found;
}

FileTime LastWriteOf(const struct stat& status) {
    return FileTimeFromUnix(status.st_mtim.tv_sec, static_cast<uint32_t>(status.st_mtim.tv_nsec));
}

// The part of `path` after its last separator.
std::string_view LastComponent(std::string_view path) {
    const auto separator = std::find_if(path.rbegin(), path.rend(), IsSeparator);
    // The reverse distance is the length up to and including the separator: 2 for "a/bc", leaving
    // "bc". Without a separator it is 0 and the whole path remains.
    return path.substr(static_cast<size_t>(path.rend() - separator));
}

} // namespace

// Walks the path one component at a time, since each folder must have its real spelling before its
// entries can be searched. With "data/CARS" on disk, "Data\Cars" first becomes "data" and then
// "data/CARS". A part that is not found keeps the spelling given, so the result can also name a
// file about to be created.
std::string ResolvePath(std::string_view path) {
    std::string resolved = !path.empty() && IsSeparator(path.front()) ? "/" : "";
    bool lookUp = true; // below a component that does not exist nothing exists either
    size_t start = 0;
    while (start < path.size()) {
        const size_t end = std::find_if(path.begin() + start, path.end(), IsSeparator) - path.begin();
        const std::string_view component = path.substr(start, end - start);
        // For the last component end is path.size(), so this steps past the end and the loop
        // stops.
        start = end + 1;
        // Doubled and trailing separators give empty components, which are dropped.
        if (component.empty()) continue;
        std::string name(component);
        // The exact spelling wins and costs one lstat; the folder is scanned only when that fails.
        // "." and ".." are passed through as they are.
        if (lookUp && component != "." && component != ".." && !Exists(Join(resolved, component))) {
            if (std::optional<std::string> onDisk = FindIgnoringCase(resolved, component)) {
                name = std::move(*onDisk);
            } else {
                lookUp = false;
            }
        }
        resolved = Join(resolved, name);
    }
    return resolved;
}

std::FILE* OpenFile(std::string_view path, const char* mode) {
    std::string systemMode;
    for (const char* c = mode; *c; ++c) {
        // The text flag is dropped, as the system makes no difference between text and binary
        // files.
        if (*c != 't') systemMode += *c;
    }
    systemMode += 'e'; // close on exec
    return std::fopen(ResolvePath(path).c_str(), systemMode.c_str());
}

bool IsFile(std::string_view path) {
    struct stat status;
    return stat(ResolvePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsFolder(std::string_view path) {
    struct stat status;
    return stat(ResolvePath(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool CreateFolders(std::string_view path) {
    const std::string resolved = ResolvePath(path);
    // The search starts at 1 to skip a leading slash. For "a/b/c" the loop makes "a" and "a/b",
    // and the call after it makes "a/b/c".
    for (size_t end = resolved.find('/', 1); end != std::string::npos; end = resolved.find('/', end + 1)) {
        mkdir(resolved.substr(0, end).c_str(), 0777);
    }
    mkdir(resolved.c_str(), 0777);
    // Errors from mkdir are ignored because a folder that already exists is one of them; what
    // counts is whether the folder is there at the end.
    return IsFolder(resolved);
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // By this special case "*.*" matches names without a dot as well, which the matching below
    // would refuse.
    if (pattern == "*.*") return true;
    // Greedy matching that returns to the last '*' on a mismatch.
    size_t n = 0, p = 0;
    // The last '*' and the name position where its match ends. Only the last one needs to be
    // remembered, since an earlier '*' taking more could not help a later one.
    size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            // The '*' takes one more character and matching resumes after it. For "a.b.dds"
            // against "*.dds" the first dot matches but 'b' does not match 'd', so the star grows
            // until it covers "a.b".
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<FolderEntry> ListFolder(std::string_view folder, std::string_view pattern) {
    std::vector<FolderEntry> entries;
    const std::string resolved = ResolvePath(folder);
    FolderHandle handle(opendir(resolved.empty() ? "." : resolved.c_str()));
    if (!handle) return entries;
    while (const dirent* entry = readdir(handle.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !MatchesPattern(name, pattern)) continue;
        struct stat status;
        // stat follows links, so a link is listed as what it points to and one without a target is
        // left out. An entry deleted since readdir is skipped here too.
        if (stat(Join(resolved, name).c_str(), &status) != 0) continue;
        FolderEntry& listed = entries.emplace_back();
        listed.name = std::string(name);
        listed.isFolder = S_ISDIR(status.st_mode);
        listed.size = listed.isFolder ? 0 : static_cast<uint64_t>(status.st_size);
        listed.lastWrite = LastWriteOf(status);
    }
    // readdir gives no useful order, so sorting makes the listing repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return LessIgnoringCase(a.name, b.name); });
    return entries;
}

bool RenameFileNoReplace(std::string_view from, std::string_view to) {
    const std::string source = ResolvePath(from);
    const std::string destination = ResolvePath(to);
    // The destination has been resolved, so a name differing only in case from an existing file
    // counts as taken. The system call below would not notice that.
    if (destination == source || Exists(destination)) return false;
    // The flag makes the check and the rename one step, so a file created after the test above is
    // not overwritten.
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors mean that the flag or the call is not supported; others are real
    // failures and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a link fails when the name is taken.
    if (link(source.c_str(), destination.c_str()) != 0) return false;
    // Until this unlink the file has both names. If it fails the result is false, though the new
    // name already exists.
    return unlink(source.c_str()) == 0;
}

std::optional<uint64_t> FileSize(std::string_view path) {
    struct stat status;
    // Folders and devices give no size, in contrast to LastWriteTime, which accepts whatever stat
    // can reach.
    if (stat(ResolvePath(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(status.st_size);
}

std::optional<FileTime> LastWriteTime(std::string_view path) {
    struct stat status;
    if (stat(ResolvePath(path).c_str(), &status) != 0) return std::nullopt;
    return LastWriteOf(status);
}

uint32_t LastWriteMinutes(std::string_view path) {
    const std::optional<FileTime> time = LastWriteTime(path);
    // Zero stands for a path whose time cannot be read.
    return time ? FileTimeMinutes(*time) : 0;
}

bool TouchFile(std::string_view path) {
    // Null times: both become the present time.
    return utimensat(AT_FDCWD, ResolvePath(path).c_str(), nullptr, 0) == 0;
}

bool DeleteFile(std::string_view path) {
    return unlink(ResolvePath(path).c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to) {
    const std::string source = ResolvePath(from);
    std::string destination = ResolvePath(to);
    // ResolvePath finds the existing file under the new name too: with "CAR.dds" on disk, renaming
    // it to "car.dds" resolves both names to "CAR.dds". The folder part is kept and the last
    // component is taken from the request as written.
    if (destination == source) {
        // The same file named in other case: give it the case asked for.
        const std::string_view wanted = LastComponent(to);
        destination =
            Join(std::string(destination.substr(0, destination.size() - LastComponent(destination).size())),
                 wanted);
        // Still equal means the name already has the case asked for, so there is nothing to rename
        // and success depends on the file being there.
        if (destination == source) return Exists(source);
    }
    return std::rename(source.c_str(), destination.c_str()) == 0;
}

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::FILE* file = OpenFile(path, "rb");
    if (!file) return false;
    std::array<uint8_t, 65536> chunk;
    bool ok = true;
    while (size_t got = std::fread(chunk.data(), 1, chunk.size(), file)) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    // fread returns 0 both at the end and on an error, so the error flag must be read before the
    // file is closed. A failed read hands back no partial data.
    ok = !std::ferror(file);
    std::fclose(file);
    if (!ok) bytes.clear();
    return ok;
}

bool CopyFile(std::string_view source, std::string_view destination) {
    std::vector<uint8_t> bytes;
    // The source is read completely before the destination is written, so an unreadable source
    // leaves the destination alone.
    return ReadWholeFile(source, bytes) && SaveWholeFile(destination, bytes.data(), bytes.size());
}

FileComparison CompareFileContents(std::string_view a, std::string_view b) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using FileHandle = std::unique_ptr<std::FILE, Closer>;
    FileHandle fileA(OpenFile(a, "rb"));
    FileHandle fileB(OpenFile(b, "rb"));
    if (!fileA || !fileB) return FileComparison::Unreadable;
    std::array<uint8_t, 16384> chunkA, chunkB;
    for (;;) {
        const size_t gotA = std::fread(chunkA.data(), 1, chunkA.size(), fileA.get());
        const size_t gotB = std::fread(chunkB.data(), 1, chunkB.size(), fileB.get());
        // The counts are compared first, so files of different length part here and memcmp looks
        // only at bytes that were read.
        if (gotA != gotB || std::memcmp(chunkA.data(), chunkB.data(), gotA) != 0)
            return FileComparison::Different;
        // A chunk that is not full ends the comparison. Two equal files of exactly 16384 bytes
        // need a second pass, which reads 0 from both and stops here.
        if (gotA < chunkA.size()) return FileComparison::Equal;
    }
}

} // namespace qv::platform
