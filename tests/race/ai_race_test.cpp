// AI drivers racing: three cars on Harbour Ring (built in memory) with
// knowledge files the test writes, through the real session from the start
// lights. They leave the grid on green, lap with throttle and brake never
// pressed together, serve their penalties and refuel in the pit lane, and
// give the same bits in every build.
#include "core/car_catalogue.h"
#include "net/store_packets.h"
#include "race/ai/ai_driver.h"
#include "race/ai/ai_geometry.h"
#include "race/car_race_fields.h"
#include "race/race_state.h"
#include "tests/support/bits_hash.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_race.h"
#include "tests/support/test_surfaces.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr uint64_t kThreeAiCarHash = 0x66e218969774b569ull;
const std::vector<std::string> kCars = {"Falco GT", "Ostra GT", "Tamber Cup"};
test::TestRaceOptions AiRaceOptions() {
    test::TestRaceOptions options;
    options.drivers = static_cast<int32_t>(kCars.size());
    options.cars = kCars;
    options.raceLength = 2;
    options.driverMaker = &MakeAiDriver;
    return options;
}

// Steps the race, hashing the cars' places every second; counts the steps
// with throttle and brake both pressed on any car.
struct AiRun {
    uint64_t hash = 0;
    int32_t bothPedals = 0;
    std::vector<int32_t> laps;
    std::vector<int32_t> modes;
};

using test::kHostileFloatControl;

// Stops early once every car has done `laps` laps (0: runs all the steps).
// `hostileBetweenFrames` leaves a hostile control word between the frames.
AiRun RunAiRace(int32_t steps, int32_t laps = 0, bool hostileBetweenFrames = false) {
    test::GameFolder folder;
    test::TestRace race(AiRaceOptions());
    EXPECT_TRUE(race.error.empty()) << race.error;
    AiRun run;
    if (!race.error.empty()) return run;
    for (const std::string& car : kCars) EXPECT_TRUE(test::WriteCentreLineKnowledge(car)) << car;
    test::BitsHash hash;
    const unsigned saved = _mm_getcsr();
    for (int32_t step = 0; step < steps && g_gameSession != nullptr; ++step) {
        if (hostileBetweenFrames) _mm_setcsr(saved | kHostileFloatControl);
        race.RunSteps(1);
        _mm_setcsr(saved);
        for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot) {
            const CarObject* car = g_raceState->players[static_cast<size_t>(slot)].car;
            if (car != nullptr && car->controls[CTRL_THROTTLE] != 0 && car->controls[CTRL_BRAKE] != 0)
                ++run.bothPedals;
        }
        if (RaceStepCount() % 100 == 0) hash.Add(g_raceState->HashCarPositions());
        if (laps > 0) {
            int32_t least = laps;
            for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot) {
                const CarObject* car = g_raceState->players[static_cast<size_t>(slot)].car;
                least = std::min<int32_t>(least, car != nullptr ? car->race.lapsDone : 0);
            }
            if (least >= laps) break;
        }
    }
    hash.Add(RaceStepCount());
    run.hash = hash.value;
    for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot) {
        const RacePlayer& player = g_raceState->players[static_cast<size_t>(slot)];
        run.laps.push_back(player.car != nullptr ? player.car->race.lapsDone : -1);
        const auto* driver = dynamic_cast<const AiDriver*>(player.ai);
        run.modes.push_back(driver != nullptr ? driver->mode : 0);
    }
    return run;
}

TEST(AiRace, ThreeAiCarsLeaveTheGridAndLapWithoutBothPedals) {
    const AiRun run = RunAiRace(30000, 1);
    EXPECT_EQ(run.bothPedals, 0);
    ASSERT_EQ(run.laps.size(), kCars.size());
    for (size_t i = 0; i < kCars.size(); ++i) {
        EXPECT_GE(run.laps[i], 1) << kCars[i];
        EXPECT_NE(run.modes[i], AI_MODE_STOPPED) << kCars[i];
    }
}

