// The race rules a car's step runs, through the store loop: what the car
// issues comes back as store packets and only then changes the race. One
// Harbour Ring world (its pit lane's 80 km/h limit and its boxes) is built
// in memory for the suite; each test puts one car where the rule looks.
#include "core/fixed_point.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "race/vehicle_class_table.h"
#include "tests/support/harbour_ring.h"
#include "tests/support/message_area.h"
#include "tests/support/store_loop.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_object.h"
#include "vehicle/physics_object_list.h"
#include "world/area_object.h"
#include "world/interface_sound_listener.h"
#include "world/layout.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr float kKmh = 0.2777778f; // m/s per km/h, as the pit lane counts

class RaceRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new World;
        std::string error;
        ASSERT_TRUE(test::LoadHarbourRing(*world, error)) << error;
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }

    void SetUp() override {
        g_world = world;
        world->startLightPhase = kStartLightGreen;
        g_layout.circleCount = 0;
        g_layout.markers = {};
        loop = std::make_unique<test::StoreLoop>();
        g_sessionKind = SESSION_RACE;
        g_sessionState = SESSION_STATE_LIVE;
        id = loop->AddPlayer(0, "Kim", PLAYER_LOCAL_HUMAN);
        std::unique_ptr<CarObject> loaded = test::LoadTestCar("FGT");
        ASSERT_TRUE(loaded);
        RacePlayer& player = *g_raceState->FindPlayerById(id);
        player.carChoice.setup = *loaded->setup;
        player.join.strategy = {100, 100, 30, 0};
        car = loaded.release();
        player.car = car;
        car->standstillWarmUp = 100;
        car->standstill = 0;
        slot = g_raceState->FindSlotIndexById(id);
    }

    void TearDown() override {
        loop.reset();
        g_sessionKind = SESSION_NONE;
        g_sessionState = SESSION_STATE_IDLE;
        g_layout.circleCount = 0;
        g_layout.markers = {};
        g_falseStartFlag = g_falseStartLeniency = false;
        world->startLightPhase = kStartLightGreen;
    }

    RacePlayer* Player() { return g_raceState->FindPlayerById(id); }

    // One race step of the pit rules with the car at `speed`; the store frames that are due run after it.
    void PitStep(float speed, bool stopped) {
        const bool changed = (car->standstill != 0) != stopped;
        car->speed = speed;
        car->standstill = stopped ? 1 : 0;
        if (changed && stopped) car->race.firstStopStep = car->race.lastStopStep = g_raceState->step;
        car->UpdatePitLaneAndStop(slot, 0.01f, changed ? 1 : 0);
        ++g_raceState->step;
        loop->RunFrame();
    }

    void PutAt(const FixedVec3& p) {
        car->position = p;
        car->predictedPosition = p;
    }
    // A pit box of the lane and a point of the lane outside the boxes.
    FixedVec3 PitBox(int32_t n = 0) const {
        const PlacedObject& box = *world->pitBoxes[static_cast<size_t>(n)];
        return {box.x, box.y, 0};
    }
    FixedVec3 LaneEntry() const {
        const AreaObject& area = *world->speedLimitAreas[0];
        return {area.x, area.y, 0};
    }
    FixedVec3 OutsideLane() const {
        const PathNode& node = world->FollowerContext().path->nodes[40];
        return node.position;
    }

    void GivePenalty(uint8_t kind) {
        loop->Queue({MPS_PENALTY, id, kind, 1});
        Settle();
    }
    // Runs the store frames until what the car sent has come back.
    void Settle() { loop->RunFrames(4); }

    static World* world;
    std::unique_ptr<test::StoreLoop> loop;
    CarObject* car = nullptr;
    uint8_t id = 0;
    int32_t slot = -1;
};

World* RaceRules::world = nullptr;

TEST_F(RaceRules, TheWorldHasALimitedPitLaneWithBoxes) {
    ASSERT_GT(world->speedLimitAreaCount, 0);
    EXPECT_EQ(world->GetLowestSpeedLimit(), 80);
    EXPECT_GT(world->pitBoxCount, 1);
    EXPECT_NE(world->FindSpeedLimitArea(PitBox().x, PitBox().y), nullptr);
    EXPECT_EQ(world->FindSpeedLimitArea(OutsideLane().x, OutsideLane().y), nullptr);
}

