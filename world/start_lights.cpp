// The start-light sequence of a race: all off from the race start, red 1, 2
// and 3 a second apart, green at the race's start-light seconds. The start
// delay takes a random part off the wait for the first red light and adds it
// back before green, so the reds come early by the delay and green never
// moves. Stepped once per 10 ms physics step by the race step, with the wind.
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "world/layout.h"
#include "world/race_random.h"
#include "world/wind.h"
#include "world/world.h"
#include "world/world_listener.h"

#include <algorithm>

namespace qv {

namespace {

constexpr uint32_t kRedLightGap = 1000;    // ms between the red lights
constexpr uint32_t kRedLightsBefore = 3000; // ms from red 1 to green without a delay
constexpr uint32_t kLongestDelay = 3000;    // the delay is a draw modulo this

uint32_t GreenLightMs(const RaceState& race) {
    return uint32_t{race.startLightSeconds} * 1000;
}

} // namespace

void World::AllStartLightsOff() {
    for (int32_t g = 0; g < kStartLightGroups; ++g)
        GetWorldListener().StartLightGroupSwitched(*this, g, false);
}

void World::InitStartLights(RaceState* race) {
    startLightDelay = 0;
    startLightClock = 0;
    // Still air until the race seeds bring the race's wind.
    ClearWind();
    if (race == nullptr) {
        ShowGreenLight(nullptr);
        return;
    }
    startLightPhase = 0;
    // Fewer than 3 start-light seconds start the reds at once rather than wrap.
    const uint32_t green = GreenLightMs(*race);
    startLightTarget = green > kRedLightsBefore ? green - kRedLightsBefore : 0;
    AllStartLightsOff();
}

void World::RandomiseStartDelay(const RaceState& race) {
    if (race.raceLength == 0 || g_sessionKind == SESSION_QUALIFY || LayoutHasStartPosition()) return;
    if (timingPath == nullptr || !timingPath->IsClosedLoop() || startLightClock >= startLightTarget) return;
    const auto delay = std::min<uint32_t>(NextRaceRandom() % kLongestDelay, startLightTarget - startLightClock);
    startLightDelay = static_cast<int32_t>(delay);
    startLightTarget -= delay;
}

void World::StepWind(RaceState* race) {
    qv::StepWind();
    StepStartLights(race);
}

void World::StepStartLights(RaceState* race) {
    if (startLightPhase < kStartLightGreen && startLightClock >= startLightTarget) {
        switch (startLightPhase) {
        case 0:
        case 1:
            GetWorldListener().StartLightGroupSwitched(*this, startLightPhase, true);
            startLightTarget += kRedLightGap;
            ++startLightPhase;
            break;
        case 2:
            GetWorldListener().StartLightGroupSwitched(*this, 2, true);
            startLightTarget += static_cast<uint32_t>(startLightDelay) + kRedLightGap;
            ++startLightPhase;
            break;
        default:
            ShowGreenLight(race);
            break;
        }
    }
    startLightClock += 10;
}

void World::ShowGreenLight(RaceState* race) {
    g_falseStartFlag = false;
    startLightPhase = kStartLightGreen;
    startLightTarget = 0;
    AllStartLightsOff();
    GetWorldListener().StartLightGroupSwitched(*this, kStartLightGreenGroup, true);
    if (race == nullptr) return;
    for (int32_t i = 0; i < race->playerCount; ++i) {
        if (CarObject* car = race->players[static_cast<size_t>(i)].car) PrepareStartTiming(*car, *race);
    }
}

} // namespace qv