TEST(AiRace, WithoutAKnowledgeFileADriverStopsForGood) {
    test::GameFolder folder;
    test::TestRace race(AiRaceOptions());
    ASSERT_TRUE(race.error.empty()) << race.error;
    ASSERT_TRUE(test::WriteCentreLineKnowledge(kCars[0])); // only the first car has a line
    race.RunSteps(1500);                // past green
    ASSERT_NE(g_raceState, nullptr);
    for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot) {
        const RacePlayer& player = g_raceState->players[static_cast<size_t>(slot)];
        const auto* driver = dynamic_cast<const AiDriver*>(player.ai);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->mode == AI_MODE_STOPPED, slot != 0) << slot;
        if (slot != 0) {
            EXPECT_LT(player.car->speed, 0.5f) << slot;
        }
    }
}

TEST(AiRace, AnAiCarChoiceTakesTheWingsAndFinalDriveOfItsKnowledge) {
    test::GameFolder folder;
    test::TestRace race(AiRaceOptions());
    ASSERT_TRUE(race.error.empty()) << race.error;
    PlayerCarChoice choice;
    choice.FillForAi("Falco GT");
    CarDefinition definition;
    ASSERT_TRUE(ReadBuiltInDefinition(CarIndexForName("Falco GT"), definition));
    const CarSetup& standard = definition.setups[0].setup;
    EXPECT_EQ(choice.setup.rearWing, standard.rearWing); // no file: the default setup

    const int32_t wing = standard.rearWing == 3 ? 4 : 3;
    ASSERT_TRUE(test::WriteCentreLineKnowledge("Falco GT", wing));
    choice.FillForAi("Falco GT");
    EXPECT_EQ(choice.setup.rearWing, wing);
    EXPECT_EQ(choice.setup.frontWing, standard.frontWing);
    EXPECT_EQ(choice.setup.finalDrive, standard.finalDrive);
    EXPECT_EQ(choice.setup.maxLock, standard.maxLock); // the rest stays the default
}

// One race, one visit each: a stop-go for the first car, a drive-through for
// the second, and too little fuel for the third.
TEST(AiRace, PenaltiesAreServedInThePitLaneAndAShortTankPitsBeforeItRunsDry) {
    test::GameFolder folder;
    test::TestRace race(AiRaceOptions());
    ASSERT_TRUE(race.error.empty()) << race.error;
    for (const std::string& car : kCars) EXPECT_TRUE(test::WriteCentreLineKnowledge(car)) << car;
    RaceState& state = *g_raceState;
    const auto carOf = [&](int32_t slot) { return state.players[static_cast<size_t>(slot)].car; };
    const auto driverOf = [&](int32_t slot) {
        return dynamic_cast<const AiDriver*>(state.players[static_cast<size_t>(slot)].ai);
    };
    race.RunSteps(1000); // past green: penalties count from there
    for (int32_t slot = 0; slot < 2; ++slot)
        race.Queue({MPS_PENALTY, state.players[static_cast<size_t>(slot)].join.playerId,
                    slot == 0 ? PENALTY_STOP_GO : PENALTY_DRIVE_THROUGH, 4});
    CarObject& thirsty = *carOf(2);
    thirsty.fuel = 1; // for not quite two laps

    const int32_t lastLine = g_world->GetCheckpointCount();
    std::array<int32_t, 3> plannedAtLine{-1, -1, -1};
    float leastFuel = thirsty.fuel;
    int32_t stoppedOnLap = 0; // the lap the short tank's stop was made on
    for (int32_t step = 0; step < 25000 && carOf(2)->race.lapsDone < 2; ++step) {
        race.RunSteps(1);
        if (stoppedOnLap == 0 && thirsty.race.pitStops > 0) stoppedOnLap = thirsty.race.lapsDone + 1;
        for (int32_t slot = 0; slot < 3; ++slot)
            if (plannedAtLine[static_cast<size_t>(slot)] < 0 && driverOf(slot)->pitPlan != AI_PIT_NONE)
                plannedAtLine[static_cast<size_t>(slot)] =
                    carOf(slot)->race.nextLine == lastLine + 1 ? lastLine : 0;
        leastFuel = std::min(leastFuel, thirsty.fuel);
    }
    for (int32_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(plannedAtLine[static_cast<size_t>(slot)], lastLine) << kCars[static_cast<size_t>(slot)];
        EXPECT_GE(carOf(slot)->race.lapsDone, 1) << kCars[static_cast<size_t>(slot)];
        EXPECT_TRUE(driverOf(slot)->mode != AI_MODE_STOPPED || carOf(slot)->race.finished)
            << kCars[static_cast<size_t>(slot)];
    }
    // The stop-go stood more than 10 s in its box; both penalties are served.
    EXPECT_GT(carOf(0)->race.stopDuration, 1000);
    EXPECT_EQ(carOf(0)->race.penaltyKind, PENALTY_NONE);
    EXPECT_EQ(carOf(1)->race.penaltyKind, PENALTY_NONE);
    EXPECT_EQ(carOf(1)->race.pitStops, 0); // through the lane without stopping
    // The short tank was filled in the box before it ran dry, and at the flag
    // it still holds the laps after it (2 l a lap).
    EXPECT_EQ(thirsty.race.pitStops, 1);
    EXPECT_EQ(stoppedOnLap, driverOf(2)->stopLap); // on the lap its plan gave
    EXPECT_GT(leastFuel, 0.0f);
    EXPECT_GT(thirsty.fuel, kAiFuelLapsAfterFlag * 2.0f);
}

