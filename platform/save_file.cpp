/*
 * Open creates the temporary file, the caller writes through Stream, and Finish renames it over
 * the target or removes it. A non-null file marks a save in progress; Abandon and the destructor
 * act only on that. WriteWholeFile runs the whole sequence in one call.
 */
#include "platform/save_file.h"

#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

// Keeps temporary names well within the file system's name length.
constexpr size_t kMaxBaseNameInTemporary = 100;

// Saves may run on worker threads (downloads) too.
std::atomic<uint32_t> g_saveCounter{0};

// Opens a new, uniquely named file beside `target`; returns its descriptor or -1.
int CreateTemporary(const std::string& target, mode_t permissions, std::string& temporary) {
    // For "/home/u/game.cfg" the name becomes "/home/u/.game.cfg.save-412-0", with process id 412
    // and counter 0. Without a slash the folder is empty and the file lands in the working folder.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = target.substr(folder.size(), kMaxBaseNameInTemporary);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary =
            folder + "." + base + ".save-" + std::to_string(getpid()) + "-" + std::to_string(g_saveCounter++);
        // O_EXCL refuses a name that is already taken, such as a leftover of an earlier process
        // with the same id, and the next counter value is tried. Other errors would hit any name,
        // so they end the loop.
        const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

// A rename changes the folder, not the file, so the folder needs its own fsync to keep the new
// name after a crash. Failure is ignored because the new file is already in place.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

} // namespace

SaveFile::~SaveFile() {
    Abandon();
}

bool SaveFile::Open(std::string_view path, const char* mode, bool ownerOnly) {
    Abandon();
    const std::string_view modeText = mode;
    // The temporary file starts empty, so modes that read or append to old content are refused.
    if (modeText.empty() || modeText.front() != 'w') return false;
    const bool update = modeText.find('+') != std::string_view::npos;

    target = ResolvePath(path);
    if (target.empty()) return false;
    struct stat existing;
    const bool replacing = stat(target.c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode)) return false;
    // A read-only file is not replaced, though a rename could: not even by root,
    // for whom access() allows every write.
    if (replacing && ((existing.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)) return false;

    const mode_t permissions = ownerOnly ? 0600 : 0666; // the latter narrowed by the umask
    const int descriptor = CreateTemporary(target, permissions, temporary);
    if (descriptor < 0) return false;
    if (ownerOnly) {
        // fchmod ignores the umask, which open does not: a 0664 file saved under umask 022 would
        // otherwise come back as 0644.
        fchmod(descriptor, 0600);
    } else if (replacing) {
        fchmod(descriptor, existing.st_mode & 07777);
    }
    file = fdopen(descriptor, update ? "w+" : "w");
    if (!file) {
        // Abandon does nothing while file is null, so the descriptor and the name are cleaned up
        // here.
        close(descriptor);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool SaveFile::Finish(bool syncToDisk) {
    if (!file) return false;
    // fflush must come before fsync, which sees only what has left the stdio buffer. ferror
    // catches earlier writes that failed without the caller noticing.
    bool written = std::fflush(file) == 0 && !std::ferror(file) && (!syncToDisk || fsync(fileno(file)) == 0);
    // fclose stands on the left so that it runs even when written is already false.
    written = std::fclose(file) == 0 && written;
    file = nullptr;
    if (written && std::rename(temporary.c_str(), target.c_str()) == 0) {
        if (syncToDisk) SyncFolderOf(target);
        return true;
    }
    unlink(temporary.c_str());
    return false;
}

void SaveFile::Abandon() {
    if (!file) return;
    std::fclose(file);
    file = nullptr;
    unlink(temporary.c_str());
}

namespace {

bool WriteWholeFile(std::string_view path, const void* data, size_t size, bool syncToDisk) {
    SaveFile save;
    if (!save.Open(path, "wb")) return false;
    // An early return leaves the removal of the temporary file to the destructor. With size 0
    // nothing is written and the target becomes an empty file.
    if (size > 0 && std::fwrite(data, 1, size, save.Stream()) != size) return false;
    return syncToDisk ? save.Commit() : save.CommitUnsynced();
}

} // namespace

bool SaveWholeFile(std::string_view path, const void* data, size_t size) {
    return WriteWholeFile(path, data, size, true);
}

bool PublishWholeFile(std::string_view path, const void* data, size_t size) {
    return WriteWholeFile(path, data, size, false);
}

} // namespace qv::platform