// Splits and laps are the step differences from the lap start; the first
// lap of practice from a standing start is untimed (360000) and shows no lap
// time. The lap packets come back and keep the laps, race time and best lap.
TEST_F(RaceRules, SplitAndLapTimesAreStepDifferences) {
    struct Case {
        uint8_t raceLength;
        int32_t firstLap, secondLap;
    };
    for (const Case& c : {Case{0, kUntimedLap, 6000}, Case{5, 6500, 6000}}) {
        SCOPED_TRACE(int{c.raceLength});
        TearDown();
        SetUp();
        g_raceState->raceLength = c.raceLength;
        g_raceState->startLightSeconds = 5;
        const int32_t lines = world->GetCheckpointCount();
        ASSERT_GE(lines, 2);
        // As the green light leaves it.
        car->race.lapStart = car->race.raceStart = 500;
        car->race.nextLine = 2;
        int32_t step = 500;
        std::vector<int32_t> laps;
        for (const int32_t lapTime : {6500, 6000}) {
            const int32_t lapStart = step;
            for (int32_t line = 2; line <= lines; ++line) {
                g_raceState->step = lapStart + (line - 1) * 1000;
                car->CrossTimingLine(line);
                Settle();
                EXPECT_EQ(car->race.lastTime, laps.empty() && c.raceLength == 0 ? kUntimedLap : (line - 1) * 1000);
                EXPECT_EQ(car->race.nextLine, line + 1);
            }
            car->CrossTimingLine(3 + lines); // out of order: ignored
            step = g_raceState->step = lapStart + lapTime;
            car->CrossTimingLine(1);
            Settle();
            laps.push_back(car->race.lastTime);
            EXPECT_EQ(car->race.lapTimeDisplayTimer != 0, car->race.lastTime < kUntimedLap);
        }
        EXPECT_EQ(laps, (std::vector<int32_t>{c.firstLap, c.secondLap}));
        EXPECT_EQ(car->race.lapsDone, 2);
        EXPECT_EQ(car->race.raceTime, step - 500);
        EXPECT_EQ(car->race.bestLap, 6000);
    }
}

// An autocross run from a layout's start position is timed from its own
// start, the second as the first: at its race-start step the physics step
// starts its lap and its timing from the first split; its times show.
TEST_F(RaceRules, ASecondAutocrossRunIsTimedFromItsOwnStart) {
    g_layout.markers.hasStartPosition = true;
    g_raceState->raceLength = 1;
    const int32_t lines = world->GetCheckpointCount();
    ASSERT_GE(lines, 2);
    PhysicsObjectList list;
    list.Push(car);
    for (const int32_t start : {500, 20000}) {
        SCOPED_TRACE(start);
        car->race.Reset(); // a new run: the first run's lap start left behind
        car->race.raceStart = start;
        car->race.nextLine = 1;
        g_raceState->step = start;
        list.Step(0);
        EXPECT_EQ(car->race.lapStart, start);
        EXPECT_EQ(car->race.nextLine, 2);
        for (int32_t line = 2; line <= lines; ++line) {
            g_raceState->step = start + (line - 1) * 1000;
            car->CrossTimingLine(line);
            Settle();
            EXPECT_EQ(car->race.lastTime, (line - 1) * 1000);
        }
        g_raceState->step = start + 6000;
        car->CrossTimingLine(1);
        Settle();
        EXPECT_EQ(car->race.lastTime, 6000);
        EXPECT_NE(car->race.lapTimeDisplayTimer, 0); // no lesson runs: the time shows
    }
    list.Clear();
}

// A car that moves off before the green light, by its distance from its
// start place, the light state and the race length.
TEST_F(RaceRules, FalseStartByDistanceLightsAndLaps) {
    struct Case {
        float metres;
        int32_t lights;
        uint8_t laps;
        bool lenient;
        uint8_t kind;   // the penalty the car ends with
        int32_t seconds; // time penalty
        bool outOfRace;
    };
    const Case cases[] = {
        {0.4f, 2, 5, false, PENALTY_NONE, 0, false},
        {0.6f, 2, 5, false, PENALTY_DRIVE_THROUGH, 0, false}, // a pit lane and more than 3 laps
        {0.6f, 0, 5, false, PENALTY_STOP_GO, 0, false},       // before the first red light
        {0.6f, 2, 3, false, PENALTY_30_SECONDS, 0, false},    // 3 laps or fewer
        {0.6f, 0, 3, false, PENALTY_45_SECONDS, 0, false},
        {0.6f, kStartLightGreen, 5, false, PENALTY_NONE, 0, false},
        {6.0f, 2, 5, false, PENALTY_NONE, 0, true},
        {6.0f, 2, 5, true, PENALTY_DRIVE_THROUGH, 0, false}, // lenient: a penalty only
        {0.6f, 2, 0, false, PENALTY_NONE, 0, false},         // practice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metres << " m, lights " << c.lights << ", laps " << int{c.laps});
        TearDown();
        SetUp();
        g_raceState->raceLength = c.laps;
        world->startLightPhase = c.lights;
        g_falseStartLeniency = c.lenient;
        const FixedVec3 start = OutsideLane();
        car->race.startX = start.x;
        car->race.startY = start.y;
        PutAt({start.x + static_cast<int32_t>(std::lrint(c.metres * 65536)), start.y, start.z});
        car->CheckStartDistanceAndSendDelayed();
        car->CheckStartDistanceAndSendDelayed(); // once penalised, never twice
        Settle();
        if (c.outOfRace) {
            EXPECT_EQ(Player(), nullptr);
            EXPECT_TRUE(g_falseStartFlag);
            car = nullptr;
            continue;
        }
        ASSERT_NE(Player(), nullptr);
        EXPECT_EQ(car->race.penaltyKind, c.kind);
        EXPECT_EQ(car->race.penaltyReason, c.kind != PENALTY_NONE ? 3 : 0);
        EXPECT_EQ(car->race.issuedPenaltyKind, PENALTY_NONE) << "cleared when its packet came back";
        EXPECT_EQ(car->race.penaltyTime, c.seconds * 100);
    }
}