// The third car of a race short of fuel, driven into the pit lane for its
// stop; the boxes beside its own, and holding a car where it stands.
struct PitLaneVisit {
    test::GameFolder folder;
    test::TestRace race{AiRaceOptions()};
    CarObject* thirsty = nullptr;
    const AiDriver* driver = nullptr;
    FloatVec3 heading;              // along the lane at its entry
    const PlacedObject* own = nullptr; // the driver's box

    // True once the car is in the lane's zone with a stop planned.
    bool Enter() {
        if (!race.error.empty()) return false;
        for (const std::string& car : kCars)
            if (!test::WriteCentreLineKnowledge(car)) return false;
        thirsty = g_raceState->players[2].car;
        driver = dynamic_cast<const AiDriver*>(g_raceState->players[2].ai);
        race.RunSteps(1000);
        thirsty->fuel = 1; // a stop on its first lap
        for (int32_t step = 0; step < 25000 && thirsty->race.pitLaneState == PIT_LANE_OUTSIDE; ++step)
            race.RunSteps(1);
        if (thirsty->race.pitLaneState == PIT_LANE_OUTSIDE || driver->pitPlan != AI_PIT_STOP) return false;
        heading = ai::Column(thirsty->orientation, 1);
        own = g_world->pitBoxes[driver->pitBoxIndex];
        return true;
    }
    // How far along the lane p lies from the driver's box, m.
    float Along(int32_t x, int32_t y) const {
        return MetresBetween(x, own->x) * heading.x + MetresBetween(y, own->y) * heading.y;
    }
    // The nearest box before (side -1) or after (side 1) the driver's own.
    const PlacedObject* NeighbourBox(float side) const {
        const PlacedObject* found = nullptr;
        float nearest = 1e9f;
        for (int32_t i = 0; i < g_world->pitBoxCount; ++i) {
            const PlacedObject& box = *g_world->pitBoxes[static_cast<size_t>(i)];
            const float along = Along(box.x, box.y) * side;
            if (i != driver->pitBoxIndex && along > 1 && along < nearest) {
                nearest = along;
                found = &box;
            }
        }
        return found;
    }
    static void Hold(CarObject& car, const FixedVec3& place, const FloatMat3& attitude) {
        car.position = place;
        car.orientation = attitude;
        car.velocity = {};
        car.angularMomentum = {};
    }
};

