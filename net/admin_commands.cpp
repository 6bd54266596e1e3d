/*
 * Runs one slash command line on behalf of a connection and says whether it was done, failed or is
 * really chat. RunAdminCommand splits off the first word, packs it with the sender's rights into
 * an AdminCall, and hands that down a chain: master chat words, the layout list, setup words, then
 * admin words. Handlers check and bound the argument, then change host settings, queue a store
 * packet, send an immediate packet or call into the race code. A failure leaves its reason in one
 * shared text pointer, to be read before a later failure replaces it.
 */
#include "net/admin_commands.h"

#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/data_paths.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "core/text_command.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/join_handshake.h"
#include "net/master_host.h"
#include "net/master_reports.h"
#include "net/messages.h"
#include "net/multiplayer_options.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/replay/mpr_recorder.h"
#include "net/session_immediates.h"
#include "net/session_links.h"
#include "net/status_file.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/track_change.h"
#include "net/wire_bytes.h"
#include "platform/files.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_report_listener.h"
#include "race/race_rules.h"
#include "race/race_setup_actions.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/track_table.h"
#include "world/world.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

namespace {

// Upper limit for "adminslots"; LimitCommand also keeps the value at least two below the
// connection limit, and the smaller of the two wins.
constexpr int32_t kMaxAdminSlots = 8;
constexpr int32_t kMaxLaps = 1000;
constexpr int32_t kMaxHours = 48;
constexpr int32_t kMaxQualifyMinutes = 60;
constexpr int32_t kMaxBanDays = 999;
constexpr int32_t kMaxRestartSeconds = 300;
// Longest password accepted, in characters; a longer one is refused, not cut.
constexpr size_t kMaxPassword = 15;
constexpr size_t kMaxTextLength = 63; // messages and the race-control message
// Size including the terminator: the checks refuse a length of 32 or more, so the longest file
// argument is 31 characters.
constexpr size_t kFileArgumentSize = 32;
constexpr size_t kListLineLength = 63;
// The highest packet rate "pps" grants when the session is not a local one; a local session may go
// up to kLocalHostPps.
constexpr int32_t kListedHostPps = 6;
constexpr int32_t kLocalHostPps = 12;
constexpr int32_t kLeastPps = 3;

// Reason of the last failure. Success does not reset it, so it means something only straight after
// ADMIN_FAILED. Only the pointer is kept, so whatever text is put here must stay alive until it is
// read.
const char* g_adminErrorText = "";
// Flipped by each "names" command and read through ConsoleShowsUserNames.
bool g_consoleUserNames = false;

// What one command has to work with.
struct AdminCall {
    // Points into a buffer on RunAdminCommand's stack, so an AdminCall must not be kept after the
    // command returns.
    const char* word;
    const char* argument;
    int32_t connection;
    CommandOrigin origin;
    // Worked out once from the connection's admin mark, before any command runs; handlers use this
    // copy instead of looking the mark up again.
    bool admin;
};

// Stores the text for the message number and returns ADMIN_FAILED, so a handler can refuse in a
// single return statement. Code that gets ADMIN_FAILED from a helper passes it on without calling
// this again, which would replace the more exact reason.
AdminCommandResult Fail(int32_t message) {
    g_adminErrorText = GetNumberedDefaultText(message);
    return ADMIN_FAILED;
}

bool Is(const AdminCall& call, const char* word) {
    return EqualsNoCase(call.word, word);
}

bool HasAdminMark(int32_t connection) {
    // Connection 0 is this copy, whether or not a session is open.
    if (connection == 0) return true;
    // The range test comes before the lookup, so a negative index or one at or past the current
    // count counts as no admin and does not touch the array.
    return connection > 0 && connection < g_connections.count &&
           g_connections.connections[static_cast<size_t>(connection)].admin != 0;
}

bool InSession() {
    return g_multiplayer.gameActive && g_netTransport.started;
}

bool GuestsChooseTrack() {
    return (g_multiplayer.raceFlags & kRaceFlagGuestsChooseTrack) != 0;
}

int32_t Number(const char* argument) {
    return ParseInt(argument);
}

// Queues the packet and sends the store frame at once. Race-control commands use
// AddRecordedStorePacket and call SendStoreFrame themselves instead.
void QueueAndSend(const uint8_t* packet, uint32_t size) {
    AddStorePacket(packet, size);
    SendStoreFrame();
}

// "yes" 1, "no" 0, anything else -1.
int32_t YesNo(const char* word) {
    if (EqualsNoCase(word, "yes")) return 1;
    if (EqualsNoCase(word, "no")) return 0;
    return -1;
}

// Returns the position of the word in the list, ignoring case, or -1. Several callers store or
// switch on that position, so the order of their lists is part of their meaning: put a new word at
// the end, not in the middle.
int32_t WordIndex(const char* word, std::initializer_list<const char*> words) {
    int32_t i = 0;
    for (const char* each : words) {
        if (EqualsNoCase(word, each)) return i;
        ++i;
    }
    return -1;
}

// --- Limits ------------------------------------------------------------------------------

// The host's limits changed: the handshake takes the next joiner by them, the
// guests learn the ones they keep, and the status file shows them.
void HostLimitsChanged(bool guestsKeepThem) {
    // g_settings is the source here, so a caller must store its new limit there first; calling
    // this before the store would hand out the old value.
    const ConfigSettings& s = g_settings;
    g_joinHost.maxConnections = s.maxConns;
    g_joinHost.adminSlots = s.adminSlots;
    g_joinHost.allowedCars = static_cast<uint32_t>(s.mpRules);
    g_hostCheckValues.allowedCars = g_joinHost.allowedCars;
    if (guestsKeepThem) SendHostLimits();
    if (g_multiplayer.hosting) WriteStatusFile();
}

// Out-of-range values are pulled to the nearest limit, not refused. AdminOnlyCommand passes only
// the five limit words, which is why the last branch can take anything but "carshost" to be
// "carsguest".
AdminCommandResult LimitCommand(const AdminCall& call) {
    ConfigSettings& s = g_settings;
    const int32_t n = Number(call.argument);
    if (Is(call, "adminslots")) {
        // The connection limit counts the host too, so subtracting 2 leaves room for the host and
        // one ordinary guest. With maxConns 6, "adminslots 7" becomes 4; with maxConns 20 it stays
        // 7.
        s.adminSlots = n < 0 ? 0 : std::min({n, s.maxConns - 2, kMaxAdminSlots});
        HostLimitsChanged(false); // guests do not keep the admin slots
        return ADMIN_DONE;
    }
    if (Is(call, "maxguests")) {
        // The argument counts guests while the setting counts connections, hence the extra one for
        // the host: "maxguests 5" stores 6. Zero or less stores 2, which is the host and one
        // guest.
        s.maxConns = n < 1 ? 2 : std::min(n + 1, kMaxConnections);
        // A lower connection limit can leave too many admin slots, so they are cut again by the
        // same rule: going down to 6 connections turns 8 slots into 4.
        s.adminSlots = std::min(s.adminSlots, s.maxConns - 2);
    } else if (Is(call, "carsmax")) {
        s.carsInRace = n > 0 ? std::min(n, kMaxRacePlayers) : 1;
    } else {
        (Is(call, "carshost") ? s.carsPerHost : s.carsPerGuest) = std::clamp(n, 0, kMaxLocalPlayersPerConn);
        // The per-host and per-guest car counts are only stored in the settings; they are not
        // among the values HostLimitsChanged copies, so it is not called.
        return ADMIN_DONE;
    }
    HostLimitsChanged(true);
    return ADMIN_DONE;
}

// Keeps the rate between 3 and a ceiling that depends on the session. "pps 20" gives 12 in a local
// session and 6 otherwise, and "pps 1" gives 3 in both. The bounded rate is what gets stored and
// sent, and it fits the packet's single byte.
AdminCommandResult PpsCommand(const AdminCall& call) {
    const int32_t n = Number(call.argument);
    const int32_t most = g_hostCheckValues.localSession ? kLocalHostPps : kListedHostPps;
    const int32_t rate = n >= kLeastPps ? std::min(n, most) : kLeastPps;
    g_settings.packsPerSec = rate;
    const uint8_t packet[4] = {MPS_POS_RATE, static_cast<uint8_t>(rate), 0, 0};
    QueueAndSend(packet, sizeof packet);
    return ADMIN_DONE;
}

// --- Race length, track, layout -------------------------------------------------------

AdminCommandResult RaceLengthCommand(const AdminCall& call) {
    const int32_t n = Number(call.argument);
    // The kinds come from the word order in RaceLengthCommandKind: 1 qualifying, 2 laps, 3 hours,
    // and wind as the default. Qualifying time and wind are clamped, so "qual 90" sends 60, while
    // a bad lap or hour count is refused.
    switch (RaceLengthCommandKind(call.word)) {
    case 1: {
        const uint8_t packet[4] = {MPS_QUAL_TIME, static_cast<uint8_t>(std::clamp(n, 0, kMaxQualifyMinutes)), 0, 0};
        QueueAndSend(packet, sizeof packet);
        return ADMIN_DONE;
    }
    case 2:
    case 3: {
        const bool laps = RaceLengthCommandKind(call.word) == 2;
        // Zero laps is a valid length but zero hours is not, so the two lower bounds differ.
        if (laps ? (n < 0 || n > kMaxLaps) : (n < 1 || n > kMaxHours)) return Fail(MSGNUM_PARAMETER_INVALID);
        const auto code = static_cast<uint16_t>(laps ? RaceLengthCodeForLaps(n) : RaceLengthCodeForHours(n));
        // Laps and hours share one packet type and one 16-bit code in bytes 2 and 3; the code
        // alone tells the receiver which of them was meant.
        uint8_t packet[4] = {MPS_RACE_LENGTH, 0};
        PutU16(packet + 2, code);
        QueueAndSend(packet, sizeof packet);
        return ADMIN_DONE;
    }
    default: {
        const uint8_t packet[4] = {MPS_WIND, static_cast<uint8_t>(std::clamp(n, 0, 2)), 0, 0};
        QueueAndSend(packet, sizeof packet);
        return ADMIN_DONE;
    }
    }
}

// The track packet for a track choice, sent to the host (this copy when it hosts).
void RequestTrack(const TrackCodeChoice& choice, int32_t lightScheme) {
    uint8_t packet[kTrackChangePacketSize] = {MPI_TRACK_REQUEST, static_cast<uint8_t>(choice.config),
                                              static_cast<uint8_t>(choice.reversed ? 1 : 0),
                                              static_cast<uint8_t>(lightScheme)};
    // The name goes in as a fixed block of 31 bytes whatever its real length, so choice.name must
    // be filled beyond its terminator as well.
    std::memcpy(packet + 4, choice.name, 31);
    SendImmediateToHost(packet, sizeof packet);
}

// Codes of other than three or four characters are refused before parsing. Nothing is loaded here:
// the choice goes out as a request to the host, even when this copy is the host.
AdminCommandResult TrackCommand(const AdminCall& call) {
    const size_t length = std::strlen(call.argument);
    TrackCodeChoice choice;
    if (length < 3 || length > 4 || !ParseTrackCode(call.argument, choice)) return Fail(MSGNUM_UNKNOWN_TRACK);
    // Choosing another configuration of the loaded track keeps its light scheme; a different track
    // starts with scheme 0, because the current number need not exist there.
    const bool sameTrack = g_world != nullptr && EqualsNoCase(g_world->trackName.data(), choice.name);
    RequestTrack(choice, sameTrack ? g_world->lightScheme : 0);
    return ADMIN_DONE;
}

// Changes the weather by requesting the current track again with another light scheme. With no
// loaded world, during a track change or outside the idle session state it does nothing and still
// reports ADMIN_DONE.
AdminCommandResult WeatherCommand(const AdminCall& call) {
    if (g_world == nullptr || !g_world->IsLoaded() || IsTrackChangeBusy() || g_sessionState != SESSION_STATE_IDLE)
        return ADMIN_DONE;
    TrackCodeChoice choice;
    CopyStringPadded(choice.name, g_world->trackName.data(), sizeof choice.name);
    choice.config = g_world->configuration;
    choice.reversed = g_world->reversed;
    const int32_t last = std::max(static_cast<int32_t>(g_world->lightSchemes.size()) - 1, 0);
    // Users count schemes from 1 and the packet from 0. With four schemes "weather 2" sends 1,
    // "weather 9" is held at 3, and "weather 0" at 0. A world with no schemes gives 0.
    RequestTrack(choice, std::clamp(Number(call.argument) - 1, 0, last));
    return ADMIN_DONE;
}

// "<track code>_<name>" as the layout file's name.
std::string TrackLayoutName(const char* name) {
    return CurrentLayoutTrackCode() + "_" + name;
}

// Serves "axload", "axclear" and, as the remaining case, "axlaps". RefuseLayoutChange has already
// set the reason when it refuses, so ADMIN_FAILED is returned directly.
AdminCommandResult LayoutCommand(const AdminCall& call) {
    if (RefuseLayoutChange(call.admin)) return ADMIN_FAILED;
    if (Is(call, "axload")) {
        const std::string name = TrackLayoutName(call.argument);
        // The name is checked before a path is built from it, so an invalid name does not reach
        // the file system. Both failures give the same message.
        if (!IsLayoutName(name, true) || !FileExists(LayoutPath(name).c_str())) return Fail(MSGNUM_LAYOUT_NOT_OPENED);
        LoadAndShareLayout(name.c_str());
        return ADMIN_DONE;
    }
    if (Is(call, "axclear")) {
        SendClearLayout();
        ClearLayoutName();
        // SendClearLayout comes first and the frame goes out last, so the clear does not wait for
        // a later send.
        SendStoreFrame();
        return ADMIN_DONE;
    }
    const int32_t n = Number(call.argument); // axlaps
    if (n < 0 || n > kMaxLaps) return Fail(MSGNUM_PARAMETER_INVALID);
    // Without a start in the layout there are no laps to set, so nothing is sent and the command
    // still counts as done.
    if (!g_racePath.layoutStart) return ADMIN_DONE;
    // Packs up to 1000 laps into one byte: 0 becomes 1, 1 to 100 stand as they are, and above that
    // each step is ten laps. So 250 gives (250 - 100) / 10 + 100 = 115, 1000 gives 190, and 105
    // rounds down to code 100.
    const int32_t code = n == 0 ? 1 : std::min(n <= 100 ? n : (n - 100) / 10 + 100, 190);
    const uint8_t packet[4] = {MPS_RACE_LAPS, static_cast<uint8_t>(code), 0, 0};
    QueueAndSend(packet, sizeof packet);
    return ADMIN_DONE;
}

// The layouts of a track, a line of names at a time.
AdminCommandResult LayoutListCommand(const AdminCall& call) {
    // An empty argument means the current track. Otherwise only the length and the plainness of
    // the code are tested, and a code with no layouts on disk prints nothing and still reports
    // ADMIN_DONE.
    const size_t length = std::strlen(call.argument);
    if (length != 0 && (length < 3 || length > 4)) return Fail(MSGNUM_NO_LAYOUTS);
    const std::string code = length != 0 ? std::string(call.argument) : CurrentLayoutTrackCode();
    if (code.empty() || !IsPlainFileName(code, kFileArgumentSize)) return Fail(MSGNUM_NO_LAYOUTS);
    const std::string pattern = LayoutSearchPattern(code);
    const size_t slash = pattern.find_last_of('\\');
    std::string line;
    for (const platform::FolderEntry& entry :
         platform::ListFolder(pattern.substr(0, slash), pattern.substr(slash + 1))) {
        const std::string name = entry.name.substr(0, entry.name.find_last_of('.'));
        // The 2 stands for the ", " that would join the name on. A full line is sent before the
        // name is added, so names are not split; a single name longer than the limit still gets a
        // line to itself.
        if (!line.empty() && line.size() + 2 + name.size() > kListLineLength) {
            ReportToUser(line.c_str(), call.connection);
            line.clear();
        }
        line += line.empty() ? ": " + name : ", " + name;
    }
    if (!line.empty()) ReportToUser(line.c_str(), call.connection);
    return ADMIN_DONE;
}

// --- Players and connections -------------------------------------------------------------

// The player of the only connection with that user name, else the race player of that name.
RacePlayer* FindTargetPlayer(const char* name) {
    int32_t found = -1;
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (IsNameMatch(g_connections.connections[static_cast<size_t>(i)].userName, name))
            found = found < 0 ? i : -2;
    if (found >= 0) {
        // A connection can own players that are not human, so the kind is checked as well as the
        // index. If no human player of that connection is in the race, the search falls through to
        // the exact player name.
        for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
            RacePlayer& player = g_raceState->players[static_cast<size_t>(i)];
            if (player.join.connectionIndex == found &&
                (player.join.kind == PLAYER_LOCAL_HUMAN || player.join.kind == PLAYER_REMOTE_HUMAN))
                return &player;
        }
    }
    return g_raceState->FindPlayerByExactName(name);
}

