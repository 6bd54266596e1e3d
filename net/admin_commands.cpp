#include "net/admin_commands.h"

#include "core/message_table.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_command.h"
#include "net/connections.h"
#include "net/join_handshake.h"
#include "net/multiplayer_state.h"
#include "net/session_immediates.h"
#include "net/status_file.h"
#include "race/race_rules.h"
#include "race/race_state.h"

#include <algorithm>
#include <strings.h>

namespace qv {

namespace {

const char* g_adminErrorText = "";

AdminCommandResult Fail(NumberedMessage message) {
    g_adminErrorText = GetNumberedText(message);
    return ADMIN_FAILED;
}

constexpr int32_t kMaxAdminSlots = 8;

// The words a guest without the admin mark may use while the host lets
// guests choose the track; every other word needs the mark.
bool OpenToGuestsWhoSelect(const char* word) {
    static constexpr const char* kWords[] = {"axload", "axclear", "axlaps", "track", "weather",
                                             "qual",   "laps",    "hours",  "wind"};
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [word](const char* open) { return strcasecmp(word, open) == 0; });
}

bool HasAdminMark(int32_t connection) {
    // Connection 0 is this copy, whether or not a session is open.
    if (connection == 0) return true;
    return connection > 0 && connection < g_connections.count &&
           g_connections.connections[static_cast<size_t>(connection)].admin != 0;
}

// The host's limits changed: the handshake takes the next joiner by them, the
// guests learn the ones they keep, and the status file shows them.
void HostLimitsChanged(bool guestsKeepThem) {
    const ConfigSettings& s = g_settings;
    g_joinHost.maxConnections = s.maxConns;
    g_joinHost.adminSlots = s.adminSlots;
    if (guestsKeepThem) SendHostLimits();
    if (g_multiplayer.hosting) WriteStatusFile();
}

AdminCommandResult RunLimitCommand(const char* word, const char* argument) {
    ConfigSettings& s = g_settings;
    if (argument[0] == 0) return Fail(MSGNUM_NEEDS_PARAMETER);
    const int32_t n = ParseInt(argument);
    if (strcasecmp(word, "adminslots") == 0) {
        s.adminSlots = n < 0 ? 0 : std::min({n, s.maxConns - 2, kMaxAdminSlots});
        HostLimitsChanged(false); // guests do not keep the admin slots
        return ADMIN_DONE;
    }
    if (strcasecmp(word, "maxguests") == 0) {
        s.maxConns = n < 1 ? 2 : std::min(n + 1, kMaxConnections);
        s.adminSlots = std::min(s.adminSlots, s.maxConns - 2);
    } else {
        s.carsInRace = n > 0 ? std::min(n, kMaxRacePlayers) : 1;
    }
    HostLimitsChanged(true);
    return ADMIN_DONE;
}

bool IsLimitWord(const char* word) {
    return strcasecmp(word, "maxguests") == 0 || strcasecmp(word, "adminslots") == 0 ||
           strcasecmp(word, "carsmax") == 0;
}

} // namespace

AdminCommandResult RunAdminCommand(const char* line, int32_t connection, CommandOrigin) {
    char word[kAdminWordSize];
    const char* argument = ReadCommandWord(sizeof word, word, line);
    if (strcasecmp(word, "me") == 0) return ADMIN_NOT_A_COMMAND;
    // The master chat words do nothing while no master server lists this
    // copy; "i" is for RaceLink programs, and none is ever connected yet.
    const int32_t masterWord = MasterChatCommandKind(word);
    if (masterWord != 0 && masterWord != 5) return ADMIN_DONE;
    // Words anyone may use that are not built yet.
    if (masterWord == 5 || strcasecmp(word, "axlist") == 0) return Fail(MSGNUM_UNKNOWN_COMMAND);
    const bool admin = HasAdminMark(connection);
    const bool guestsSelect = (g_settings.mpFlags & kRaceFlagGuestsChooseTrack) != 0;
    if (!admin && !(guestsSelect && OpenToGuestsWhoSelect(word))) return Fail(MSGNUM_NO_ADMIN_RIGHTS);
    if (IsLimitWord(word)) return RunLimitCommand(word, argument);
    return Fail(MSGNUM_UNKNOWN_COMMAND);
}

const char* AdminErrorText() {
    return g_adminErrorText;
}

int32_t MasterChatCommandKind(const char* word) {
    static constexpr const char* kWords[] = {"m", "find", "w", "ws", "i"};
    for (int32_t i = 0; i < 5; ++i) {
        if (strcasecmp(word, kWords[i]) == 0) return i + 1;
    }
    return 0;
}

} // namespace qv