// A stop counts in reach of any box, so a car held standing in a queue beside
// another car's box has its stop there. Once its work is done and the queue
// moves on, it leaves the lane: it does not drive on to stand in its own box.
TEST(AiRace, ACarWhoseStopBeganBesideAnotherBoxDrivesOnOnceItIsDone) {
    PitLaneVisit visit;
    ASSERT_TRUE(visit.Enter()) << visit.race.error;
    CarObject& thirsty = *visit.thirsty;
    const PlacedObject* other = visit.NeighbourBox(-1);
    ASSERT_NE(other, nullptr) << "no box before box " << int{visit.driver->pitBoxIndex};
    // Held standing there until its stop is over.
    const FixedVec3 held{other->x, other->y, thirsty.position.z};
    const FloatMat3 attitude = thirsty.orientation;
    for (int32_t step = 0; step < 6000 && thirsty.race.pitLaneState != PIT_LANE_STOP_DONE; ++step) {
        PitLaneVisit::Hold(thirsty, held, attitude);
        visit.race.RunSteps(1);
    }
    ASSERT_EQ(thirsty.race.pitLaneState, PIT_LANE_STOP_DONE) << "its stop never began or ended";
    // Within 15 s it is well on its way out, past its own box.
    const auto pastOwnBox = [&] { return visit.Along(thirsty.position.x, thirsty.position.y); };
    for (int32_t step = 0; step < 1500 && pastOwnBox() < 30; ++step) visit.race.RunSteps(1);
    EXPECT_GE(pastOwnBox(), 30.0f) << "box manoeuvre " << int{visit.driver->manoeuvreState};
    EXPECT_EQ(thirsty.race.pitStops, 1);
    EXPECT_GT(thirsty.fuel, kAiFuelLapsAfterFlag * 2.0f); // the last lap's and those after the flag
}

// A car pushed past its box while braking for it comes to rest out of the
// box's reach: it has its stop at the next box along the lane, where before
// it gave the stop up (a lapped car then had no lap left to make it).
TEST(AiRace, ACarPushedPastItsBoxStopsAtTheNextOne) {
    PitLaneVisit visit;
    ASSERT_TRUE(visit.Enter()) << visit.race.error;
    CarObject& thirsty = *visit.thirsty;
    const PlacedObject* next = visit.NeighbourBox(1);
    ASSERT_NE(next, nullptr) << "no box after box " << int{visit.driver->pitBoxIndex};
    for (int32_t step = 0; step < 6000 && visit.driver->manoeuvreState < 4; ++step) visit.race.RunSteps(1);
    ASSERT_EQ(visit.driver->manoeuvreState, 4);
    // Pushed to rest midway to the next box, out of both boxes' reach.
    const FixedVec3 pushed{static_cast<int32_t>((int64_t{visit.own->x} + next->x) / 2),
                           static_cast<int32_t>((int64_t{visit.own->y} + next->y) / 2), thirsty.position.z};
    ASSERT_GT(visit.Along(next->x, next->y), 5.0f) << "boxes too close for the test";
    const FloatMat3 attitude = thirsty.orientation;
    for (int32_t step = 0; step < 50; ++step) {
        PitLaneVisit::Hold(thirsty, pushed, attitude);
        visit.race.RunSteps(1);
    }
    for (int32_t step = 0; step < 6000 && thirsty.race.pitLaneState != PIT_LANE_STOP_DONE; ++step)
        visit.race.RunSteps(1);
    EXPECT_EQ(thirsty.race.pitLaneState, PIT_LANE_STOP_DONE) << "box manoeuvre " << int{visit.driver->manoeuvreState};
    EXPECT_EQ(g_world->pitBoxes[visit.driver->pitBoxIndex], next);
}