// Needs a race state, because FindTargetPlayer reads it without a test; AdminOnlyCommand makes
// sure of that. Each case only queues its packet, and the one SendStoreFrame at the end sends it.
AdminCommandResult PlayerRaceControlCommand(const AdminCall& call) {
    RacePlayer* player = FindTargetPlayer(call.argument);
    if (player == nullptr) return Fail(MSGNUM_PARAMETER_INVALID);
    const uint8_t id = player->join.playerId;
    // The case numbers are positions in this list. AdminOnlyCommand holds the same list, and the
    // two must stay in step: a word added only there would land in the default case and clear the
    // player's penalty.
    switch (WordIndex(call.word, {"spec", "pitlane", "rcm_ply", "rcc_ply", "p_dt", "p_sg", "p_30", "p_45", "p_clear"})) {
    case 0: SendSpectate(id); break;
    case 1: {
        const uint8_t packet[4] = {MPS_RACE_CONTROL, 10, id, 1};
        AddRecordedStorePacket(packet, sizeof packet);
        break;
    }
    case 2: SendRaceControlMessage(id); break;
    case 3: ClearRaceControlMessage(id); break;
    case 4: SendPenalty(id, PENALTY_DRIVE_THROUGH_VALID); break;
    case 5: SendPenalty(id, PENALTY_STOP_GO_VALID); break;
    case 6: SendPenalty(id, PENALTY_30_SECONDS); break;
    case 7: SendPenalty(id, PENALTY_45_SECONDS); break;
    default: SendPenalty(id, PENALTY_NONE); break;
    }
    SendStoreFrame();
    return ADMIN_DONE;
}

