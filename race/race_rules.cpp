/*
 * Answers what race code asks about length, finishing laps and required pit stops.
 * TakeRacePathInfo must run for each loaded world, because the pit-stop rule reads the g_racePath
 * it replaces. The other functions combine those facts with the race state and session kind, and
 * give 0 or false without a race state.
 */
#include "race/race_rules.h"

#include "net/multiplayer_state.h"
#include "race/game_session.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/layout.h"
#include "world/world.h"

namespace qv {

void TakeRacePathInfo(const World& world) {
    // Starts from defaults, so nothing of the previous track survives; without a usable path
    // nodeCount stays 0.
    RacePathInfo info;
    const DrivePath* path = world.FollowerContext().path;
    if (path != nullptr && path->loopNodeCount >= 2) {
        info.nodeCount = path->loopNodeCount;
        info.finishNode = path->finishNode;
        info.markerNode = path->checkpointNodes[0];
        info.mostlyUnpaved = path->pavedFraction < 0.5f;
    }
    info.checkpointCount = world.GetCheckpointCount();
    info.closedLap = world.timingPath != nullptr && world.timingPath->IsClosedLoop();
    info.layoutStart = LayoutHasStartPosition();
    info.pitStopWorld = world.speedLimitAreaCount > 0 && world.pitBoxCount > 0;
    info.worldLoaded = true;
    g_racePath = info;
    g_worldStartPlaces = world.GetStartPlaceCount();
}

int32_t GetRaceLaps() {
    return g_raceState == nullptr ? 0 : LapsFromLengthCode(g_raceState->raceLength);
}

int32_t GetRaceHours() {
    return g_raceState == nullptr ? 0 : HoursFromLengthCode(g_raceState->raceLength);
}

bool IsLengthLimitedRace() {
    return g_raceState != nullptr && g_sessionKind != SESSION_QUALIFY && g_raceState->raceLength != 0;
}

bool IsPitStopRequired() {
    // A race of length code 1 never requires a stop.
    return g_raceState != nullptr && g_sessionKind == SESSION_RACE && g_racePath.pitStopWorld &&
           g_raceState->raceLength > 1 && (g_multiplayer.raceFlags & kRaceFlagPitStopRequired) != 0;
}

bool IsFinishingLap(int32_t lapsDone, int32_t raceTime, const CarObject* car) {
    if (g_raceState == nullptr) return false;
    const int32_t code = g_raceState->raceLength;
    if (code <= kRaceLengthHoursBase) return lapsDone == GetRaceLaps() && (code != 0 || lapsDone == 0);
    // In a timed race a car cannot finish while another unfinished car has as many laps or more.
    for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
        const CarObject* other = g_raceState->players[i].car;
        if (other == nullptr || other == car || other->race.finished) continue;
        if (other->race.lapsDone >= lapsDone) return false;
    }
    // Time is in hundredths of a second: two hours are 720000.
    return raceTime >= GetRaceHours() * 360000;
}

} // namespace qv