// A car leaving its box with a car at work in the next box along the lane
// does not drive into it: it waits behind it, and leaves once that car has
// gone.
TEST(AiRace, ACarLeavingItsBoxKeepsClearOfTheCarInTheNextBox) {
    PitLaneVisit visit;
    ASSERT_TRUE(visit.Enter()) << visit.race.error;
    CarObject& thirsty = *visit.thirsty;
    for (int32_t step = 0; step < 3000 && thirsty.race.pitWorkIndex == 0; ++step) visit.race.RunSteps(1);
    ASSERT_NE(thirsty.race.pitWorkIndex, 0) << "its stop never began";
    const PlacedObject* next = visit.NeighbourBox(1);
    ASSERT_NE(next, nullptr) << "no box after box " << int{visit.driver->pitBoxIndex};
    CarObject& neighbour = *g_raceState->players[1].car;
    const FixedVec3 place{next->x, next->y, thirsty.position.z}, onTrack = neighbour.position;
    const FloatMat3 attitude = thirsty.orientation, onTrackAttitude = neighbour.orientation;
    // Their boxes overlap, the leaving car's (turned a little) taken as along the lane.
    const auto touching = [&] {
        const FloatVec3 d{MetresBetween(thirsty.position.x, neighbour.position.x),
                          MetresBetween(thirsty.position.y, neighbour.position.y), 0};
        const float along = Dot(d, visit.heading), across = ai::Cross2(d, visit.heading);
        return std::fabs(across) < thirsty.boxMaxX + neighbour.boxMaxX &&
               along > neighbour.boxMinY - thirsty.boxMaxY && along < neighbour.boxMaxY - thirsty.boxMinY;
    };
    // The neighbour stands there till 10 s after the car's work is done, then is gone.
    int32_t touchingSteps = 0, doneAt = -1;
    float hottest = 0;
    for (int32_t step = 0; step < 8000 && (doneAt < 0 || step < doneAt + 1000); ++step) {
        PitLaneVisit::Hold(neighbour, place, attitude);
        visit.race.RunSteps(1);
        if (doneAt < 0 && thirsty.race.pitLaneState == PIT_LANE_STOP_DONE) doneAt = step;
        if (touching()) ++touchingSteps;
        hottest = std::max(hottest, thirsty.engine.clutchHeat);
    }
    ASSERT_GE(doneAt, 0) << "the car's work was never done";
    ASSERT_NE(neighbour.race.pitWorkIndex, 0) << "the neighbour was not at work";
    EXPECT_EQ(touchingSteps, 0);
    EXPECT_LT(hottest, 0.05f) << "it pushed with its clutch slipping";
    PitLaneVisit::Hold(neighbour, onTrack, onTrackAttitude);
    for (int32_t step = 0; step < 2000 && visit.Along(thirsty.position.x, thirsty.position.y) < 30; ++step)
        visit.race.RunSteps(1);
    EXPECT_GE(visit.Along(thirsty.position.x, thirsty.position.y), 30.0f) << "it never left";
}

// A car turning in towards its box, brought to rest there (a queue ahead),
// has its nose across the lane, pointing at the car queued just behind it on
// the box side, which waits for it in turn: it is not held by that car, and
// drives on into its box. (Two such cars stood for good in Northgate's pit
// lane, and every car behind them stalled.)
TEST(AiRace, ACarTurningInToItsBoxIsNotHeldByTheCarQueuedBehindIt) {
    PitLaneVisit visit;
    ASSERT_TRUE(visit.Enter()) << visit.race.error;
    CarObject& thirsty = *visit.thirsty;
    for (int32_t step = 0; step < 3000 && visit.driver->manoeuvreState < 3; ++step) visit.race.RunSteps(1);
    ASSERT_EQ(visit.driver->manoeuvreState, 3) << "it never turned in";
    const FloatVec3 lane = visit.heading, right{lane.y, -lane.x, 0};
    const float turned = ai::Cross2(ai::Column(thirsty.orientation, 1), lane); // > 0: to the right
    ASSERT_GT(std::fabs(turned), 0.1f) << "its nose is along the lane";
    const float side = turned > 0 ? 1.0f : -1.0f;
    CarObject& queued = *g_raceState->players[1].car;
    const FixedVec3 rest = thirsty.position;
    const FloatMat3 restAttitude = thirsty.orientation;
    const FixedVec3 place{rest.x + test::FixedNearest(-0.5 * lane.x + 2.3 * side * right.x),
                          rest.y + test::FixedNearest(-0.5 * lane.y + 2.3 * side * right.y), rest.z};
    FloatMat3 attitude; // level, along the lane
    attitude.SetRotationZ(std::atan2(-lane.x, lane.y));
    for (int32_t step = 0; step < 3000 && thirsty.race.pitWorkIndex == 0; ++step) {
        if (step < 100) PitLaneVisit::Hold(thirsty, rest, restAttitude);
        PitLaneVisit::Hold(queued, place, attitude);
        visit.race.RunSteps(1);
    }
    EXPECT_NE(thirsty.race.pitWorkIndex, 0) << "it stood where it was brought to rest";
    EXPECT_LT(std::fabs(visit.Along(thirsty.position.x, thirsty.position.y)), 3.0f) << "not at its box";
}

