#include "net/replay/mpr_player.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/car_states.h"
#include "net/connections.h"
#include "net/guest_admission.h"
#include "net/immediate_packets.h"
#include "net/join_guest.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/replay/mpr_format.h"
#include "net/replay/spr_player.h"
#include "net/store_ring.h"
#include "race/game_session.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "race/replay_control.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qv {

namespace {

// What the replay changes of the session while it plays, put back at its close.
struct SessionBeforeMprReplay {
    uint32_t raceFlags = 0;
    uint32_t carsAllowed = 0;
    uint32_t positionRate = 0;
    HostLimits hostLimits{};
};

struct MprPlayback {
    DataFile file;
    MprHeader header;
    std::string name;
    bool open = false;
    bool multiplayerSet = false; // the session is the replay's (ReadMprStart ran)
    SessionBeforeMprReplay before;
    int32_t lastFrame = 0; // the frame of the last record applied
    MprRecord record;      // read ahead: the next record to apply
    SprReadResult recordResult = SPR_READ_RECORD;
    SprPlaybackEnd end;
    int32_t measuredLength = 0;
};

MprPlayback g_mprPlayback;

void ReadMprAhead() {
    g_mprPlayback.recordResult = ReadMprRecord(g_mprPlayback.file, g_mprPlayback.record);
}

// A multiplayer replay holds no sync records: it stays in sync by what it is.
void EndMprPlayback(int32_t step, SprReadResult result) {
    const std::string file = g_mprPlayback.name + ".mpr";
    EndReplayPlayback(g_mprPlayback.end, g_mprPlayback.name.c_str(), file.c_str(), step, result);
}

// Shown chat is shown again; nothing else of an immediate packet acts in a
// replay (the recording holds chat alone).
void ShowRecordedMprChat(const MprRecord& record) {
    if (record.body[0] != MPI_CHAT ||
        CheckImmediatePacket(record.body.data(), record.length, record.connection, false) != IMM_HANDLE)
        return;
    uint8_t packet[kMprMaxPacketLength];
    std::memcpy(packet, record.body.data(), record.length);
    MakePeerTextPrintable(reinterpret_cast<char*>(packet + 4), static_cast<size_t>(record.length - 4));
    AddChatLine(packet, record.length, record.connection);
}

// Applies the read-ahead record at network frame `frame`; false when its
// packets name a connection the race does not have. A car state names its
// player, whose connection may have left since it was taken.
bool ApplyMprRecord(const MprRecord& record, int32_t frame) {
    if (record.kind != MPR_POSITION && record.connection >= g_connections.count) return false;
    switch (record.kind) {
    case MPR_STORE:
        RunStoreFramePackets(record.connection, record.length, record.body.data());
        return true;
    case MPR_IMMEDIATE:
        ShowRecordedMprChat(record);
        return true;
    default:
        // A car state goes under the frame it was taken at, the store lead before.
        ApplyCarStateRecord(record.body.data(), frame - static_cast<int32_t>(g_netFrames.storeLead), -1,
                            "MPR");
        return true;
    }
}

// Applies the records of network frame `frame`. False when the replay ended.
bool ApplyMprRecordsOf(int32_t frame) {
    for (;;) {
        if (g_mprPlayback.recordResult != SPR_READ_RECORD && g_mprPlayback.recordResult != SPR_READ_END) {
            EndMprPlayback(frame, g_mprPlayback.recordResult);
            return false;
        }
        // The 16-bit frame is the first at or after the last record applied.
        const int32_t at =
            g_mprPlayback.lastFrame +
            static_cast<int32_t>((g_mprPlayback.record.frame - g_mprPlayback.lastFrame) & 0xFFFF);
        if (at > frame) return true;
        if (at < frame) {
            EndMprPlayback(frame, SPR_READ_CORRUPTED); // a record behind the step
            return false;
        }
        g_mprPlayback.lastFrame = at;
        if (g_mprPlayback.recordResult == SPR_READ_END) {
            EndMprPlayback(frame, SPR_READ_END);
            return false;
        }
        if (!ApplyMprRecord(g_mprPlayback.record, frame)) {
            EndMprPlayback(frame, SPR_READ_CORRUPTED);
            return false;
        }
        if (g_gameSession == nullptr) return false; // a store packet ended the game
        ReadMprAhead();
    }
}

bool RefuseMprStart(const char* why) {
    AddSystemLine(msg::ReplayCorrupted, kColourError);
    LogF("replay : %s.mpr : %s", g_mprPlayback.name.c_str(), why);
    CloseMprPlayback();
    return false;
}

// ReadMprStart: the race as a guest joining at the recording's start would
// have found it, with no connection this machine's; the frame counters at
// the start frame.
bool ReadMprStart(RaceState& race) {
    MprPlayback& p = g_mprPlayback;
    const MprHeader& header = p.header;
    if (!p.multiplayerSet) {
        p.before = {g_multiplayer.raceFlags, g_multiplayer.carsAllowed, g_multiplayer.positionRate,
                    g_multiplayer.hostLimits};
        p.multiplayerSet = true;
    }
    ResetNetGame(0, kNoOwnConnection);
    g_netFrames.storeLead = kSessionStoreLead;
    g_multiplayer.replayPlaying = true;
    g_multiplayer.carsAllowed = header.carsAllowed;
    g_multiplayer.raceFlags = header.raceFlags;
    g_multiplayer.hostLimits = {header.carLimit, header.connectionLimit, header.carsAllowed};
    race.Reset();
    CopyStringPadded(race.trackName.data(), header.trackName.data(), race.trackName.size());
    race.config = header.config;
    race.reversed = header.reversed;
    race.lighting = header.lighting;
    const size_t count = header.startPackets.size();
    for (size_t i = 0; i + 1 < count; ++i) {
        const std::vector<uint8_t>& packet = header.startPackets[i];
        if (ApplyJoinDataPacket(packet.data(), static_cast<int32_t>(packet.size())) == JOIN_DATA_UNEXPECTED)
            return RefuseMprStart("a start packet of another type or size");
    }
    const std::vector<uint8_t>& start = header.startPackets.back();
    if (start.size() != static_cast<size_t>(kGameStatePacketSize))
        return RefuseMprStart("a game-state packet of another size");
    ApplyGameStatePacket(start.data());
    race.qualifyMinutes = static_cast<uint8_t>(g_raceSetup.qualifyingMinutes);
    race.raceLength = static_cast<uint8_t>(g_raceSetup.raceLength);
    race.wind = static_cast<uint8_t>(g_raceSetup.wind);
    for (int32_t slot = 0; slot < race.playerCount; ++slot)
        if (race.players[static_cast<size_t>(slot)].join.connectionIndex >= g_connections.count)
            return RefuseMprStart("a player of a connection the start block does not have");
    if (race.playerCount > g_worldStartPlaces) return RefuseMprStart("not enough start positions");
    // The network frame follows the game clock from the start frame on.
    g_netFrames.processedFrame = g_netFrames.sendFrame = header.startFrame;
    g_netFrames.sessionStartTime = g_gameClock.gameMs - header.startFrame * 10;
    g_sessionState = SESSION_STATE_LIVE;
    return true;
}

// With the session made: every player's car loaded, the first record read.
bool BeginMprPlaying(RaceState& race) {
    if (race.started == 0) return RefuseMprStart("a car could not be loaded");
    g_mprPlayback.end = {};
    g_mprPlayback.lastFrame = race.step;
    ReadMprAhead();
    SetReplaySpan(race.step,
                  std::max(static_cast<int32_t>(g_mprPlayback.header.frames), g_mprPlayback.measuredLength));
    LogF("replay : playing %s.mpr from step %d", g_mprPlayback.name.c_str(), race.step);
    return true;
}

// Opens the file (again) and reads its header and start block; the session
// set up by an earlier start stays as it is.
bool OpenMprPlaybackFile(const char* name, SprOpenResult* result) {
    MprPlayback& p = g_mprPlayback;
    if (DataFileIsOpen(p.file)) CloseDataFile(p.file);
    p.open = false;
    const char* error = nullptr;
    const SprOpenResult opened = OpenMprFile(p.file, name, p.header, &error);
    if (result != nullptr) *result = opened;
    if (opened != SPR_OPEN_OK) {
        AddSystemLinePair(error, name, kColourError);
        LogF("replay : %s.mpr refused : %s", name, error);
        CloseDataFile(p.file);
        return false;
    }
    p.name = name;
    p.open = true;
    p.end = {};
    return true;
}

} // namespace