// "rcm" only stores the text and sends nothing; an empty argument is accepted and empties it.
// "rcm_all" passes 0 where the single-player command passes a player id.
AdminCommandResult AllRaceControlCommand(const AdminCall& call) {
    if (Is(call, "rcm")) {
        if (std::strlen(call.argument) > kMaxTextLength) return Fail(MSGNUM_PARAMETER_TOO_LONG);
        CopyStringPadded(g_raceControlMessage, call.argument, sizeof g_raceControlMessage);
        return ADMIN_DONE;
    }
    if (Is(call, "rcm_all")) {
        SendRaceControlMessage(0);
    } else {
        const bool pits = Is(call, "pit_all");
        const uint8_t packet[4] = {MPS_RACE_CONTROL, static_cast<uint8_t>(pits ? 11 : 12), 0,
                                   static_cast<uint8_t>(pits ? 1 : 0)};
        AddRecordedStorePacket(packet, sizeof packet);
    }
    SendStoreFrame();
    return ADMIN_DONE;
}

// Outside a running session the words do nothing and report ADMIN_DONE, before the argument is
// looked at.
AdminCommandResult KickBanCommand(const AdminCall& call) {
    if (!InSession()) return ADMIN_DONE;
    if (Is(call, "ban")) {
        char name[24] = {};
        int32_t days = 0;
        // The parser returns a message number and leaves the error text alone, so it goes through
        // Fail here. CheckUserNameArg below sets the text itself, so its refusal returns
        // ADMIN_FAILED directly.
        if (const int32_t fault = ParseNameAndNumber(call.argument, name, days); fault != 0) return Fail(fault);
        KickOrBanUser(name, true, std::clamp(days, 0, kMaxBanDays), 0);
        return ADMIN_DONE;
    }
    if (!CheckUserNameArg(call.argument)) return ADMIN_FAILED;
    if (Is(call, "kick"))
        KickOrBanUser(call.argument, false, 0, 0);
    else
        RemoveBansByName(call.argument);
    return ADMIN_DONE;
}

