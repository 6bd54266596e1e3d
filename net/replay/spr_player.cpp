/*
 * Plays a single-player replay by feeding its records into a live race at the steps they were
 * recorded for. Opening fills the shared playback state and selects the track; once the caller has
 * loaded that track, starting or restarting resets the store and the race, loads the cars and
 * applies the records made before the first step. After that, each race step applies its own
 * records until the end record or a damaged one. One record is read ahead throughout, since its
 * step is known only once it has been read.
 */
#include "net/replay/spr_player.h"

#include "core/data_file.h"
#include "core/game_clock.h"
#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/replay/replay_playback.h"
#include "net/store_send.h"
#include "net/store_ring.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/replay_control.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace qv {

namespace {

// Everything known of the one open replay. Closing clears only the open flag and the file, so
// name, header and end can still be read afterwards.
struct SprPlayback {
    DataFile file;
    SprHeader header;
    std::string name;
    bool open = false;
    int32_t lastStep = 0; // the step of the last record applied
    SprRecord record;     // read ahead: the next record to apply
    SprReadResult recordResult = SPR_READ_RECORD;
    SprPlaybackEnd end;
    int32_t measuredLength = 0; // MeasureSprLength's, for a header without a length
};

SprPlayback g_playback;

void ReadAhead() {
    // The result is kept beside the record and acted on by ApplyRecordsOf, so a damaged record
    // ends the replay when its turn comes and not while the one before it is being applied.
    g_playback.recordResult = ReadSprRecord(g_playback.file, g_playback.header.playerCount, g_playback.record);
}

void EndPlayback(RaceState& race, SprReadResult result) {
    EndReplayPlayback(g_playback.end, g_playback.name.c_str(), g_playback.name.c_str(), race.step, result);
}

// Applies the read-ahead record; false when it cannot be applied (damaged).
bool ApplyRecord(RaceState& race, const SprRecord& record) {
    switch (record.kind) {
    case SPR_CONTROLS: {
        // The reader has already refused a slot at or above the header's player count, and a
        // channel outside the control range, so both index directly here.
        CarObject* car = race.players[record.argument].car;
        if (car == nullptr) return false;
        for (int32_t i = 0; i < record.changeCount; ++i)
            car->controls[record.changes[static_cast<size_t>(i)].channel] = record.changes[static_cast<size_t>(i)].value;
        return true;
    }
    case SPR_SYNC:
        // The inSync flag makes this happen once: later differences are neither logged nor acted
        // on, and playback goes on.
        if (record.hash != race.HashCarPositions() && g_playback.end.inSync) {
            g_playback.end.inSync = false;
            g_replayOutOfSync = true;
            LogF("replay : %s out of sync at step %d", g_playback.name.c_str(), race.step);
            // A checked lap is proven by every sync record: the first that differs ends the check.
            if (g_startMode == START_REPLAY_CHECK) QuitWithExitCode(kReplayCheckOutOfSync);
        }
        return true;
    case SPR_STORE:
        AddStorePacket(record.packet.data(), record.length);
        return true;
    default:
        // Immediate packets only show chat and messages: nothing of the race.
        return true;
    }
}

// Applies the records due at `step` (the records made before the first step
// at the step before it). False when the replay ended.
bool ApplyRecordsOf(RaceState& race, int32_t step) {
    // Several records can share a step, so the loop runs until the record read ahead belongs to a
    // later one. That record stays in place for the next call.
    for (;;) {
        if (g_playback.recordResult != SPR_READ_RECORD && g_playback.recordResult != SPR_READ_END) {
            EndPlayback(race, g_playback.recordResult);
            return false;
        }
        // The file holds the low 16 bits of the step; the last applied step supplies the rest. As
        // lastStep moves only when a record is due, a waiting record gives the same step on every
        // call.
        const int32_t at = SprFrameStep(g_playback.record.frame, g_playback.lastStep);
        if (at > step) return true;
        if (at < step) {
            EndPlayback(race, SPR_READ_CORRUPTED); // a record behind the step
            return false;
        }
        g_playback.lastStep = at;
        // The end record takes effect at its own step, so the race runs on until then even though
        // the record was read earlier.
        if (g_playback.recordResult == SPR_READ_END) {
            EndPlayback(race, SPR_READ_END);
            return false;
        }
        if (!ApplyRecord(race, g_playback.record)) {
            EndPlayback(race, SPR_READ_CORRUPTED);
            return false;
        }
        ReadAhead();
    }
}

// A failure also closes the playback, so callers just return false.
bool EnoughStartPlaces() {
    if (g_playback.header.playerCount <= g_worldStartPlaces) return true;
    LogF("replay : %s : not enough start positions", g_playback.name.c_str());
    CloseSprPlayback();
    return false;
}

// The race state takes the replay's settings and players; the session state
// becomes the replay's.
void ResetRaceForPlayback(RaceState& race) {
    const SprHeader& header = g_playback.header;
    // Reset comes first, since everything below fills in what it cleared.
    race.Reset();
    race.startLightSeconds = static_cast<uint8_t>(header.startLightSeconds);
    race.qualifyMinutes = static_cast<uint8_t>(header.qualifyMinutes);
    race.raceLength = static_cast<uint8_t>(header.raceLength);
    race.aiSkill = static_cast<uint8_t>(header.aiSkill);
    race.wind = static_cast<uint8_t>(header.wind);
    race.hotLapMode = static_cast<uint8_t>(header.hotLapMode);
    CopyStringPadded(race.trackName.data(), header.trackName.data(), race.trackName.size());
    race.playerCount = header.playerCount;
    for (int32_t slot = 0; slot < header.playerCount; ++slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        const RacePlayer& recorded = header.players[static_cast<size_t>(slot)];
        player.join = recorded.join;
        player.carChoice = recorded.carChoice;
        player.hasChoice = 1;
        player.ResetForRace();
        race.startPositions[static_cast<size_t>(slot)] = header.startPositions[static_cast<size_t>(slot)];
    }
    g_multiplayer.raceFlags = header.raceFlags;
    // A replay with qualifying minutes is a qualifying session; one with 0 is a race.
    g_sessionKind = header.qualifyMinutes != 0 ? SESSION_QUALIFY : SESSION_RACE;
    g_sessionState = SESSION_STATE_REPLAY;
    g_replayOutOfSync = false;
}

// The store and its frames start afresh at each start: nothing queued before
// (another race, the replay's own later steps) reaches its first steps.
void StartStoreAfresh() {
    SetOwnConnName();
    RunIdleFrameClock(g_gameClock.gameMs);
}

// With the cars loaded: the records made before the first step (the race's
// seeds) go into the store now, where the recording race queued them.
bool BeginPlaying(RaceState& race) {
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        if (race.players[static_cast<size_t>(slot)].car == nullptr) {
            LogF("replay : %s : a car could not be loaded", g_playback.name.c_str());
            CloseSprPlayback();
            return false;
        }
    }
    // Makes the 16-bit frames resolve from the step before the first. With race.step 0, lastStep
    // is -1: frame 65535 gives step -1, which is applied now, and frame 0 gives step 0, which
    // waits.
    g_playback.lastStep = race.step - 1;
    ReadAhead();
    // The result can be ignored because a replay that ends here has set end.ended, which decides
    // the return value.
    ApplyRecordsOf(race, race.step - 1);
    // A recording that never closed has no length in its header, so the measured one, when there
    // is one, wins as the larger.
    SetReplaySpan(race.step, std::max(static_cast<int32_t>(g_playback.header.frameCount), g_playback.measuredLength));
    LogF("replay : playing %s", g_playback.name.c_str());
    return !g_playback.end.ended;
}

} // namespace