// With a layout start position the false start is a 30 s time penalty.
TEST_F(RaceRules, AFalseStartFromALayoutStartCostsThirtySeconds) {
    g_layout.markers.hasStartPosition = true;
    world->startLightPhase = 3;
    car->race.startX = car->position.x;
    car->race.startY = car->position.y;
    car->position.y += 40000; // 0.61 m
    car->CheckStartDistanceAndSendDelayed();
    car->CheckStartDistanceAndSendDelayed();
    Settle();
    EXPECT_EQ(car->race.penaltyTime, 3000);
    EXPECT_EQ(car->race.falseStartState, 1);
}

// A restart puts the standing car back on its start place, where it drops
// onto its springs at a little over 1 m/s: no false start. Moving off before
// the green light still is one.
TEST_F(RaceRules, ACarPutOnItsStartPlaceSettlesWithoutAFalseStart) {
    g_layout.markers.hasStartPosition = true;
    g_layout.markers.startPosition = OutsideLane();
    world->startLightPhase = 2;
    car->standstill = 1;
    GameSession session;
    PlaceCarAtStart(session, slot, false, false);
    for (const float speed : {1.08f, 0.3f, 0.0f}) {
        car->speed = speed;
        for (int32_t i = 0; i < 40; ++i) car->CheckStandstillAndFalseStart();
    }
    Settle();
    EXPECT_EQ(car->race.penaltyTime, 0);
    EXPECT_EQ(car->standstill, 1);
    car->speed = 1.2f;
    car->CheckStandstillAndFalseStart();
    Settle();
    EXPECT_EQ(car->race.penaltyTime, 3000);
}

// Moving off before the green light is caught by the standstill watch too,
// with hysteresis between 0.6 and 1.0 m/s.
TEST_F(RaceRules, MovingOffBeforeTheGreenLight) {
    g_raceState->raceLength = 5;
    world->startLightPhase = 2;
    car->standstill = 1;
    car->speed = 0.8f;
    EXPECT_EQ(car->CheckStandstillAndFalseStart(), 0) << "still stopped at 0.8 m/s";
    car->speed = 1.0f;
    EXPECT_EQ(car->CheckStandstillAndFalseStart(), 1);
    EXPECT_EQ(car->standstill, 0);
    Settle();
    EXPECT_EQ(car->race.penaltyKind, PENALTY_DRIVE_THROUGH);
    EXPECT_TRUE(g_falseStartFlag);
    car->speed = 0.59f;
    EXPECT_EQ(car->CheckStandstillAndFalseStart(), 1);
    EXPECT_EQ(car->race.firstStopStep, g_raceState->step);
}

// Speeding on the 80 km/h lane: 20 km/h over gives a drive-through, more a
// stop-go, 30 s and 45 s in the last three laps; a second event of the same
// severity adds nothing, a more severe one replaces the drive-through.
TEST_F(RaceRules, SpeedingInThePitLaneEscalates) {
    struct Case {
        std::vector<float> kmh; // one step each, the packets handled between
        uint16_t lapsDone;
        uint8_t kind;
    };
    const Case cases[] = {
        {{80}, 0, PENALTY_NONE},
        {{80.5f}, 0, PENALTY_DRIVE_THROUGH},
        {{100}, 0, PENALTY_DRIVE_THROUGH},
        {{100.1f}, 0, PENALTY_STOP_GO},
        {{90, 95}, 0, PENALTY_DRIVE_THROUGH},
        {{90, 120}, 0, PENALTY_STOP_GO},
        {{120, 90}, 0, PENALTY_STOP_GO},
        {{90}, 7, PENALTY_30_SECONDS},
        {{120}, 7, PENALTY_45_SECONDS},
        {{90}, 6, PENALTY_DRIVE_THROUGH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kmh.size() << " events from " << c.kmh[0] << " km/h, lap "
                                        << c.lapsDone);
        TearDown();
        SetUp();
        g_raceState->raceLength = 10;
        g_raceState->step = 3000;
        car->race.lapsDone = c.lapsDone;
        PutAt(LaneEntry());
        for (const float kmh : c.kmh) {
            PitStep(kmh * kKmh, false);
            Settle();
        }
        EXPECT_EQ(car->race.penaltyKind, c.kind);
        EXPECT_EQ(car->race.penaltyReason, c.kind == PENALTY_NONE ? 0 : 4);
    }
}

