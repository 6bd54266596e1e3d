/*
 * Encodes and decodes the binary list of staged files, and carries out the replacement in a
 * separate process once the program has let go of its instance lock. RunRestarter drives that
 * half: it takes the lock, decodes the list, has ApplyStagedFiles verify everything before the
 * first rename, then releases the lock and starts the program. Names of files, staging folder and
 * log are relative, so the working folder must be the program's folder before any of them is used.
 * Steps that can refuse report a reason as text, and an empty text means success.
 */
#include "links/updater/restart_list.h"

#include "links/updater/update_manifest.h"
#include "links/updater/update_settings.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <thread>

namespace qv {

namespace {

namespace fs = std::filesystem;

// The two fields together fill one record: 40 + 8 = 48, which is kRestarterRecordSize. Changing
// one means changing all three, and lists already written would no longer decode.
constexpr size_t kRestartNameField = 40;
constexpr size_t kRestarterNameField = 8;
// More files than any update brings: a larger count is a damaged list.
constexpr uint32_t kRestartListLimit = 4096;
// Appended to the full name, so the old file stays in its own folder and setting it aside is a
// plain rename.
constexpr const char* kKeptOldSuffix = ".qvr-old";
constexpr const char* kRestartedProgram = "quivra";
constexpr uint32_t kRestarterLockPollMs = 100;

// A zero-terminated text filling at most field - 1 bytes of the field.
bool ReadField(const uint8_t* field, size_t size, std::string& text) {
    // The search stops at the field's end, so a field without a zero byte is refused instead of
    // being read into the next one. A 40-byte field therefore yields at most 39 characters.
    const auto* begin = reinterpret_cast<const char*>(field);
    const size_t length = std::string_view(begin, size).find('\0');
    if (length == std::string_view::npos) return false;
    text.assign(begin, length);
    return true;
}

void PutField(uint8_t* field, size_t size, const std::string& text) {
    // copy writes no terminator; the zero after the text comes from the buffer, which the caller
    // must have zeroed.
    text.copy(reinterpret_cast<char*>(field), size - 1);
}

class UpdateLog {
public:
    // Opens a relative path, so construct it only after the working folder is set. Appending keeps
    // the lines of earlier runs.
    UpdateLog() : file(kUpdateLog, std::ios::app) {}
    void Line(const std::string& text) { file << "restarter : " << text << '\n' << std::flush; }

private:
    std::ofstream file;
};

// Every listed file is in the signed manifest and staged with its size and SHA-256.
std::string CheckStagedFiles(std::span<const RestartEntry> entries, const std::array<uint8_t, 32>& key) {
    std::vector<uint8_t> manifest;
    std::vector<uint8_t> signature;
    if (!platform::ReadWholeFile(StagedUpdatePath("manifest"), manifest) ||
        !platform::ReadWholeFile(StagedUpdatePath("manifest.sig"), signature))
        return "the signed manifest is missing";
    // The manifest is judged before any entry, because the sizes and hashes compared below are
    // worth only as much as its signature.
    const ManifestCheck check = ReadSignedManifest(manifest, signature, key);
    if (!check.refusal.empty()) return "manifest refused, " + check.refusal;
    for (const RestartEntry& entry : entries) {
        const ManifestEntry* listed = check.manifest.Find(entry.name);
        if (listed == nullptr) return entry.name + " is not in the signed manifest";
        std::vector<uint8_t> bytes;
        if (!platform::ReadWholeFile(StagedUpdatePath(entry.name), bytes))
            return entry.name + " is not staged";
        if (!MatchesManifestEntry(bytes, *listed)) return entry.name + " does not match the signed manifest";
    }
    return {};
}

// The undo record of one file: whether an old one was set aside, and the permissions its successor
// must get.
struct MovedFile {
    std::string name;
    bool keptOld = false;
    fs::perms oldPermissions = fs::perms::none;
};

// Undoes the moves in reverse order. The new file goes back to staging first, which frees the name
// for the old one. The entry whose own move failed may have nothing at its name, hence the exists
// test.
void PutBack(std::vector<MovedFile>& moved) {
    std::error_code error;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        if (fs::exists(it->name, error)) fs::rename(it->name, StagedUpdatePath(it->name), error);
        if (it->keptOld) fs::rename(it->name + kKeptOldSuffix, it->name, error);
    }
    moved.clear();
}

// Moves one staged file into place, its old file kept aside; a replaced file
// keeps its permissions (the program stays executable).
bool MoveIntoPlace(const RestartEntry& entry, std::vector<MovedFile>& moved) {
    std::error_code error;
    MovedFile file{entry.name};
    // symlink_status does not follow links, so a symbolic link at the name counts as not regular
    // and is refused, like a folder.
    const fs::file_status old = fs::symlink_status(entry.name, error);
    if (fs::exists(old)) {
        if (!fs::is_regular_file(old)) return false;
        file.oldPermissions = old.permissions();
        fs::rename(entry.name, entry.name + kKeptOldSuffix, error);
        if (error) return false;
        file.keptOld = true;
    }
    // Recorded before the staged file is moved: if that rename fails, PutBack still knows to
    // restore the old file.
    moved.push_back(file);
    const fs::path parent = fs::path(entry.name).parent_path();
    // The error is not tested here; if the folder is missing, the rename below fails and
    // overwrites it.
    if (!parent.empty()) fs::create_directories(parent, error);
    fs::rename(StagedUpdatePath(entry.name), entry.name, error);
    if (error) return false;
    if (file.keptOld) fs::permissions(entry.name, file.oldPermissions, error);
    // Without an old file, error is still the cleared one from the successful rename, so this
    // returns true.
    return !error;
}

// Tries at least once, even with a wait of 0, then every 100 ms. With waitMs 250 the tries come at
// 0, 100, 200 and 300, and the last one gives up. On success the lock stays with the caller.
bool WaitForProgramToEnd(platform::InstanceServer& lock, uint32_t waitMs) {
    for (uint32_t waited = 0;; waited += kRestarterLockPollMs) {
        const platform::InstanceStart start = lock.Start();
        if (start == platform::InstanceStart::Listening) return true;
        if (start == platform::InstanceStart::Failed || waited >= waitMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRestarterLockPollMs));
    }
}

