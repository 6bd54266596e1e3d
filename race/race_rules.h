// The race rules every handler asks about: the length of the race, whether a
// lap finishes it, whether a pit stop is required, and the facts of the
// loaded track they depend on.
//
// The world fills RacePathInfo when a track is loaded (its driving path and
// layout; tests fill it with a synthetic path). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

class CarObject;
class World;

struct RacePathInfo {
    int32_t nodeCount = 0;   // nodes of the driven loop; 0 without a path
    int32_t finishNode = -1; // node of timing line 1
    int32_t markerNode = -1; // node of timing line 2, -1 none
    int32_t checkpointCount = 0;
    bool closedLap = true;     // the timing path is a closed lap
    bool layoutStart = false;  // the layout sets the start position
    bool pitStopWorld = false; // the configuration has a speed-limit area and a pit box
    bool worldLoaded = false;
    bool mostlyUnpaved = false; // a rallycross track
};

extern RacePathInfo g_racePath;

// The facts of a loaded world (its selected configuration's path, timing
// lines, layout start and pit lane) into g_racePath, and its start places.
void TakeRacePathInfo(const World& world);

// Race flags (MPS_RACE_FLAGS).
inline constexpr uint32_t kRaceFlagKickVotes = 0x01;
inline constexpr uint32_t kRaceFlagGuestsChooseTrack = 0x02;
inline constexpr uint32_t kRaceFlagMidRaceJoin = 0x20;
inline constexpr uint32_t kRaceFlagPitStopRequired = 0x40;
inline constexpr uint32_t kRaceFlagResetsAllowed = 0x80;
inline constexpr uint32_t kRaceFlagForceCockpitView = 0x100;
inline constexpr uint32_t kRaceFlagWrongWayAllowed = 0x200;

// While set, a car far from its start place before the green light is only
// penalised, not sent out of the race (set whenever multiplayer is switched
// on or off, cleared by the host's set-up).
extern bool g_falseStartLeniency;

// The loaded layout (none until layouts load): it sets the start position,
// has route circles, and the count of its own timing lines.
bool LayoutSetsStartPosition();
bool LayoutHasCircles();
int32_t LayoutTimingLineCount();

// The blue and yellow flag rules apply: the world has a driving path and the
// session's race flags do not allow driving the wrong way.
bool FlagRulesApply();

// Laps of the race state's code (0 without one or for a timed race).
int32_t GetRaceLaps();
int32_t GetRaceHours();
// A race state exists, the session is not qualifying and its code is not 0.
bool IsLengthLimitedRace();
bool IsPitStopRequired();
bool IsFinishingLap(int32_t lapsDone, int32_t raceTime, const CarObject* car);
// "unclassified" outside 1..32, else the place's ordinal.
void GetPlaceText(char* buffer, size_t size, int32_t place);

} // namespace qv
