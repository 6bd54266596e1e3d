// Playing a single-player replay back: the race is raced again from the
// file's header (track, settings, players, setups) with each car's recorded
// control changes and the recorded store packets fed in at their race steps,
// so that the physics repeats the race step for step. The sync records prove
// it: a hash that differs marks the playback out of sync.
//
// Main thread only.
#pragma once

#include "net/replay/spr_reader.h"

#include <array>
#include <cstdint>

namespace qv {

struct GameSession;
struct RaceState;
struct Screen;

// Opens data/spr/<name>.spr and reads its header; the selected track,
// configuration, direction and light scheme become the replay's, so that the
// caller loads that track. False (the reason shown and logged, the file
// closed) when it cannot be played; `result` says why.
bool OpenSprForPlayback(const char* name, SprOpenResult* result = nullptr);
// With the replay's track loaded: false (logged, the file closed) when the
// world has fewer start places than the replay has players.
bool SprPlaybackFitsWorld();
// A replay whose header holds no length (a recording that never closed):
// its records are read through to the end, nothing applied, and the length
// found is the replay's known one. The file stays where it was.
void MeasureSprLength();
// With the replay's track loaded: the race state (made when there is none)
// takes the replay's settings and players, the store starts afresh, a
// replay game (GAME_SESSION_REPLAY) starts on `screen` with the cars loaded
// and the records made before the first step are queued. False when the
// world has too few start places or a car fails.
bool StartSprPlayback(Screen* screen);
// The replay being played starts again in `session` from its file: the
// cars loaded afresh, the store emptied, the first records queued. False
// (the playback closed) when the file cannot be read again.
bool RestartSprPlayback(GameSession& session);

// Step 6 of the race step during playback: applies every record of the race
// step. True once the replay has ended (its end record, a damaged record or
// the file's end): the step stops there.
bool PlaySprRecords(RaceState& race);

// A hot-lap replay's best lap as its header holds it: its number (0 none),
// how many timing lines it has, and their times (hundredths; the last is
// the lap's).
struct SprBestLap {
    int32_t number = 0;
    int32_t timingCount = 0;
    std::array<int32_t, 4> times{};
    int32_t LapTime() const { return timingCount > 0 ? times[static_cast<size_t>(timingCount - 1)] : 0; }
};
SprBestLap SprPlaybackBestLap();
const char* SprPlaybackName();

bool SprPlaybackActive();
// The header of the replay opened for playback.
const SprHeader& SprPlaybackHeader();
// The replay ended (and how), its step and hash then.
struct SprPlaybackEnd {
    bool ended = false;
    SprReadResult result = SPR_READ_END;
    bool inSync = true;
    int32_t step = 0;
    uint32_t hash = 0;
};
const SprPlaybackEnd& SprPlaybackState();

// The end of either kind of replay: kept in `end` at `step` with the race's
// hash; a damaged or cut file says so (the log naming it `file`), and the
// log gets the end line under `name`.
void EndReplayPlayback(SprPlaybackEnd& end, const char* name, const char* file, int32_t step,
                       SprReadResult result);
// A replay's track, configuration, direction and light scheme become the
// selected ones, with its race length and wind.
void SelectReplayTrack(const char* trackName, int32_t config, int32_t reversed, int32_t lighting,
                       int32_t raceLength, int32_t wind);
// Closes the file; nothing else changes.
void CloseSprPlayback();

} // namespace qv
