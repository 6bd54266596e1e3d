/*
 * Changes the track of a multiplayer session in steps that keep its machines together.
 * CheckTrackRequest tests a request, QueueTrackChange puts it into the store stream, and
 * HandleTrackPacket writes the selection to the settings and race state. Each machine reports
 * ready once its world has loaded. RunTrackChangeStep, which must be called repeatedly, waits on
 * the host for those reports, then sends a layout or the track-loaded packet; HandleTrackLoaded
 * ends the change.
 */
#include "net/track_change.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/messages.h"
#include "net/multiplayer_options.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/player_ids.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/tcp_link.h"
#include "platform/files.h"
#include "race/game_session.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/track_table.h"
#include "world/world.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace {

// The track table's fourth track starts races of its own length: leaving it
// for another track brings back the ordinary 5 laps.
constexpr int32_t kOwnLengthTrack = 3;
constexpr int32_t kDefaultRaceLaps = 5;
constexpr size_t kLayoutListNameSize = 32;
// g_layout.loadMark: the host waits for every guest before its layout goes out.
constexpr int32_t kLayoutWaiting = 1;

TrackChangeListener* g_listener = nullptr;
bool g_readyToSend = false; // the selection was applied while the world still loads

// With no listener every name gets index 0, so it passes the checks for a negative index and never
// equals kOwnLengthTrack.
int32_t TrackIndex(const char* name) {
    return g_listener != nullptr ? g_listener->TrackTableIndex(name) : 0;
}

constexpr size_t kTrackListLineSize = 8; // lines of at most 7 characters

// The lines of the host's track list file, each cut to 7 characters.
std::vector<std::string> ReadTrackList(const char* path) {
    std::vector<std::string> lines;
    std::FILE* file = platform::OpenFile(path, "r");
    // A list that cannot be opened reads as empty, and CheckTrackRequest then refuses every track.
    if (file == nullptr) return lines;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (text.size() >= kTrackListLineSize) text.resize(kTrackListLineSize - 1);
        if (!text.empty()) lines.push_back(text);
    }
    std::fclose(file);
    return lines;
}

// This machine's world is ready: the host marks its own connection at once.
void SendTrackReady() {
    const uint8_t packet[4] = {MPI_TRACK_READY, 0, 0, 0};
    SendImmediateToHost(packet, sizeof packet);
}

void QueueTrackLoaded() {
    g_layout.loadMark = 0;
    const uint8_t packet[4] = {MPS_TRACK_LOADED, 0, 0, 0};
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
}

// The first layout file of the loaded track, empty when there is none.
std::string FirstLayoutName() {
    const std::string pattern = FormatLayoutPattern();
    const size_t slash = pattern.find_last_of('\\');
    if (pattern.empty() || slash == std::string::npos) return {};
    for (const platform::FolderEntry& entry :
         platform::ListFolder(pattern.substr(0, slash), pattern.substr(slash + 1))) {
        const size_t dot = entry.name.find_last_of('.');
        // The limit leaves room for a terminator: up to 31 characters before the last dot pass.
        // Longer names, folders and names without a dot are skipped.
        if (entry.isFolder || dot == std::string::npos || dot >= kLayoutListNameSize) continue;
        return entry.name.substr(0, dot);
    }
    return {};
}

} // namespace

void SetTrackChangeListener(TrackChangeListener* listener) {
    g_listener = listener;
}

void ApplyTrackSelection() {
    if (g_listener != nullptr) g_listener->ApplyTrackSelection();
}

int32_t TrackTableIndex(const char* name) {
    return TrackIndex(name);
}