// --- Settings of the host ---------------------------------------------------------------

AdminCommandResult PasswordCommand(const AdminCall& call) {
    if (std::strlen(call.argument) > kMaxPassword) return Fail(MSGNUM_PARAMETER_TOO_LONG);
    // The password is held twice, in the settings and in the join data, and both must change
    // together. The report to the master follows, once the new value is in place.
    CopyStringPadded(g_settings.gamePass, call.argument, sizeof g_settings.gamePass);
    g_joinHost.gamePassword = call.argument; // never shown or logged
    ReportHostFlagsToMaster();
    return ADMIN_DONE;
}

// Sets or clears one bit and sends the whole flag word. The starting value is
// g_multiplayer.raceFlags, which this function does not write; the settings, the join data and the
// check values get the result. With flags 3, "vote no" (bit 1) sends 2.
AdminCommandResult RaceFlagCommand(const AdminCall& call, uint32_t bit) {
    const int32_t on = YesNo(call.argument);
    if (on < 0) return Fail(MSGNUM_PARAMETER_INVALID);
    const uint32_t flags = on != 0 ? g_multiplayer.raceFlags | bit : g_multiplayer.raceFlags & ~bit;
    g_settings.mpFlags = static_cast<int32_t>(flags);
    g_joinHost.raceFlags = flags;
    g_hostCheckValues.raceFlags = flags;
    uint8_t packet[8] = {MPS_RACE_FLAGS};
    PutU32(packet + 4, flags);
    QueueAndSend(packet, sizeof packet);
    return ADMIN_DONE;
}