// After a one-lap race every car drives on into its garage (the pit place
// of its grid index, a box beside the lane) and stops there for good.
TEST(AiRace, AfterTheResultsEveryCarParksInItsGarage) {
    test::GameFolder folder;
    test::TestRaceOptions options = AiRaceOptions();
    options.raceLength = 1;
    test::TestRace race(options);
    ASSERT_TRUE(race.error.empty()) << race.error;
    for (const std::string& car : kCars) EXPECT_TRUE(test::WriteCentreLineKnowledge(car)) << car;
    RaceState& state = *g_raceState;
    const auto parked = [&](int32_t slot) {
        const RacePlayer& player = state.players[static_cast<size_t>(slot)];
        const auto* driver = dynamic_cast<const AiDriver*>(player.ai);
        return driver != nullptr && driver->mode == AI_MODE_STOPPED && player.car->standstill;
    };
    bool allParked = false;
    for (int32_t step = 0; step < 40000 && !allParked; ++step) {
        race.RunSteps(1);
        allParked = true;
        for (int32_t slot = 0; slot < state.playerCount; ++slot) allParked = allParked && parked(slot);
    }
    for (int32_t slot = 0; slot < state.playerCount; ++slot) {
        const RacePlayer& player = state.players[static_cast<size_t>(slot)];
        const CarObject& car = *player.car;
        EXPECT_TRUE(car.race.finished) << kCars[static_cast<size_t>(slot)];
        EXPECT_TRUE(parked(slot)) << kCars[static_cast<size_t>(slot)];
        FixedVec3 garage;
        float heading = 0;
        g_world->GetPitPlace(garage, heading, player.join.gridIndex);
        const float dx = MetresBetween(car.position.x, garage.x),
                    dy = MetresBetween(car.position.y, garage.y);
        EXPECT_LT(dx * dx + dy * dy, 2.5f * 2.5f)
            << kCars[static_cast<size_t>(slot)] << " stands " << dx << ", " << dy << " m from its garage";
    }
}

// A one-lap race: the third driver has no line and stops for good at the
// start, the second's car is held where it stands and gets nowhere. Both
// retire unfinished, their cars staying where they are, and the first car
// finishes and parks in its garage: the race waits for them no longer.
TEST(AiRace, ADriverStoppedForGoodOrGettingNowhereRetiresAndTheRaceEnds) {
    test::GameFolder folder;
    test::TestRaceOptions options = AiRaceOptions();
    options.raceLength = 1;
    test::TestRace race(options);
    ASSERT_TRUE(race.error.empty()) << race.error;
    ASSERT_TRUE(test::WriteCentreLineKnowledge(kCars[0]));
    ASSERT_TRUE(test::WriteCentreLineKnowledge(kCars[1]));
    RaceState& state = *g_raceState;
    CarObject& held = *state.players[1].car;
    const auto& first = *dynamic_cast<const AiDriver*>(state.players[0].ai);
    race.RunSteps(1000); // on the grid, past green
    const FixedVec3 place = held.position;
    const FloatMat3 attitude = held.orientation;
    int32_t retiredAt = -1;
    for (int32_t step = 0;
         step < 40000 && !(first.mode == AI_MODE_STOPPED && state.players[0].car->standstill); ++step) {
        held.position = place;
        held.orientation = attitude;
        held.velocity = {};
        held.angularMomentum = {};
        race.RunSteps(1);
        if (retiredAt < 0 && held.race.retired) retiredAt = RaceStepCount();
    }
    EXPECT_EQ(state.players[2].car->race.retired, 1) << "stopped for good";
    EXPECT_EQ(held.race.retired, 1) << "held in place";
    EXPECT_GT(retiredAt, 6000);
    EXPECT_EQ(state.resultCount, 1); // the retired cars have no result
    EXPECT_EQ(state.players[0].car->race.finished, 1);
    EXPECT_EQ(first.mode, AI_MODE_STOPPED) << "the first car parked in its garage";
    EXPECT_LT(state.players[2].car->speed, 0.5f);
}