// A stop-go is served by standing 10 s in a box; 9.99 s gives it again.
TEST_F(RaceRules, AStopGoServedTooShortIsGivenAgain) {
    for (const int32_t steps : {999, 1000}) {
        SCOPED_TRACE(steps);
        TearDown();
        SetUp();
        g_raceState->step = 3000;
        GivePenalty(PENALTY_STOP_GO_VALID);
        PutAt(LaneEntry());
        PitStep(15, false);
        EXPECT_EQ(car->race.pitLaneState, PIT_LANE_PENALTY_VISIT);
        PutAt(PitBox());
        PitStep(0, true);
        EXPECT_EQ(car->race.pitLaneState, PIT_LANE_STOP_DONE) << "no work with a penalty to serve";
        for (int32_t i = 1; i < steps; ++i) PitStep(0, true);
        PitStep(2, false);
        Settle();
        EXPECT_EQ(car->race.stopDuration, steps);
        if (steps < 1000) {
            EXPECT_EQ(car->race.penaltyKind, PENALTY_STOP_GO);
            EXPECT_EQ(car->race.penaltyReason, 5);
        } else {
            EXPECT_EQ(car->race.penaltyKind, PENALTY_NONE);
            EXPECT_EQ(car->race.penaltyReason, 0);
        }
    }
}

// A drive-through is served by driving through the lane, but only once a
// split has made it servable.
TEST_F(RaceRules, ADriveThroughIsServedAfterASplit) {
    g_raceState->step = 3000;
    GivePenalty(PENALTY_DRIVE_THROUGH);
    const auto driveThrough = [this] {
        PutAt(LaneEntry());
        PitStep(15, false);
        const uint8_t status = car->race.pitLaneStatus;
        PutAt(OutsideLane());
        PitStep(15, false);
        Settle();
        return status;
    };
    EXPECT_EQ(driveThrough(), PIT_STATUS_PENALTY_NOT_SERVABLE);
    EXPECT_EQ(car->race.penaltyKind, PENALTY_DRIVE_THROUGH);

    car->race.nextLine = 2;
    car->RecordTimingLine(2, 3);
    Settle();
    EXPECT_EQ(car->race.penaltyKind, PENALTY_DRIVE_THROUGH_VALID);
    EXPECT_EQ(driveThrough(), PIT_STATUS_DRIVE_THROUGH);
    EXPECT_EQ(car->race.penaltyKind, PENALTY_NONE);
}

// Three dents, a setup change beyond the tyres and one worn front tyre: the
// stop (1 s), that tyre (3 s), light body repair (6 s) and the setup (3 s),
// 13 s in that order, then refuelling at the class rate.
TEST_F(RaceRules, PitWorkRunsItsItemsInOrderThenRefuels) {
    g_raceState->step = 3000;
    car->dentCount = 3;
    Player()->carChoice.setup.axle[0].spring *= 1.1f;
    CarWheel* worn = nullptr;
    for (CarWheel& wheel : car->wheels)
        if (wheel.axleIndex == 1 && wheel.side != 1.0f) worn = &wheel;
    ASSERT_NE(worn, nullptr);
    worn->flat = 1;
    car->fuel = 0.25f * car->fuelCapacity;
    const float target = car->PitFuelTarget();
    ASSERT_FLOAT_EQ(target, car->fuelCapacity);

    PutAt(PitBox(1));
    PitStep(0, true);
    ASSERT_EQ(car->race.pitLaneState, PIT_LANE_WORKING);
    EXPECT_EQ(car->race.pitWork, (1u << 1) | (1u << 5) | (1u << 14) | (1u << 16) | (1u << 17));
    EXPECT_EQ(car->race.workBytes[2], car->setup->axle[1].tyreType) << "a fresh set of the same type";
    Settle();
    EXPECT_EQ(car->race.pitStops, 1) << "MPS_PITTED came back";

    std::vector<std::pair<int32_t, uint8_t>> items; // the step each item starts at
    const int32_t start = g_raceState->step - 1;
    uint8_t last = car->race.pitWorkIndex;
    items.emplace_back(0, last);
    float fuelBefore = car->fuel;
    while (car->race.pitLaneState == PIT_LANE_WORKING && g_raceState->step < start + 10000) {
        fuelBefore = car->fuel;
        PitStep(0, true);
        if (car->race.pitWorkIndex != last) items.emplace_back(g_raceState->step - 1 - start, last = car->race.pitWorkIndex);
        if (car->race.pitWorkIndex == kPitWorkRefuel && car->fuel > fuelBefore && car->fuel < target) {
            EXPECT_NEAR(car->fuel - fuelBefore, 0.01f * VehicleClassTable()[5].refuelRate, 1e-4f);
        }
    }
    const std::vector<std::pair<int32_t, uint8_t>> expected = {{0, 1}, {100, 5}, {400, 14}, {1000, 16}, {1300, 17}};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(car->race.pitLaneState, PIT_LANE_STOP_DONE);
    EXPECT_FLOAT_EQ(car->fuel, target);
    const float litres = target - 0.25f * car->fuelCapacity;
    EXPECT_NEAR(g_raceState->step - 1 - start - 1300, litres / VehicleClassTable()[5].refuelRate * 100, 2);
}