AdminCommandResult CarsCommand(const AdminCall& call) {
    uint32_t mask = 0;
    if (!ParseCarMask(call.argument, mask)) return Fail(MSGNUM_PARAMETER_INVALID);
    // A mask that allows no known car would leave nobody able to drive, so it becomes 1, the
    // lowest bit.
    if ((mask & kCarMaskAll) == 0) mask = 1;
    g_settings.mpRules = static_cast<int32_t>(mask);
    // The mask has to be in g_settings by now, since HostLimitsChanged copies it from there to the
    // join and check values. The separate packet after it carries the same mask.
    HostLimitsChanged(true);
    uint8_t packet[8] = {MPS_CARS_ALLOWED};
    PutU32(packet + 4, mask);
    QueueAndSend(packet, sizeof packet);
    return ADMIN_DONE;
}

// A file of the host named by a plain name that must exist.
AdminCommandResult CheckHostFile(const char* name, bool mustExist) {
    // ADMIN_DONE here only means that the name passed. The tests run from length to form to
    // existence, so the disk is asked only about plain names. On failure the reason is set and
    // callers just return ADMIN_FAILED.
    if (std::strlen(name) >= kFileArgumentSize) return Fail(MSGNUM_PARAMETER_TOO_LONG);
    if (!IsPlainFileName(name, kFileArgumentSize)) return Fail(MSGNUM_PARAMETER_INVALID);
    if (mustExist && !FileExists(name)) return Fail(MSGNUM_FILE_NOT_FOUND);
    return ADMIN_DONE;
}

AdminCommandResult HostFileCommand(const AdminCall& call) {
    const char* name = call.argument;
    if (Is(call, "welcome")) {
        if (name[0] == '\0') return Fail(MSGNUM_NEEDS_PARAMETER);
        if (CheckHostFile(name, true) != ADMIN_DONE) return ADMIN_FAILED;
        if (!LoadWelcomeText(name)) return Fail(MSGNUM_FILE_NOT_FOUND);
        // LoadWelcomeText fills the options' text, and joiners are served from this copy. The last
        // byte of the destination is left out of the copy, which keeps the place of the
        // terminator.
        std::memcpy(g_joinHost.welcome, g_multiplayerOptions.welcomeText, sizeof g_joinHost.welcome - 1);
        return ADMIN_DONE;
    }
    if (Is(call, "tracks")) {
        // An empty argument is valid here and for "hlog", where it drops the named file; "welcome"
        // and "hrun" need a name.
        if (name[0] == '\0') {
            g_multiplayerOptions.trackListFile[0] = '\0';
            return ADMIN_DONE;
        }
        if (CheckHostFile(name, true) != ADMIN_DONE) return ADMIN_FAILED;
        CopyStringPadded(g_multiplayerOptions.trackListFile, name, sizeof g_multiplayerOptions.trackListFile);
        return ADMIN_DONE;
    }
    if (Is(call, "hrun")) {
        if (name[0] == '\0') return Fail(MSGNUM_NEEDS_PARAMETER);
        if (std::strlen(name) >= kFileArgumentSize) return Fail(MSGNUM_PARAMETER_TOO_LONG);
        // A script is looked up through its own path function, where an empty path means the name
        // was refused. RunScriptFile then gets the bare name, and also the origin, so the script's
        // commands run with the origin of whoever started it.
        const std::string path = ScriptFilePath(name);
        if (path.empty()) return Fail(MSGNUM_PARAMETER_INVALID);
        if (!FileExists(path.c_str())) return Fail(MSGNUM_FILE_NOT_FOUND);
        RunScriptFile(name, call.origin);
        return ADMIN_DONE;
    }
    // hlog
    if (name[0] == '\0') {
        SetLogFileName("");
        return ADMIN_DONE;
    }
    // The log may be a new file, so it need not exist, but it must be writable before logging is
    // switched to it.
    if (CheckHostFile(name, false) != ADMIN_DONE) return ADMIN_FAILED;
    if (!FileIsWritable(name)) return Fail(MSGNUM_UNKNOWN_ERROR);
    StartNamedLog(name);
    return ADMIN_DONE;
}

AdminCommandResult MessageCommand(const AdminCall& call) {
    if (std::strlen(call.argument) > kMaxTextLength) return Fail(MSGNUM_PARAMETER_TOO_LONG);
    // The rest of the packet starts as zeros, so the text is copied without its terminator. It is
    // made printable inside the packet, which leaves the caller's argument untouched.
    uint8_t packet[kMessagePacketSize] = {MPI_MESSAGE};
    std::memcpy(packet + 4, call.argument, std::strlen(call.argument));
    MakePeerTextPrintable(reinterpret_cast<char*>(packet + 4), kMaxTextLength);
    SendImmediateToGuestLinks(packet, sizeof packet);
    return ADMIN_DONE;
}

AdminCommandResult HelpCommand(const AdminCall& call) {
    // A fixed text that is not built from the command tests, so a new command must be added here
    // by hand to be listed.
    static constexpr const char* kHelp[] = {
        ": restart qualify end names reinit exit track weather qual laps",
        ": hours wind maxguests adminslots carsmax carshost carsguest",
        ": pps msg vote select midrace mustpit canreset fcv cruise",
        ": rstmin rstend autokick start pass cars welcome tracks log",
        ": spec kick ban unban axlist axload axsave axlaps axclear w ws",
        ": pitlane pit_all rcm rcm_all rcc_all rcm_ply rcc_ply",
        ": p_dt p_sg p_30 p_45 p_clear hlog ndebug",
    };
    for (const char* line : kHelp) ReportToUser(line, call.connection);
    return ADMIN_DONE;
}