bool OpenMprForPlayback(const char* name, SprOpenResult* result) {
    CloseMprPlayback();
    if (!OpenMprPlaybackFile(name, result)) return false;
    const MprHeader& header = g_mprPlayback.header;
    g_mprPlayback.measuredLength = 0;
    SelectReplayTrack(header.trackName.data(), header.config, header.reversed, header.lighting,
                      header.raceLength, header.wind);
    return true;
}

void MeasureMprLength() {
    if (!g_mprPlayback.open) return;
    DataFile file;
    MprHeader header;
    if (OpenMprFile(file, g_mprPlayback.name.c_str(), header, nullptr) == SPR_OPEN_OK) {
        int32_t last = static_cast<int32_t>(header.startFrame);
        MprRecord record;
        SprReadResult read = SPR_READ_RECORD;
        while ((read = ReadMprRecord(file, record)) != SPR_READ_CORRUPTED &&
               read != SPR_READ_UNEXPECTED_END) {
            last += static_cast<int32_t>((record.frame - last) & 0xFFFF);
            if (read == SPR_READ_END) break;
        }
        g_mprPlayback.measuredLength = last - static_cast<int32_t>(header.startFrame);
    }
    CloseDataFile(file);
}

bool StartMprPlayback(Screen* screen) {
    if (!g_mprPlayback.open) return false;
    RaceState& race = g_raceState ? *g_raceState : CreateRaceState();
    if (!ReadMprStart(race)) return false;
    CreateGameSession(screen, GAME_SESSION_REPLAY, g_mprPlayback.header.joinValue);
    return BeginMprPlaying(race);
}

