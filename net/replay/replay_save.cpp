/*
 * Gives the closed temporary recording its lasting name, for either kind of replay, with the paths
 * and texts taken from the kind passed in. The name is made plain and checked, the recording is
 * looked for, and then it is renamed either over an old file or to the first free numbered name.
 * Each failure shows one line with its reason.
 */
#include "net/replay/replay_save.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "net/messages.h"
#include "net/replay/spr_format.h"
#include "net/replay/spr_recorder.h"
#include "platform/files.h"

#include <cstdint>

namespace qv {

namespace {

// The reason a rename failed, by what the file system says now.
const char* RenameFailureReason(const std::string& from, const std::string& to) {
    if (!platform::IsFile(from)) return msg::SprNotFound;
    // A folder holding the wanted name and a recording that is not writable give the same reason.
    if (platform::IsFolder(to) || !FileIsWritable(from.c_str())) return msg::SprAccessDenied;
    return msg::SprUnknownError;
}

bool ShowRenameFailure(const ReplaySaveKind& kind, const char* reason) {
    AddSystemLinePair(kind.couldNotRename, reason, kColourError);
    return false;
}

} // namespace

bool SaveReplayFileAs(const ReplaySaveKind& kind, const char* name, bool replace, std::string* savedName) {
    const std::string plain = MakePlainReplayName(name);
    if (plain.size() >= kReplayNameLimit) return ShowRenameFailure(kind, msg::SprNameTooLong);
    if (plain.empty()) return ShowRenameFailure(kind, msg::SprInvalidCharacters);
    const std::string from = kind.path(kind.tempName);
    if (!platform::IsFile(from)) return ShowRenameFailure(kind, msg::SprNotFound);
    std::string used = plain;
    bool renamed = false;
    if (replace) {
        renamed = platform::RenameFile(from, kind.path(used));
    } else {
        // With "lap" and "lap_2" taken, n = 2 tries "lap", n = 3 tries "lap_2" and n = 4 succeeds
        // with "lap_3".
        for (int32_t n = 2; !renamed; ++n) {
            // Tested on each turn because the suffix lengthens the name: 62 characters and "_2"
            // make 64, which is refused.
            if (used.size() >= kReplayNameLimit) return ShowRenameFailure(kind, msg::SprNameTooLong);
            if (!platform::IsFile(kind.path(used)) && !platform::IsFolder(kind.path(used)))
                renamed = platform::RenameFileNoReplace(from, kind.path(used));
            // Without the recording no other name can succeed.
            if (!renamed && !platform::IsFile(from)) break;
            if (!renamed) used = plain + "_" + std::to_string(n);
            if (n > 9999) break;
        }
    }
    if (!renamed) return ShowRenameFailure(kind, RenameFailureReason(from, kind.path(used)));
    if (savedName != nullptr) *savedName = used;
    AddSystemLinePair(kind.saved, used.c_str(), kColourInfo);
    LogF("replay : saved %s", PathForMessage(kind.path(used)).c_str());
    return true;
}


} // namespace qv