// The words of steps 12 on: an admin's alone.
AdminCommandResult AdminOnlyCommand(const AdminCall& call) {
    // Tries the words one after another, and the first match returns. Handlers rely on the tests
    // made here, such as a non-empty argument or a running race, so a new caller of a handler must
    // repeat them.
    const bool hasArgument = call.argument[0] != '\0';
    if (Is(call, "restart")) return RequestRestart(), ADMIN_DONE;
    if (Is(call, "qualify")) return RequestQualify(), ADMIN_DONE;
    if (Is(call, "end")) return RequestEndRace(), ADMIN_DONE;
    if (Is(call, "names")) {
        g_consoleUserNames = !g_consoleUserNames;
        return ADMIN_DONE;
    }
    if (Is(call, "reinit")) {
        // Outside a live session hosted by this copy, the word is answered as if it did not exist.
        if (!InSession() || g_multiplayer.replayPlaying || !g_netTransport.isHost) return Fail(MSGNUM_UNKNOWN_COMMAND);
        LogLine(msg::HostReinitialised);
        g_sessionLinks.ended = SESSION_END_EMERGENCY_RESTART; // the session opens again at once
        return ADMIN_DONE;
    }
    if (Is(call, "help") || Is(call, "?")) return HelpCommand(call);
    if (WordIndex(call.word, {"maxguests", "adminslots", "carsmax", "carshost", "carsguest", "pps"}) >= 0) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        return Is(call, "pps") ? PpsCommand(call) : LimitCommand(call);
    }
    // Without a race, or during a replay, the race-control and kick words match nothing below and
    // end as unknown commands. The null test also protects the handlers that read g_raceState.
    const bool raceRuns = g_raceState != nullptr && !g_multiplayer.replayPlaying;
    if (raceRuns &&
        WordIndex(call.word, {"spec", "pitlane", "rcm_ply", "rcc_ply", "p_dt", "p_sg", "p_30", "p_45", "p_clear"}) >= 0) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        return PlayerRaceControlCommand(call);
    }
    if (raceRuns && WordIndex(call.word, {"rcm", "rcm_all", "rcc_all", "pit_all"}) >= 0)
        return AllRaceControlCommand(call);
    if (raceRuns && WordIndex(call.word, {"kick", "ban", "unban"}) >= 0) {
        if (!hasArgument) return Fail(Is(call, "ban") ? MSGNUM_NEEDS_2_PARAMETERS : MSGNUM_NEEDS_PARAMETER);
        return KickBanCommand(call);
    }
    if (Is(call, "pass")) return PasswordCommand(call);
    // The bits are the values sent in the race flags packet, so they must not be renumbered. They
    // are not consecutive: 4, 8 and 16 have no word here.
    static constexpr std::pair<const char*, uint32_t> kFlagWords[] = {
        {"vote", 1}, {"select", 2}, {"midrace", 32}, {"mustpit", 64}, {"canreset", 128}, {"fcv", 256}, {"cruise", 512}};
    for (const auto& [word, bit] : kFlagWords) {
        if (!Is(call, word)) continue;
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        return RaceFlagCommand(call, bit);
    }
    if (Is(call, "rstmin") || Is(call, "rstend")) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        (Is(call, "rstmin") ? g_multiplayerOptions.restartMinSeconds : g_multiplayerOptions.restartEndSeconds) =
            std::clamp(Number(call.argument), 0, kMaxRestartSeconds);
        return ADMIN_DONE;
    }
    if (Is(call, "autokick") || Is(call, "start")) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        const bool kick = Is(call, "autokick");
        // The position in the list is the stored setting, so the order is fixed: "autokick ban"
        // stores 2 and "start random" stores 3.
        const int32_t n = kick ? WordIndex(call.argument, {"no", "kick", "ban", "spec"})
                               : WordIndex(call.argument, {"fixed", "finish", "reverse", "random"});
        if (n < 0) return Fail(MSGNUM_PARAMETER_INVALID);
        (kick ? g_settings.autoKick : g_settings.raceStart) = n;
        return ADMIN_DONE;
    }
    if (Is(call, "cars")) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        return CarsCommand(call);
    }
    if (WordIndex(call.word, {"welcome", "tracks", "hrun", "hlog"}) >= 0) {
        // Files of the host: for the person at the host alone.
        if (call.connection != 0 || !IsLocalOrigin(call.origin)) {
            g_adminErrorText = msg::CommandForLocalUseOnly;
            return ADMIN_FAILED;
        }
        return HostFileCommand(call);
    }
    if (Is(call, "autosave")) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        const int32_t n = Number(call.argument);
        if (n < 0 || n > 2) return Fail(MSGNUM_PARAMETER_INVALID);
        g_settings.mprAutoSave = n;
        return ADMIN_DONE;
    }
    if (Is(call, "save_mpr")) {
        if (!MprRecordingActive()) return Fail(MSGNUM_FILE_NOT_FOUND);
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        if (std::strlen(call.argument) >= kFileArgumentSize) return Fail(MSGNUM_PARAMETER_TOO_LONG);
        // The recording is closed only after the argument has passed its checks, so a missing or
        // overlong name leaves it running. It must be closed before SaveMprAs is called.
        CloseMprFile();
        return SaveMprAs(call.argument, true) ? ADMIN_DONE : Fail(MSGNUM_COULD_NOT_SAVE);
    }
    if (Is(call, "axsave")) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        // Refused while a track change is going on, because the file name takes its track code
        // from the current track.
        if (IsTrackChangeBusy()) return Fail(MSGNUM_HOST_LOADING);
        const std::string name = TrackLayoutName(call.argument);
        if (!IsLayoutName(name, true) || !SaveLayout(name.c_str())) return Fail(MSGNUM_COULD_NOT_SAVE);
        return ADMIN_DONE;
    }
    if (Is(call, "msg")) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        return MessageCommand(call);
    }
    if (Is(call, "ndebug")) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        const int32_t on = YesNo(call.argument);
        if (on < 0) return Fail(MSGNUM_PARAMETER_INVALID);
        SetNetDebugLines(on != 0);
        return ADMIN_DONE;
    }
    return Fail(MSGNUM_UNKNOWN_COMMAND);
}