// No pit stop starts in the first 20 s of the race.
TEST_F(RaceRules, NoBoxStopBeforeStep2000) {
    for (const auto& [step, works] : {std::pair{2000, false}, std::pair{2001, true}}) {
        SCOPED_TRACE(step);
        TearDown();
        SetUp();
        g_raceState->step = step;
        PutAt(PitBox());
        PitStep(0, true);
        EXPECT_EQ(car->race.pitWorkIndex != 0, works);
        EXPECT_EQ(car->race.pitLaneState, works ? PIT_LANE_WORKING : PIT_LANE_IN);
    }
}

// A car whose race is over stands in its garage, which may be a box: it
// starts no stop there.
TEST_F(RaceRules, AFinishedCarStoppingInABoxStartsNoWork) {
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished);
        TearDown();
        SetUp();
        g_raceState->step = 3000;
        car->race.finished = finished ? 1 : 0;
        PutAt(PitBox());
        PitStep(0, true);
        EXPECT_EQ(car->race.pitWorkIndex != 0, !finished);
    }
}

// The lane band runs 0..7 across the outer limits, 7 on the right one.
TEST_F(RaceRules, LaneBandsAtTheOuterLimits) {
    const DrivePath& path = *world->FollowerContext().path;
    const PathNode& node = path.nodes[20];
    const auto across = [&node](float lateral) {
        return FixedVec3{node.position.x + static_cast<int32_t>(std::lrint(lateral * node.direction.y * 65536)),
                         node.position.y - static_cast<int32_t>(std::lrint(lateral * node.direction.x * 65536)),
                         node.position.z};
    };
    PutAt(across(0));
    car->UpdateRaceProgress(0.01f, 1);
    ASSERT_EQ(car->pathNode, 20);
    for (const auto& [lateral, band] : {std::pair{node.leftOuterLimit, 0}, std::pair{node.rightOuterLimit, 7},
                                        std::pair{0.0f, 4}, std::pair{node.leftOuterLimit - 5, 0}}) {
        PutAt(across(lateral));
        car->UpdateRaceProgress(0.01f, 1);
        EXPECT_EQ(car->race.laneBand, band) << lateral;
        EXPECT_EQ(car->resetWaiting, 0);
    }
    PutAt(across(node.rightOuterLimit + 20.5f));
    car->UpdateRaceProgress(0.01f, 1);
    EXPECT_EQ(car->resetWaiting, 1) << "more than 20 m beyond the outer limit";
}