bool RestartMprPlayback(GameSession& session) {
    const std::string name = g_mprPlayback.name;
    if (g_raceState == nullptr || !OpenMprPlaybackFile(name.c_str(), nullptr)) return false;
    RaceState& race = *g_raceState;
    race.DeleteAllCars();
    if (!ReadMprStart(race)) return false;
    LoadAllPlayerCars(session, g_mprPlayback.header.joinValue);
    return BeginMprPlaying(race);
}

bool PlayMprRecords(int32_t step) {
    if (!g_mprPlayback.open) return false;
    if (g_mprPlayback.end.ended) return true;
    ResetFloatingPointState();
    g_netFrames.processedFrame = g_netFrames.sessionBaseFrame + static_cast<uint32_t>(step);
    const bool playing = ApplyMprRecordsOf(step);
    if (g_gameSession == nullptr) return true;
    EndStoreFrame();
    return !playing;
}

bool MprPlaybackActive() {
    return g_mprPlayback.open;
}

const char* MprPlaybackName() {
    return g_mprPlayback.name.c_str();
}

const MprHeader& MprPlaybackHeader() {
    return g_mprPlayback.header;
}

const SprPlaybackEnd& MprPlaybackState() {
    return g_mprPlayback.end;
}

void CloseMprPlayback() {
    MprPlayback& p = g_mprPlayback;
    if (p.open || DataFileIsOpen(p.file)) CloseDataFile(p.file);
    p.open = false;
    if (!p.multiplayerSet) return;
    p.multiplayerSet = false;
    g_multiplayer.replayPlaying = false;
    g_multiplayer.gameActive = false;
    g_multiplayer.raceFlags = p.before.raceFlags;
    g_multiplayer.carsAllowed = p.before.carsAllowed;
    g_multiplayer.positionRate = p.before.positionRate;
    g_multiplayer.hostLimits = p.before.hostLimits;
}

} // namespace qv
