// Playing a multiplayer replay back: the race is rebuilt from the file's
// start block as a joining guest builds it (players, cars, connections,
// results, layout), then each network frame's recorded store frames run
// through the store handlers, shown chat is shown again and the car states
// go to their cars, which are all driven from the file. Nothing is sent and
// nothing outside the replayed race changes.
//
// A damaged file ends playback cleanly ("Corrupted file"): an unknown
// record, a length out of range, a connection the race does not have, a
// record behind the step. A file that stops before its end record ends it
// as "Unexpected end of file".
//
// Main thread only.
#pragma once

#include "net/replay/mpr_reader.h"
#include "net/replay/spr_player.h"

#include <cstdint>

namespace qv {

struct GameSession;
struct Screen;

// Opens data/<mpr folder>/<name>.mpr and reads its header and start block;
// the replay's track, configuration, direction and light scheme become the
// selected ones and its limits, allowed cars and race flags the session's,
// so that the caller loads that track. False (the reason shown and logged,
// the file closed) when it cannot be played; `result` says why.
bool OpenMprForPlayback(const char* name, SprOpenResult* result = nullptr);
// A replay whose header holds no length (a recording that never closed):
// its records are read through to the end, nothing applied, and the length
// found is the replay's known one.
void MeasureMprLength();
// With the replay's track loaded: the race is rebuilt from the start block
// (ReadMprStart), a replay game starts on `screen` with its cars loaded, and
// the frames play from the recording's start frame. False (the playback
// closed) when the start block does not make a race that can be played.
// RaceLink's replay request starts an opened multiplayer replay here too.
bool StartMprPlayback(Screen* screen);
// The replay being played starts again in `session` from its file.
bool RestartMprPlayback(GameSession& session);

// In the race step loop, before the step: every record of network frame
// `step`. True once the replay has ended (its end record, a damaged record
// or the file's end): the steps stop there.
bool PlayMprRecords(int32_t step);

bool MprPlaybackActive();
const char* MprPlaybackName();
const MprHeader& MprPlaybackHeader();
// The replay's end (and how), with its step and hash then.
const SprPlaybackEnd& MprPlaybackState();
// Leaves the multiplayer state the replay set up and closes the file.
void CloseMprPlayback();

} // namespace qv