// The words of steps 5 to 10: open to guests who may choose the track.
AdminCommandResult SetupCommand(const AdminCall& call, bool& handled) {
    // Set first, so that a refusal also counts as handled and the caller returns it. Only a word
    // that matches nothing clears it, and then the returned ADMIN_DONE has no meaning.
    handled = true;
    const bool hasArgument = call.argument[0] != '\0';
    if (Is(call, "axload") || Is(call, "axlaps")) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        return LayoutCommand(call);
    }
    if (Is(call, "axclear")) return LayoutCommand(call);
    if (Is(call, "track") || Is(call, "weather")) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        return Is(call, "track") ? TrackCommand(call) : WeatherCommand(call);
    }
    if (RaceLengthCommandKind(call.word) != 0) {
        if (!hasArgument) return Fail(MSGNUM_NEEDS_PARAMETER);
        // Guests who may choose the track can change the race length only in the idle session
        // state; an admin can do it at other times too.
        if (!call.admin && g_sessionState != SESSION_STATE_IDLE) return Fail(MSGNUM_NO_ADMIN_RIGHTS);
        return RaceLengthCommand(call);
    }
    handled = false;
    return ADMIN_DONE;
}

// --- Words to the master server ---------------------------------------------------------

// "ws <track code> <car code> <text>": the track and car the text is about.
AdminCommandResult UserWordAbout(const char* argument, MasterRecordChoice& choice, const char*& text) {
    // Splits by position: in "AB1 XYZ nice" the track ends at 3, the car runs from 4 to 7 and the
    // text starts at 8. Extra blanks between the parts are skipped. An unknown track is reported
    // before missing words are.
    const std::string_view words = argument;
    const size_t trackEnd = words.find(' ');
    const std::string code(words.substr(0, trackEnd));
    TrackCodeChoice track;
    if (!ParseTrackCode(code.c_str(), track)) return Fail(MSGNUM_UNKNOWN_TRACK);
    if (trackEnd == std::string_view::npos) return Fail(MSGNUM_NOT_ENOUGH_PARAMETERS);
    const size_t carStart = words.find_first_not_of(' ', trackEnd);
    if (carStart == std::string_view::npos) return Fail(MSGNUM_NOT_ENOUGH_PARAMETERS);
    const size_t carEnd = words.find(' ', carStart);
    const std::string car(words.substr(carStart, carEnd - carStart));
    // Only a three-character code is looked up; other lengths count as unknown. `choice` may be
    // partly filled when a later test fails, so callers must drop it on ADMIN_FAILED.
    choice.car = car.size() == 3 ? CarIndexForCode(car.c_str()) : -1;
    if (choice.car < 0) return Fail(MSGNUM_UNKNOWN_CAR);
    const size_t textStart = carEnd == std::string_view::npos ? carEnd : words.find_first_not_of(' ', carEnd);
    if (textStart == std::string_view::npos) return Fail(MSGNUM_NOT_ENOUGH_PARAMETERS);
    choice.track = FindTrackIndex(track.name);
    choice.config = track.config;
    choice.reversed = track.reversed;
    // The view starts where the argument does, so the offset fits both. The result points into the
    // argument and lives no longer than it.
    text = argument + textStart;
    return ADMIN_DONE;
}

// "m" and "find" reach the master as the user's text, "w" and "ws" as a
// report about the current or a given track and car. Without a listing or a
// master id for the user they do nothing.
AdminCommandResult MasterWordCommand(const AdminCall& call, int32_t kind, const char* line) {
    // A connection out of range gets id 0 and leaves at the next test, which also makes the plain
    // array access in case 3 valid.
    const uint32_t id = call.connection >= 0 && call.connection < g_connections.count
                            ? g_connections.connections[static_cast<size_t>(call.connection)].masterId
                            : 0;
    if (!IsHostOnMaster() || id == 0) return ADMIN_DONE;
    if (*call.argument == '\0') return Fail(MSGNUM_NEEDS_PARAMETER);
    switch (kind) {
    case 1: SendUserTextToMaster(call.connection, call.argument); break;
    // "find" sends the line with its command word, "m" only what follows: "/find bob" sends "find
    // bob", while "/m hello" sends "hello".
    case 2: SendUserTextToMaster(call.connection, line); break;
    case 3: {
        MasterRecordChoice choice;
        // Without a race the track fields keep the defaults of MasterRecordChoice, and the report
        // is still sent.
        if (g_raceState != nullptr) {
            choice.track = FindTrackIndex(g_raceState->trackName.data());
            choice.config = g_raceState->config;
            choice.reversed = g_raceState->reversed != 0;
        }
        const RacePlayer* player =
            FindConnectionPlayer(g_connections.connections[static_cast<size_t>(call.connection)]);
        const int car = player != nullptr ? CarIndexForName(player->carChoice.carName.data()) : -1;
        // 255 stands for no car, used when the sender has no player or the car's name is not
        // found.
        choice.car = car >= 0 ? car : 255;
        ReportUserWordToMaster(call.connection, choice, call.argument);
        break;
    }
    default: {
        MasterRecordChoice choice;
        const char* text = nullptr;
        if (UserWordAbout(call.argument, choice, text) == ADMIN_FAILED) return ADMIN_FAILED;
        ReportUserWordToMaster(call.connection, choice, text);
        break;
    }
    }
    return ADMIN_DONE;
}

} // namespace