std::string RestarterPath() {
    return platform::ProgramFolder() + "/" + kRestarterProgram;
}

} // namespace

std::string StagedUpdatePath(std::string_view name) {
    return std::string(kUpdateFolder) + "/" + std::string(name);
}

std::vector<uint8_t> EncodeRestartList(std::span<const RestartEntry> entries) {
    // Zeroing the whole buffer supplies the padding and terminators PutField relies on. Two
    // entries take 4 + 2 * 48 = 100 bytes.
    std::vector<uint8_t> bytes(4 + kRestarterRecordSize * entries.size(), 0);
    const auto count = static_cast<uint32_t>(entries.size());
    // Lowest byte first, whatever the machine's byte order: a count of 258 is stored as 2, 1, 0,
    // 0.
    for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(count >> (8 * i));
    uint8_t* record = bytes.data() + 4;
    for (const RestartEntry& entry : entries) {
        PutField(record, kRestartNameField, entry.name);
        PutField(record + kRestartNameField, kRestarterNameField, entry.restarterName);
        record += kRestarterRecordSize;
    }
    return bytes;
}

bool ReadRestartList(std::span<const uint8_t> bytes, std::vector<RestartEntry>& entries,
                     std::string& refusal) {
    entries.clear();
    if (bytes.size() < 4) {
        refusal = "the list is shorter than its count";
        return false;
    }
    const uint32_t count =
        uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    // The size must match exactly, so trailing bytes are refused too, and the loop below can index
    // records without further checks. A count of 0 with 4 bytes is a valid, empty list.
    if (count > kRestartListLimit || bytes.size() != 4 + kRestarterRecordSize * count) {
        refusal = "the list's size does not match its count";
        return false;
    }
    std::set<std::string> seen;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes.data() + 4 + kRestarterRecordSize * i;
        RestartEntry entry;
        // A repeated name must not get through: its second move would set the new file aside over
        // the kept old one, and the original would be lost.
        if (!ReadField(record, kRestartNameField, entry.name) ||
            !ReadField(record + kRestartNameField, kRestarterNameField, entry.restarterName) ||
            !IsUpdateFileName(entry.name) || !seen.insert(entry.name).second) {
            refusal = "record " + std::to_string(i + 1) + " does not name a file an update may replace";
            entries.clear();
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

std::string ApplyStagedFiles(std::span<const RestartEntry> entries, const std::array<uint8_t, 32>& key) {
    // All entries are checked before the first move, so a bad last file leaves the earlier ones
    // untouched.
    if (std::string refusal = CheckStagedFiles(entries, key); !refusal.empty()) return refusal;
    std::vector<MovedFile> moved;
    for (const RestartEntry& entry : entries) {
        if (!MoveIntoPlace(entry, moved)) {
            PutBack(moved);
            return entry.name + " could not be moved into place";
        }
    }
    // Cleanup starts only after the last move, since PutBack needs both the kept files and the
    // staging folder. Its errors are ignored: the update already stands.
    std::error_code error;
    for (const MovedFile& file : moved)
        if (file.keptOld) fs::remove(file.name + kKeptOldSuffix, error);
    fs::remove_all(kUpdateFolder, error);
    fs::remove(kRestarterData, error);
    return {};
}

const char* CheckSingleInstance() {
    if (!platform::InstanceLockHeldHere())
        return platform::FindRunningInstance() ? "Another instance of QVR is running"
                                               : "Could not enumerate windows";
    std::error_code error;
    const fs::file_status restarter = fs::status(RestarterPath(), error);
    if (!fs::is_regular_file(restarter) ||
        (restarter.permissions() & fs::perms::owner_exec) == fs::perms::none)
        return "Could not open the restarter program";
    return nullptr;
}

// The argument passed here must equal the one RunRestarter compares against, or the restarter
// refuses to work.
bool StartRestarter() {
    return platform::StartProgram(RestarterPath(), kRestarterData, false);
}

int RunRestarter(std::span<const char* const> arguments, uint32_t waitMs) {
    const std::string folder = platform::ProgramFolder();
    // Without the folder the log has no place either, so this failure shows only in the exit
    // status.
    if (folder.empty() || !platform::ChangeWorkingFolder(folder)) return 1;
    UpdateLog log;
    if (arguments.size() != 2 || std::string_view(arguments[1]) != kRestarterData) {
        log.Line("refused : started without its list");
        return 1;
    }
    platform::InstanceServer lock;
    if (!WaitForProgramToEnd(lock, waitMs)) {
        log.Line("refused : the program is still running");
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::vector<RestartEntry> entries;
    std::string refusal;
    if (!platform::ReadWholeFile(kRestarterData, bytes))
        refusal = "the list cannot be read";
    else if (ReadRestartList(bytes, entries, refusal)) {
        ReadUpdateSettings();
        // The key comes from the settings, not from the list, and without a signed source nothing
        // is applied.
        refusal = UpdatesSigned(g_updateSettings) ? ApplyStagedFiles(entries, g_updateSettings.key)
                                                  : "update_cfg.txt names no signed source";
    }
    if (!refusal.empty()) {
        log.Line("refused : " + refusal + ", nothing replaced");
        return 1;
    }
    log.Line("replaced " + std::to_string(entries.size()) + " files");
    // Released before the start, so that the new program does not find the instance lock still
    // held by the restarter.
    lock.Stop();
    const std::string program = folder + "/" + kRestartedProgram;
    // The files are already replaced here, so status 1 from this point means the program did not
    // start, not that the update was undone.
    if (!platform::StartProgram(program, "", false)) {
        log.Line("could not start " + program);
        return 1;
    }
    log.Line("started " + program);
    return 0;
}

} // namespace qv