// A code is two letters, a configuration digit and an optional R in either case: "NO2R" looks up
// "NO", then needs a configCount of at least 2 and reversible[1] set. The choice is written after
// the last check, so a refused code leaves it untouched.
bool ParseTrackCode(const char* code, TrackCodeChoice& choice) {
    const size_t length = std::strlen(code);
    if (length < 3 || length > 4) return false;
    const char letters[3] = {code[0], code[1], '\0'};
    const int track = FindTrackByCode(letters);
    if (track < 0) return false;
    const TrackTableEntry& entry = TrackTable()[static_cast<size_t>(track)];
    const int config = code[2] - '0';
    if (config < 1 || config > entry.configCount) return false;
    const bool reversed = length == 4;
    if (reversed && (std::toupper(static_cast<unsigned char>(code[3])) != 'R' ||
                     !entry.reversible[static_cast<size_t>(config - 1)]))
        return false;
    CopyStringPadded(choice.name, entry.name, sizeof choice.name);
    choice.config = config;
    choice.reversed = reversed;
    return true;
}

// Byte 1 of the packet is the configuration, byte 2 the reversed flag, and the name starts at byte
// 4. The name "north" with the bytes 2 and 1 gives "NO2R"; a name shorter than two characters
// gives XX for its letters.
void FormatTrackCodeOf(const uint8_t* packet, char* out, size_t size) {
    const char* name = reinterpret_cast<const char*>(packet + 4);
    const bool twoLetters = name[0] != '\0' && name[1] != '\0';
    std::snprintf(out, size, "%c%c%d%s", twoLetters ? std::toupper(static_cast<unsigned char>(name[0])) : 'X',
                  twoLetters ? std::toupper(static_cast<unsigned char>(name[1])) : 'X', packet[1],
                  packet[2] != 0 ? "R" : "");
}

// The packet may come back with another configuration and direction, so the caller has to pass on
// this same buffer, not an earlier copy. The refusal text is written when the result is false.
bool CheckTrackRequest(uint8_t* packet, char* refusal, size_t size) {
    char name[32] = {};
    // Copying 31 of 32 bytes keeps the last one zero, so a name without a terminator still ends;
    // the packet must hold at least 35 bytes.
    std::memcpy(name, packet + 4, sizeof name - 1);
    MakePeerTextPrintable(name, sizeof name);
    if (TrackIndex(name) < 0) {
        std::snprintf(refusal, size, msg::TrackNotEnabled, name);
        return false;
    }
    const char* listFile = g_multiplayerOptions.trackListFile;
    if (listFile[0] == '\0') return true;
    char code[16];
    FormatTrackCodeOf(packet, code, sizeof code);
    const std::vector<std::string> lines = ReadTrackList(listFile);
    for (const std::string& line : lines)
        if (EqualsNoCase(line, code)) return true;
    // Another track than the current one: the first line of its letters chooses the layout.
    if (!EqualsNoCase(name, g_settings.mapName))
        for (const std::string& line : lines)
            if (line.size() >= 3 && EqualsNoCase(std::string_view(line).substr(0, 2), std::string(code, 2).c_str()) &&
                line[2] >= '0' && line[2] <= '9') {
                // A request for "NO2R" that matches no line but finds "NO1" first becomes
                // configuration 1, not reversed.
                packet[1] = static_cast<uint8_t>(line[2] - '0');
                packet[2] = line.size() >= 4 ? 1 : 0;
                return true;
            }
    std::snprintf(refusal, size, msg::TrackNotEnabled, code);
    return false;
}

