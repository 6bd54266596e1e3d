// qvr_restart.bin, the list of staged files the restarter moves into place,
// and the restarter's work on it. The running program never overwrites its
// own files: it stages each file in update/ and lists it here; the restarter
// (a program of its own, qvr_restart) waits for the program to end, checks
// the signed manifest and every staged file again, moves them into place and
// starts the program again.
//
// The file: a u32 record count (little-endian), then per record the file's
// name (40 bytes, zero-padded, at most 39 characters) and its restarter name
// (8 bytes, zero-padded).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr const char* kRestarterData = "qvr_restart.bin";
inline constexpr const char* kRestarterProgram = "qvr_restart";
inline constexpr const char* kUpdateFolder = "update";
inline constexpr const char* kUpdateLog = "update.log";
inline constexpr size_t kRestarterRecordSize = 48;

struct RestartEntry {
    std::string name;          // the file's place in the game folder
    std::string restarterName; // up to 7 characters
};

// A file's place in the staging folder: update/<name>.
std::string StagedUpdatePath(std::string_view name);

std::vector<uint8_t> EncodeRestartList(std::span<const RestartEntry> entries);
// The list's records; false with the reason when the bytes are not a whole
// list, a name is not one an update may write, or a name comes twice.
bool ReadRestartList(std::span<const uint8_t> bytes, std::vector<RestartEntry>& entries,
                     std::string& refusal);

// In the game folder (the working folder): the staged files checked against
// update/manifest and update/manifest.sig under `key`, then moved into place
// by rename. An old file is kept beside its new one until every move
// succeeded; any failure puts every file back as it was. Empty when done,
// else why nothing was replaced.
std::string ApplyStagedFiles(std::span<const RestartEntry> entries, const std::array<uint8_t, 32>& key);

// Null when this copy may hand its update to the restarter, else why not:
// another copy holds the running-copy lock, this copy holds none (it cannot
// tell whether another runs), or qvr_restart is not in the program's folder.
const char* CheckSingleInstance();
// Starts qvr_restart from the program's folder (never looked up in PATH),
// without a shell, with qvr_restart.bin as its one argument; not waited for.
bool StartRestarter();

// The restarter program: `arguments` as its command line gave them. Waits up
// to `waitMs` for the running program to end, applies the list, starts the
// program again; every step goes to update.log. 0 when the files were
// replaced, 1 when it refused.
int RunRestarter(std::span<const char* const> arguments, uint32_t waitMs);

} // namespace qv