// The camera filters: without a full update they stand at their targets
// (the car a lead time ahead, z at the centre of mass, the look channel's
// angle); stepped, they follow a steady car closely, smooth a jump and
// glide to a look angle with a time constant of 0.15 s.
TEST_F(RaceRules, CameraFiltersFollowTheCarSmoothly) {
    const PathNode& node = world->FollowerContext().path->nodes[40];
    const float savedLag = g_settings.fvLag;
    g_settings.fvLag = 0.1f;
    const FloatVec3 v{20 * node.direction.x, 20 * node.direction.y, 0};
    const auto metres = [this](size_t axis) {
        const int32_t p[3] = {car->position.x, car->position.y, car->position.z};
        return static_cast<float>(p[axis]) / 65536 + (axis == 2 ? car->dry.centreOfMass.z : 0.0f);
    };
    PutAt(node.position);
    car->velocity = v;
    car->controls[CTRL_LOOK] = 7;
    car->UpdateRaceProgress(0.01f, 0);
    const auto& filters = car->race.positionFilters;
    const float lead[3] = {v.x * 0.1f, v.y * 0.1f, 0};
    for (size_t axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(filters[axis].value, metres(axis) + lead[axis], 1e-3f);
    EXPECT_NEAR(car->race.lookFilter.value, -1.0471976f, 1e-6f) << "look channel 7: 60 degrees right";

    // A steady car: the filters close in on it within a step's travel.
    car->controls[CTRL_LOOK] = 4;
    float look15 = 0;
    for (int32_t step = 1; step <= 100; ++step) {
        car->position.x += static_cast<int32_t>(std::lrint(v.x * 0.01f * 65536));
        car->position.y += static_cast<int32_t>(std::lrint(v.y * 0.01f * 65536));
        car->UpdateRaceProgress(0.01f, 1);
        if (step == 15) look15 = car->race.lookFilter.value;
    }
    for (size_t axis = 0; axis < 3; ++axis) EXPECT_NEAR(filters[axis].value, metres(axis), 0.25f) << axis;
    EXPECT_GT(look15, 0.0f);
    EXPECT_LT(look15, 0.5235988f) << "still on its way after one time constant";
    EXPECT_NEAR(car->race.lookFilter.value, 0.5235988f, 1e-3f);

    // A jump of a metre sideways reaches the filter only in part.
    car->position.x += 65536;
    car->UpdateRaceProgress(0.01f, 1);
    EXPECT_GT(metres(0) - filters[0].value, 0.3f);
    g_settings.fvLag = savedLag;
}

// Reversing past five nodes in a row invalidates a hot lap; four do not.
TEST_F(RaceRules, ReversingPastFiveNodesInvalidatesAHotLap) {
    const DrivePath& path = *world->FollowerContext().path;
    const auto node = [&path](int32_t i) -> const PathNode& { return path.nodes[static_cast<size_t>(i)]; };
    for (const int32_t passed : {4, 5}) {
        SCOPED_TRACE(passed);
        TearDown();
        SetUp();
        g_raceState->hotLapping = 1;
        g_raceState->lapValid = 1;
        PutAt(node(40).position);
        car->UpdateRaceProgress(0.01f, 1);
        ASSERT_EQ(car->pathNode, 40);
        for (int32_t c = 40; c > 40 - passed; --c) {
            // Midway back to the node before, rolling backwards.
            const FixedVec3& a = node(c - 1).position;
            const FixedVec3& b = node(c).position;
            PutAt({static_cast<int32_t>((int64_t{a.x} + b.x) / 2), static_cast<int32_t>((int64_t{a.y} + b.y) / 2),
                   static_cast<int32_t>((int64_t{a.z} + b.z) / 2)});
            car->velocity = {-5 * node(c).direction.x, -5 * node(c).direction.y, 0};
            car->UpdateRaceProgress(0.01f, 1);
            EXPECT_EQ(car->pathNode, c - 1);
        }
        EXPECT_EQ(car->race.wrongWaySteps, passed);
        EXPECT_EQ(g_raceState->lapValid, passed < 5 ? 1 : 2);
    }
}

// A restricted area of 15 m radius: 14.99 m from its centre is inside (the
// squares pass 2^31 in 16.16), 15 m is not; the circle counts once until
// another is entered.
TEST_F(RaceRules, ARouteCircleOf15Metres) {
    const FixedVec3 centre = OutsideLane();
    LayoutCircle& circle = g_layout.circles[0];
    circle.record.index = kLayoutCircleIndex;
    circle.record.flags = kLayoutFlagMarker | (15 << 2);
    circle.transform.position = centre;
    g_layout.circleCount = 1;
    struct Case {
        float metres, angle;
        bool inside;
    };
    for (const Case& c : {Case{15, 0, false}, Case{15.01f, 0.7854f, false}, Case{14.99f, 0.7854f, true},
                          Case{14.99f, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.metres << " m at " << c.angle);
        const bool inside = c.inside;
        car->race.lastCircle = 255;
        const int32_t before = car->race.penaltyTime;
        PutAt({centre.x + static_cast<int32_t>(std::lrint(c.metres * std::cos(c.angle) * 65536)),
               centre.y - static_cast<int32_t>(std::lrint(c.metres * std::sin(c.angle) * 65536)), centre.z});
        car->CheckRouteCircles();
        car->CheckRouteCircles();
        Settle();
        EXPECT_EQ(car->race.penaltyTime - before, inside ? 4500 : 0);
        EXPECT_EQ(car->race.lastCircle, inside ? 0 : 255);
    }
}

// Route checkers in order advance the route; one out of order is a wrong route.
TEST_F(RaceRules, RouteCheckersCountInOrder) {
    for (int32_t i = 0; i < 2; ++i) {
        LayoutCircle& circle = g_layout.circles[static_cast<size_t>(i)];
        circle.record.index = kLayoutCircleIndex;
        circle.record.flags = 4 << 2;
        circle.record.heading = static_cast<uint8_t>(1 - i); // circle 1 is the first checker
        circle.transform.position = {OutsideLane().x + i * 100 * 65536, OutsideLane().y, 0};
    }
    g_layout.circleCount = 2;
    PutAt(g_layout.circles[0].transform.position);
    car->CheckRouteCircles();
    Settle();
    EXPECT_EQ(car->race.penaltyTime, 4500) << "checker 1 before checker 0";
    EXPECT_EQ(car->race.routeProgress, 0);
    PutAt(g_layout.circles[1].transform.position);
    car->CheckRouteCircles();
    PutAt(g_layout.circles[0].transform.position);
    car->CheckRouteCircles();
    Settle();
    EXPECT_EQ(car->race.routeProgress, 2);
    EXPECT_EQ(car->race.penaltyTime, 4500);
}

// A halted car asks for a reset at most every 200 steps, and not again while
// the one it asked for is on its way; the reset comes back through the store
// and puts the car on the path.
TEST_F(RaceRules, ResetsAreSpacedBy200StepsAndOneAtATime) {
    const PathNode& node = world->FollowerContext().path->nodes[30];
    PutAt(node.position);
    car->UpdateRaceProgress(0.01f, 1);
    ASSERT_EQ(car->pathNode, 30);
    g_raceState->step = 1000;
    car->HaltForReset();
    car->CheckAutoReset();
    EXPECT_EQ(car->resetPending, 1);
    Settle();
    EXPECT_EQ(car->resetWaiting, 0) << "reset by MPS_CAR_RESET";
    EXPECT_EQ(car->resetPending, 0);
    for (const auto& [later, made] :
         {std::pair{150, 0}, std::pair{199, 0}, std::pair{200, 1}, std::pair{400, 0}}) {
        g_raceState->step = 1000 + later;
        car->speed = 0;
        EXPECT_EQ(car->RequestReset(false), made) << later << " (the reset of 200 not yet come)";
    }
    Settle();
    g_raceState->step = 1600;
    EXPECT_EQ(car->RequestReset(false), 1) << "asked again once the last one came";
}

// A car is not put down on another car. A driver's refused request leaves
// the car as it is; an automatic one (a wreck's driver asking) halts the
// car, whose step asks again every 200 steps; after 15 refusals a car that
// never moves off the place no longer holds it back.
TEST_F(RaceRules, ARefusedResetWaitsHaltedAndAsksAgainEvery200Steps) {
    const PathNode& node = world->FollowerContext().path->nodes[30];
    PutAt(node.position);
    car->UpdateRaceProgress(0.01f, 1);
    ASSERT_EQ(car->pathNode, 30);
    CarObject& other = loop->GiveCar(loop->AddPlayer(0, "Lee", PLAYER_LOCAL_AI));
    other.radius = 2;
    // Standing where the car would be put: halfway to the next node.
    const PathNode& next = world->FollowerContext().path->nodes[31];
    const FixedVec3 checked = {node.position.x + (next.position.x - node.position.x) / 2,
                               node.position.y + (next.position.y - node.position.y) / 2, node.position.z};
    other.position = checked;
    ASSERT_GT(std::hypot((next.position.x - node.position.x) / 65536.0,
                         (next.position.y - node.position.y) / 65536.0),
              2.0);
    const uint32_t flags = g_multiplayer.raceFlags;
    g_multiplayer.raceFlags |= kRaceFlagResetsAllowed;
    g_raceState->step = 800;
    EXPECT_EQ(car->RequestReset(true), 0);
    EXPECT_EQ(car->resetWaiting, 0) << "the driver is told, and may drive on";
    g_raceState->step = 1000;
    EXPECT_EQ(car->RequestReset(false), 0);
    Settle();
    EXPECT_EQ(car->resetPending, 0) << "refused: another car stands there";
    EXPECT_EQ(car->resetWaiting, 1) << "halted to ask again";
    g_raceState->step = 1199;
    car->CheckAutoReset();
    EXPECT_EQ(car->race.lastResetStep, 1000) << "asked again only 200 steps after the refusal";
    for (int32_t refusal = 2; refusal <= 15; ++refusal) {
        g_raceState->step = 800 + 200 * refusal;
        car->CheckAutoReset();
        ASSERT_EQ(car->race.lastResetStep, g_raceState->step);
        ASSERT_EQ(car->resetPending, 0) << "refusal " << refusal;
    }
    g_raceState->step += 200;
    car->CheckAutoReset();
    EXPECT_EQ(car->resetPending, 1) << "put down at last, the place still taken";
    Settle();
    EXPECT_EQ(car->resetWaiting, 0);
    EXPECT_EQ(car->race.resetRefusals, 0);
    // Put down regardless of the traffic, but clear of the car on its place.
    EXPECT_GE(std::hypot((car->position.x - other.position.x) / 65536.0,
                         (car->position.y - other.position.y) / 65536.0),
              car->radius + other.radius);
    g_multiplayer.raceFlags = flags;
}

// A car halted for a reset: below -20 m, above 80 m or faster than 200 m/s.
TEST_F(RaceRules, HaltedBeyondTheAttitudeLimits) {
    struct Case {
        float z, speed;
        bool halted;
    };
    for (const Case& c : {Case{85, 0, true}, Case{80, 0, false}, Case{-20, 0, false}, Case{-20.1f, 0, true},
                          Case{0, 200, false}, Case{0, 200.5f, true}}) {
        car->resetWaiting = 0;
        car->position.z = static_cast<int32_t>(std::lrint(c.z * 65536));
        car->speed = c.speed;
        car->CheckLimitsFlagsAndDamage(slot);
        EXPECT_EQ(car->resetWaiting != 0, c.halted) << c.z << " m, " << c.speed << " m/s";
    }
}

// A car a lap ahead 8 nodes behind gets the blue flag shown on the fifth
// check in a row (checks 32 steps apart); 9 nodes behind, none.
TEST_F(RaceRules, BlueFlagForALappingCarWithinEightNodes) {
    for (const int32_t gap : {8, 9}) {
        SCOPED_TRACE(gap);
        TearDown();
        SetUp();
        g_raceState->raceLength = 10;
        const uint8_t other = loop->AddPlayer(0, "Lee", PLAYER_LOCAL_AI);
        CarObject& lapping = loop->GiveCar(other);
        const int32_t otherSlot = g_raceState->FindSlotIndexById(other);
        g_raceState->raceOrder[0] = static_cast<uint8_t>(otherSlot);
        g_raceState->raceOrder[1] = static_cast<uint8_t>(slot);
        g_raceState->orderLength = 2;
        const DrivePath& path = *world->FollowerContext().path;
        for (CarObject* each : {car, &lapping}) {
            each->speed = 40;
            each->race.paceThreshold = 5;
            each->race.lateralOffset = 0;
        }
        car->pathNode = 50;
        car->race.lapsDone = 3;
        PutAt(path.nodes[50].position);
        lapping.pathNode = 50 - gap;
        lapping.race.lapsDone = 4;
        int32_t shownAt = -1;
        for (int32_t check = 1; check <= 6; ++check) {
            g_raceState->step = 32 * check;
            car->CheckLimitsFlagsAndDamage(slot);
            Settle();
            if (shownAt < 0 && (car->race.flagBits & 1)) shownAt = check;
        }
        EXPECT_EQ(shownAt, gap == 8 ? 5 : -1);
    }
}

class HeardSounds final : public InterfaceSoundListener {
public:
    std::vector<int32_t> played;
    void Play(int32_t sound) override { played.push_back(sound); }
};

// A toggle the car can follow switches; one it cannot says why with the
// refusal sound, to its own driver only: an AI driver presses the limiter at
// every pit entry, whatever its car has.
TEST_F(RaceRules, AToggleTheCarCannotFollowSaysWhyToItsOwnDriver) {
    struct Case {
        int32_t channel;
        uint8_t vehicleClass;
        bool fitted; // the limiter or the traction control
        bool zones;  // the track's speed-limit areas
        uint8_t kind;
        int32_t switched; // the engine running, the limiter speed, the traction control on
        const char* said; // empty: silent
    };
    const Case cases[] = {
        {CTRL_IGNITION, 5, true, true, PLAYER_LOCAL_HUMAN, 1, ""},
        {CTRL_IGNITION, 10, true, true, PLAYER_LOCAL_HUMAN, 0, "This car does not have a starter motor"},
        {CTRL_PIT_LIMITER, 5, true, true, PLAYER_LOCAL_HUMAN, 80, ""},
        {CTRL_PIT_LIMITER, 5, false, true, PLAYER_LOCAL_HUMAN, 0, "This car does not have a pit lane speed limiter"},
        {CTRL_PIT_LIMITER, 5, true, false, PLAYER_LOCAL_HUMAN, 0, "There is no speed limit zone on this track"},
        {CTRL_PIT_LIMITER, 5, false, true, PLAYER_LOCAL_AI, 0, ""},
        {CTRL_TRACTION, 5, true, true, PLAYER_LOCAL_HUMAN, 1, ""},
        {CTRL_TRACTION, 5, false, true, PLAYER_LOCAL_HUMAN, 0, "This car does not have traction control"},
    };
    HeardSounds sounds;
    SetInterfaceSoundListener(&sounds);
    const int32_t zones = world->speedLimitAreaCount;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + (c.said[0] ? std::string(": ") + c.said : std::string()));
        ClearMessageLines();
        sounds.played.clear();
        Player()->join.kind = c.kind;
        car->vehicleClass = c.vehicleClass;
        car->flags = c.fitted ? car->flags | CARFLAG_PIT_LIMITER : car->flags & ~CARFLAG_PIT_LIMITER;
        car->aidFlags = static_cast<uint8_t>(c.fitted ? car->aidFlags | 1 : car->aidFlags & ~1);
        world->speedLimitAreaCount = c.zones ? zones : 0;
        car->engine.Stop();
        car->engine.engineSpeed = 0;
        car->pitLimiterSpeed = 0;
        car->tractionControlOn = 0;
        car->controls[static_cast<size_t>(c.channel)] = 1;
        car->ApplyToggleRequests();
        const int32_t switched = c.channel == CTRL_IGNITION      ? car->engine.running
                                 : c.channel == CTRL_PIT_LIMITER ? car->pitLimiterSpeed
                                                                 : car->tractionControlOn;
        EXPECT_EQ(switched, c.switched);
        EXPECT_EQ(car->controls[static_cast<size_t>(c.channel)], 0);
        if (c.said[0]) {
            EXPECT_TRUE(test::HasLiveLine(c.said));
            EXPECT_EQ(sounds.played, std::vector<int32_t>{SMP_INVALID_KEY});
        } else {
            EXPECT_TRUE(test::LiveLineTexts().empty());
            EXPECT_TRUE(sounds.played.empty());
        }
    }
    world->speedLimitAreaCount = zones;
    SetInterfaceSoundListener(nullptr);
}

} // namespace
} // namespace qv