bool OpenSprForPlayback(const char* name, SprOpenResult* result) {
    CloseSprPlayback();
    const char* error = nullptr;
    const SprOpenResult opened = OpenSprFile(g_playback.file, name, g_playback.header, &error);
    if (result != nullptr) *result = opened;
    if (opened != SPR_OPEN_OK) {
        AddSystemLinePair(error, name, kColourError);
        LogF("replay : %s refused : %s", name, error);
        // A refused file may still be open, because OpenSprFile leaves closing to its caller.
        CloseDataFile(g_playback.file);
        return false;
    }
    const SprHeader& header = g_playback.header;
    g_playback.name = name;
    g_playback.open = true;
    // Also puts inSync back to true, so a replay does not inherit the verdict on the one before.
    g_playback.end = {};
    g_playback.measuredLength = 0;
    SelectReplayTrack(header.trackName.data(), header.config, header.reversed, header.lighting, header.raceLength,
                      header.wind);
    return true;
}

bool SprPlaybackFitsWorld() {
    return g_playback.open && EnoughStartPlaces();
}

void MeasureSprLength() {
    if (!g_playback.open) return;
    // A second handle and header do the reading, so the playback's own position and read-ahead
    // record are untouched.
    DataFile file;
    SprHeader header;
    if (OpenSprFile(file, g_playback.name.c_str(), header, nullptr) == SPR_OPEN_OK)
        g_playback.measuredLength = FindSprEnd(file, header.playerCount, 0).lastStep;
    CloseDataFile(file);
}