// The order of the tests decides who may do what. The master words and "axlist" come before the
// rights checks and are open to any connection; setup words come next, and the rest need an admin.
// `line` must begin with its slash, since `line + 1` is passed on as the text without it.
AdminCommandResult RunAdminCommand(const char* line, int32_t connection, CommandOrigin origin) {
    char word[kAdminWordSize];
    const char* argument = ReadCommandWord(sizeof word, word, line);
    if (EqualsNoCase(word, "me")) return ADMIN_NOT_A_COMMAND;
    AdminCall call{word, argument, connection, origin, HasAdminMark(connection)};
    // The master chat words need a master server that lists this copy;
    // "i" hands its text to the RaceLink programs and runs nothing.
    const int32_t masterWord = MasterChatCommandKind(word);
    // Handled apart from the other master words because it needs neither a listing on the master
    // server nor a master id.
    if (masterWord == 5) {
        if (*argument == '\0') return Fail(MSGNUM_NEEDS_PARAMETER);
        GetRaceReportListener().UserCommand(connection, argument);
        return ADMIN_DONE;
    }
    if (masterWord != 0) return MasterWordCommand(call, masterWord, line + 1);
    if (Is(call, "axlist")) return LayoutListCommand(call);
    // First of two gates. A guest without the mark passes it only when guests choose the track,
    // and is stopped at the second gate if the word is not a setup word. Such a guest therefore
    // gets the no-rights message even for a word that does not exist.
    if (!call.admin && !GuestsChooseTrack()) return Fail(MSGNUM_NO_ADMIN_RIGHTS);
    bool handled = false;
    const AdminCommandResult setup = SetupCommand(call, handled);
    if (handled) return setup;
    if (!call.admin) return Fail(MSGNUM_NO_ADMIN_RIGHTS);
    return AdminOnlyCommand(call);
}

const char* AdminErrorText() {
    return g_adminErrorText;
}

int32_t MasterChatCommandKind(const char* word) {
    return WordIndex(word, {"m", "find", "w", "ws", "i"}) + 1;
}

// Gives 1 to 4 in list order, or 0 for any other word, because WordIndex returns -1 for no match.
// RaceLengthCommand switches on these numbers.
int32_t RaceLengthCommandKind(const char* word) {
    return WordIndex(word, {"qual", "laps", "hours", "wind"}) + 1;
}

// Splits at the last blank, so the name itself may contain blanks: "Red Car 12" gives "Red Car"
// and 12. Returns 0 on success, otherwise a message number for Fail; `name` and `number` are
// written only on success. A trailing blank leaves no digits and is refused.
int32_t ParseNameAndNumber(const char* argument, char (&name)[24], int32_t& number) {
    const std::string_view text = argument;
    const size_t blank = text.find_last_of(' ');
    if (blank == std::string_view::npos) return MSGNUM_NEEDS_2_PARAMETERS;
    const std::string_view digits = text.substr(blank + 1);
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789^-") != std::string_view::npos)
        return MSGNUM_NEEDS_2_PARAMETERS;
    // Steps back over a run of blanks before the number. If nothing else stands before it, the
    // name is empty and fails the length test.
    const size_t end = text.find_last_not_of(' ', blank);
    const std::string_view user = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
    // At most 23 characters, so that the 24-byte buffer, zeroed first, keeps its terminator.
    if (user.size() < 3 || user.size() > 23) return MSGNUM_USER_NAME_INVALID;
    std::memset(name, 0, sizeof name);
    std::memcpy(name, user.data(), user.size());
    std::string value(digits);
    // A caret and the digit after it are dropped as a text code and not read as part of the
    // number: "^712" is read as 12.
    if (value.size() >= 2 && value[0] == '^' && std::isdigit(static_cast<unsigned char>(value[1]))) value.erase(0, 2);
    number = ParseInt(value.c_str());
    return 0;
}

// Holds a plain name to the same 3 to 23 characters as ParseNameAndNumber, but sets the error text
// itself, so the caller only returns ADMIN_FAILED.
bool CheckUserNameArg(const char* text) {
    const size_t length = std::strlen(text);
    if (length >= 3 && length <= 23) return true;
    g_adminErrorText = GetNumberedDefaultText(MSGNUM_USER_NAME_INVALID);
    return false;
}

// Returns true when the change must not happen, with the reason already set; the comma expressions
// call Fail only for that text. An admin skips the first test, but a connecting guest or a running
// track change stops an admin too.
bool RefuseLayoutChange(bool admin) {
    if (!admin && g_sessionState != SESSION_STATE_IDLE) return Fail(MSGNUM_SETUP_SCREEN_ONLY), true;
    if (g_netFrames.guestConnecting) return Fail(MSGNUM_GUEST_CONNECTING), true;
    if (IsTrackChangeBusy()) return Fail(MSGNUM_HOST_LOADING), true;
    return false;
}

bool ConsoleShowsUserNames() {
    return g_consoleUserNames;
}

} // namespace qv