void HandleTrackPacket(const uint8_t* packet) {
    // A track packet that comes during a change or outside the idle state is dropped, so a running
    // change is never overwritten halfway.
    if (g_netFrames.trackChangeRunning || g_sessionState != SESSION_STATE_IDLE) return;
    char name[32] = {};
    std::memcpy(name, packet + 4, sizeof name - 1);
    const int32_t index = TrackIndex(name);
    if (index < 0) return; // every machine has the same table: nobody changes
    PostponeSyncCheck();
    if (g_world != nullptr) g_world->RemoveLayoutObjects();
    ClearLayoutName();
    g_netFrames.trackChangeRunning = true;
    // This has to run before mapName is overwritten below, as it compares the old track with the
    // new: going from index 3 to 1 sets 5 laps, from 3 to 3 keeps the length.
    if (TrackIndex(g_settings.mapName) == kOwnLengthTrack && index != kOwnLengthTrack)
        SetRaceLengthSetting(kDefaultRaceLaps);
    ConfigSettings& s = g_settings;
    CopyStringPadded(s.mapName, name, sizeof s.mapName);
    s.config = packet[1];
    s.flip = packet[2] != 0 ? 1 : 0;
    s.lighting = packet[3];
    if (g_raceState != nullptr) {
        RaceState& race = *g_raceState;
        CopyStringPadded(race.trackName.data(), name, race.trackName.size());
        race.config = packet[1];
        race.reversed = packet[2] != 0 ? 1 : 0;
        race.lighting = packet[3];
    }
    // The listener gets no arguments, so the new selection must already be stored at this point.
    ApplyTrackSelection();
    // While the world is loading, or there is none, the ready report is left to
    // RunTrackChangeStep; a loaded world reports at once.
    g_readyToSend = g_world == nullptr || g_world->IsLoading();
    if (!g_readyToSend) SendTrackReady();
    ClearReadyFlags();
}

void HandleTrackLoaded() {
    if (g_multiplayer.gameActive) AddSystemLine(msg::TrackLoaded, kColourInfo);
    PostponeSyncCheck();
    g_netFrames.trackChangeRunning = false;
    g_netFrames.hostTrackChange = false;
    ClearLayoutLoadMarks();
    if (g_sessionState == SESSION_STATE_IDLE && g_raceState != nullptr) g_raceState->CheckPlayersBeforeStart();
}

void QueueTrackChange(const uint8_t* packet) {
    uint8_t track[kTrackChangePacketSize];
    std::memcpy(track, packet, sizeof track);
    track[0] = MPS_TRACK;
    AddStorePacket(track, sizeof track);
    SendStoreFrame();
    g_netFrames.hostTrackChange = true;
    // This mark and hostTrackChange arm the host's wait in RunTrackChangeStep. Ready marks from an
    // earlier change are cleared next, or they would count for this one.
    g_layout.loadMark = kLayoutWaiting;
    ClearConnRequestFlags();
}

void ClearConnRequestFlags() {
    for (int32_t i = 0; i < g_connections.count; ++i) g_connections.connections[static_cast<size_t>(i)].trackReady = 0;
}

bool AllGuestsTrackReady() {
    if (g_world != nullptr && g_world->IsLoading()) return false;
    // The walk starts at 1 because entry 0 is the host, whose own readiness is the world check
    // above; with no guests the result is true.
    for (int32_t i = 1; i < g_connections.count; ++i)
        if (!g_connections.connections[static_cast<size_t>(i)].trackReady) return false;
    return true;
}

void SendLayoutToGuests() {
    ClearConnRequestFlags();
    // Hot lapping runs without a layout: the empty name leads straight to the track-loaded packet,
    // as a missing layout file does.
    const bool hotLapping = g_raceState != nullptr && g_raceState->hotLapMode != 0;
    const std::string name = hotLapping ? std::string() : FirstLayoutName();
    if (!name.empty() && LoadAndShareLayout(name.c_str())) return; // "track loaded" follows its last block
    QueueTrackLoaded();
}

void RunTrackChangeStep() {
    if (g_readyToSend && (g_world == nullptr || !g_world->IsLoading())) {
        // Cleared before sending so that one change reports once; without a world the report is
        // dropped.
        g_readyToSend = false;
        if (g_world != nullptr) SendTrackReady();
    }
    if (!g_netTransport.isHost) return;
    if (g_netFrames.hostTrackChange && g_netFrames.trackChangeRunning && g_layout.loadMark == kLayoutWaiting &&
        AllGuestsTrackReady())
        SendLayoutToGuests();
    // A host alone whose change left nothing to wait for.
    if (g_netFrames.trackChangeRunning && !g_netFrames.hostTrackChange && g_connections.count <= 1 &&
        g_layout.loadMark == 0 && g_layoutTransfer.pending == 0)
        g_netFrames.trackChangeRunning = false;
}

} // namespace qv