bool StartSprPlayback(Screen* screen) {
    if (!g_playback.open || !EnoughStartPlaces()) return false;
    RaceState& race = g_raceState ? *g_raceState : CreateRaceState();
    StartStoreAfresh();
    // The players must be in the race state before the session is created, because BeginPlaying
    // expects each of them to have a car afterwards.
    ResetRaceForPlayback(race);
    CreateGameSession(screen, GAME_SESSION_REPLAY, 0);
    return BeginPlaying(race);
}

bool RestartSprPlayback(GameSession& session) {
    // Copied because opening assigns g_playback.name while it still uses the name passed in.
    const std::string name = g_playback.name;
    if (g_raceState == nullptr || !OpenSprForPlayback(name.c_str()) || !EnoughStartPlaces()) return false;
    RaceState& race = *g_raceState;
    race.DeleteAllCars();
    StartStoreAfresh();
    ResetRaceForPlayback(race);
    LoadAllPlayerCars(session, 0);
    return BeginPlaying(race);
}

bool PlaySprRecords(RaceState& race) {
    if (!g_playback.open) return false;
    if (g_playback.end.ended) return true;
    // The sense is turned round: ApplyRecordsOf says whether the replay goes on, this function
    // whether it has ended.
    return !ApplyRecordsOf(race, race.step);
}

SprBestLap SprPlaybackBestLap() {
    // {number, timing count, 4 x {min, s, 1/100 s, 0}}.
    const auto& t = g_playback.header.times;
    SprBestLap best;
    best.number = t[0];
    // Limited to the four times there is room for, which also keeps LapTime's index inside the
    // array.
    best.timingCount = std::min<int32_t>(t[1], 4);
    // Bytes 1, 23, 45 become 1 * 6000 + 23 * 100 + 45 = 8345 hundredths. The fourth time uses
    // bytes 14 to 16, within the 18 of the header field.
    for (size_t i = 0; i < 4; ++i) best.times[i] = t[2 + 4 * i] * 6000 + t[3 + 4 * i] * 100 + t[4 + 4 * i];
    return best;
}

const char* SprPlaybackName() {
    return g_playback.name.c_str();
}

bool SprPlaybackActive() {
    return g_playback.open;
}

const SprHeader& SprPlaybackHeader() {
    return g_playback.header;
}

const SprPlaybackEnd& SprPlaybackState() {
    return g_playback.end;
}

void EndReplayPlayback(SprPlaybackEnd& end, const char* name, const char* file, int32_t step,
                       SprReadResult result) {
    end.ended = true;
    end.result = result;
    end.step = step;
    // Without a race state there is nothing to hash, and 0 is kept.
    end.hash = g_raceState != nullptr ? g_raceState->HashCarPositions() : 0;
    if (result == SPR_READ_UNEXPECTED_END) AddSystemLine(msg::ReplayUnexpectedEnd, kColourError);
    if (result == SPR_READ_CORRUPTED) AddSystemLine(msg::ReplayCorrupted, kColourError);
    if (result != SPR_READ_END)
        LogF("replay : %s ends at step %d (%s)", file, step,
             result == SPR_READ_CORRUPTED ? "corrupted" : "unexpected end");
    LogF("replay : end %s at step %d hash %08x %s", name, end.step, end.hash, end.inSync ? "in sync" : "out of sync");
}

void SelectReplayTrack(const char* trackName, int32_t config, int32_t reversed, int32_t lighting,
                       int32_t raceLength, int32_t wind) {
    CopyStringPadded(g_settings.mapName, trackName, sizeof g_settings.mapName);
    g_settings.config = config;
    g_settings.flip = reversed;
    g_settings.lighting = lighting;
    g_raceSetup.raceLength = raceLength;
    g_raceSetup.wind = wind;
}

void CloseSprPlayback() {
    // The file is tested as well as the flag, since a refused open can leave a file open with the
    // flag never set.
    if (g_playback.open || DataFileIsOpen(g_playback.file)) CloseDataFile(g_playback.file);
    g_playback.open = false;
}

} // namespace qv