// Practice starts every car in the pits with its limiter on: out of the
// lane's zone the driver switches it off and laps above the pit limit.
TEST(AiRace, ACarStartedInThePitsSwitchesItsLimiterOffOutOfTheLane) {
    test::GameFolder folder;
    test::TestRaceOptions options = AiRaceOptions();
    options.raceLength = 0;
    test::TestRace race(options);
    ASSERT_TRUE(race.error.empty()) << race.error;
    for (const std::string& car : kCars) EXPECT_TRUE(test::WriteCentreLineKnowledge(car)) << car;
    RaceState& state = *g_raceState;
    const float pitLimit = static_cast<float>(g_world->GetLowestSpeedLimit()) / 3.6f;
    ASSERT_GT(pitLimit, 0.0f);
    std::vector<int32_t> limiterAtStart;
    std::vector<float> fastest(static_cast<size_t>(state.playerCount), 0.0f);
    for (int32_t step = 0; step < 6000; ++step) {
        race.RunSteps(1);
        for (int32_t slot = 0; slot < state.playerCount; ++slot) {
            const CarObject& car = *state.players[static_cast<size_t>(slot)].car;
            if (step == 0) limiterAtStart.push_back(car.pitLimiterSpeed);
            fastest[static_cast<size_t>(slot)] = std::max(fastest[static_cast<size_t>(slot)], car.speed);
        }
    }
    for (int32_t slot = 0; slot < state.playerCount; ++slot) {
        const CarObject& car = *state.players[static_cast<size_t>(slot)].car;
        const auto name = kCars[static_cast<size_t>(slot)];
        EXPECT_NE(limiterAtStart[static_cast<size_t>(slot)], 0) << name << " started in the pits";
        EXPECT_EQ(car.race.speedLimitArea, nullptr) << name;
        EXPECT_EQ(car.pitLimiterSpeed, 0) << name;
        EXPECT_GT(fastest[static_cast<size_t>(slot)], pitLimit * 1.25f) << name;
    }
}

TEST(AiRace, AnAiPlayerJoinsAndRestartsWithTheFuelItsKnowledgeEstimates) {
    test::GameFolder folder;
    test::TestRace race(AiRaceOptions());
    ASSERT_TRUE(race.error.empty()) << race.error;
    PlayerJoinInfo join;
    join.FillAi("Driver X", 9, "Falco GT");
    EXPECT_EQ(join.strategy, (std::array<uint8_t, 4>{100, 100, 30, 1})); // no file: a full tank
    ASSERT_TRUE(test::WriteCentreLineKnowledge("Falco GT"));
    // Two laps and the three after the flag at 2 l from a 60 l tank: 5 × 2 l
    // × 1.05 is 17.5 %, rounded up.
    join.FillAi("Driver X", 9, "Falco GT");
    EXPECT_EQ(join.strategy, (std::array<uint8_t, 4>{18, 18, 30, 1}));

    // A vote for practice: the driver announces 50 % through the store, and
    // nothing when the slot already has it.
    static int32_t strategyPackets = 0;
    strategyPackets = 0;
    SetStorePacketWatcher([](int32_t, const uint8_t* packet, uint32_t) {
        if (packet[0] == MPS_STRATEGY) ++strategyPackets;
    });
    RacePlayer& player = g_raceState->players[0];
    ASSERT_NE(player.ai, nullptr);
    g_raceState->SetRaceLength(0);
    player.ai->ReportStartFuel(0, false);
    race.RunSteps(1);
    EXPECT_EQ(player.join.strategy, (std::array<uint8_t, 4>{50, 50, 30, 1}));
    player.ai->ReportStartFuel(0, false);
    race.RunSteps(1);
    SetStorePacketWatcher(nullptr);
    EXPECT_EQ(strategyPackets, 1);
}

TEST(AiRace, AiRaceDeterminism) {
    const uint64_t hash = RunAiRace(3000).hash;
    EXPECT_EQ(hash, kThreeAiCarHash) << std::hex << hash;
    EXPECT_EQ(RunAiRace(3000, 0, true).hash, hash) << "the control word set between frames changed the race";
}

} // namespace
} // namespace qv
