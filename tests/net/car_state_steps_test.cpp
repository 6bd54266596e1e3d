// Car states in the race loop: a state taken for a remote car waits for the
// race step it was sent at and is applied at that step, never earlier; the
// states a machine must not take are refused before they wait.
#include "net/car_states.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "tests/support/store_loop.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_object.h"
#include "vehicle/car_state_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

namespace qv {
namespace {

using test::StoreLoop;
using StateRecord = std::array<uint8_t, kCarStateRecordSize>;

constexpr int32_t kStepNow = 1000;

// A guest's machine (connection 1) in a live race at step 1000: the host's
// driver Hugo (connection 0) has a remote car here, the guest drives its own.
struct LiveCars {
    StoreLoop loop{2, 1};
    uint8_t hugo = 0, own = 0;
    CarObject* hugoCar = nullptr;
    std::unique_ptr<CarObject> sender = test::LoadTestCar("FGT");

    LiveCars() {
        g_sessionKind = SESSION_RACE;
        g_sessionState = SESSION_STATE_LIVE;
        hugo = loop.AddPlayer(0, "Hugo", PLAYER_REMOTE_HUMAN);
        own = loop.AddPlayer(1, "Gus", PLAYER_LOCAL_HUMAN);
        hugoCar = Give(hugo, 1);
        Give(own, 0);
        g_raceState->step = kStepNow;
        // Hugo's car where his machine has it: 40 m on, moving at 20 m/s.
        sender->position = {40 << 16, 5 << 16, 0};
        sender->velocity = {20.0f, 0, 0};
        sender->speed = 20.0f;
    }
    ~LiveCars() {
        g_sessionState = SESSION_STATE_IDLE;
        g_sessionKind = SESSION_NONE;
    }
    static CarObject* Give(uint8_t id, uint8_t remote) {
        CarObject* car = test::LoadTestCar("FGT").release(); // the race state deletes it
        car->isRemote = remote;
        car->resetStep = kStepNow - 500; // no reset lately
        car->stepCount = kStepNow;
        g_raceState->FindPlayerById(id)->car = car;
        return car;
    }
    StateRecord State(uint8_t id) const {
        StateRecord record{};
        PackCarState(*sender, 0, id, record.data());
        return record;
    }
    // One race step as the loop runs it: the due states, then the step counted.
    void Step() {
        ApplyDueCarStates();
        ++g_raceState->step;
        for (int32_t i = 0; i < g_raceState->playerCount; ++i)
            if (CarObject* car = g_raceState->players[i].car) ++car->stepCount;
    }
};

TEST(MultiplayerStep, ACarStateWaitsForItsStepAndIsAppliedThere) {
    test::UseTestCarBodies();
    LiveCars race;
    const FixedVec3 start = race.hugoCar->position;
    ASSERT_TRUE(ApplyCarStateRecord(race.State(race.hugo).data(), kStepNow + 3, 0, "test"));
    // A second state for an earlier or the same step, while one waits, is not taken.
    EXPECT_FALSE(ApplyCarStateRecord(race.State(race.hugo).data(), kStepNow + 3, 0, "test"));
    EXPECT_FALSE(ApplyCarStateRecord(race.State(race.hugo).data(), kStepNow + 1, 0, "test"));
    for (int32_t i = 0; i < 3; ++i) {
        race.Step();
        EXPECT_EQ(race.hugoCar->position.x, start.x) << "not before its step";
    }
    race.Step(); // step 1003: the state's own
    EXPECT_NEAR(race.hugoCar->position.x / 65536.0, 40.0, 0.01);
    EXPECT_FALSE(g_raceState->FindPlayerById(race.hugo)->stateWaiting);
    // A later state waits again; one from the step already run is applied at the next.
    ASSERT_TRUE(ApplyCarStateRecord(race.State(race.hugo).data(), RaceStepCount() - 1, 0, "test"));
    race.Step();
    EXPECT_FALSE(g_raceState->FindPlayerById(race.hugo)->stateWaiting);
}

TEST(MultiplayerStep, CarStatesAMachineMustNotTakeAreRefused) {
    test::UseTestCarBodies();
    struct Case {
        const char* what;
        bool own;          // the guest's own car's state
        int32_t from;      // the connection it came from (-1: the host's relay)
        int32_t step;      // race step now
        uint8_t remote;    // Hugo's car here is remote
    };
    const Case cases[] = {
        {"the own car's", true, -1, kStepNow, 1},
        {"another connection's player", false, 1, kStepNow, 1},
        {"before the race's first 100 steps", false, 0, 99, 1},
        {"a car this machine drives", false, 0, kStepNow, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveCars race;
        race.hugoCar->isRemote = c.remote;
        g_raceState->step = c.step;
        EXPECT_FALSE(ApplyCarStateRecord(race.State(c.own ? race.own : race.hugo).data(), c.step, c.from, "test"));
    }
    LiveCars race;
    g_sessionState = SESSION_STATE_IDLE;
    EXPECT_FALSE(ApplyCarStateRecord(race.State(race.hugo).data(), kStepNow, 0, "test")) << "not outside a live race";
}

} // namespace
} // namespace qv
