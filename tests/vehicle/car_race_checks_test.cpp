// The host's checks on a car: whether a reset place is safe, and the
// wrong-way counter with its warnings and automatic action.
#include "vehicle/car_object.h"

#include "core/message_lines.h"
#include "core/settings.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/multiplayer_state.h"
#include "net/session_immediates.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "tests/support/test_bodies.h"
#include "tests/support/test_paths.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/body_maths.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

// One step of the loop is 10 degrees. The loop's nodes are 0 to 35 and the three of the pit lane
// 36 to 38, so 39 is past the path.
constexpr int32_t kLoopNodes = 36;
constexpr float kCarRadius = 2;

// A car 2 m round and 2 m wide.
void MakeRound(CarObject& car) {
    car.radius = kCarRadius;
    car.halfWidth = 1;
}

struct OtherCar {
    float x = 0, y = 0;   // metres from the place asked for
    float vx = 0, vy = 0; // m/s
    // Puts a pending reset 4.5 m along x from the place asked for, whatever `x` and `y` are; those
    // then say only where the car stands now.
    bool pendingNear = false;
    uint8_t halted = 0; // waiting for its own reset
};

struct ResetCase {
    const char* name;
    int32_t node;
    float lateral;
    uint8_t onSurface;
    std::vector<OtherCar> others;
    ResetRefusal result;
    float placedLateral; // the lateral offset settled on
    uint8_t adjusted;
};

TEST(CarResetPlace, APlaceIsFreeUnlessAnotherCarIsNearComingOrResetThere) {
    const DrivePath path = test::MakeCirclePath(kLoopNodes, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An offset beyond the limit is pulled in, not refused: -30 becomes -9, while 5.5 stays and
    // only sets `adjusted`. A car closing in from 12 m at 4 m/s makes the place refused; the same
    // car with its speed turned round does not.
    const std::vector<ResetCase> cases = {
        {"on the road", 4, 2, 0, {}, RESET_FREE, 2, 0},
        {"asked onto the surface", 4, 2, 1, {}, RESET_FREE, 2, 1},
        {"beyond the road's edge", 4, 5.5f, 0, {}, RESET_FREE, 5.5f, 1},
        {"beyond the run-off", 4, -30, 0, {}, RESET_FREE, -9, 1},
        {"the last node, halfway to the first", kLoopNodes - 1, 0, 0, {}, RESET_FREE, 0, 0},
        {"a car standing 3 m off", 4, 0, 0, {{3, 0}}, RESET_NEAR_CAR, 0, 0},
        {"a car 12 m off coming at 4 m/s", 4, 0, 0, {{0, -12, 0, 4}}, RESET_NEAR_CAR, 0, 0},
        {"a car 12 m off going away", 4, 0, 0, {{0, -12, 0, -4}}, RESET_FREE, 0, 0},
        {"a car reset 4.5 m off", 4, 0, 0, {{0, 40, 0, 0, true}}, RESET_NEAR_RESET_CAR, 0, 0},
        {"a wreck halted 3 m off", 4, 0, 0, {{3, 0, 0, 0, false, 1}}, RESET_FREE, 0, 0},
        {"a halted wreck reset near", 4, 0, 0, {{3, 0, 0, 0, true, 1}}, RESET_NEAR_RESET_CAR, 0, 0},
        {"the later car's conflict counts",
         4,
         0,
         0,
         {{3, 0}, {0, 40, 0, 0, true}},
         RESET_NEAR_RESET_CAR,
         0,
         0},
        {"no node", -1, 0, 0, {}, RESET_BAD_NODE, 0, 0},
        {"a pit-lane node", kLoopNodes, 0, 0, {}, RESET_BAD_NODE, 0, 0},
        {"past the path", kLoopNodes + 3, 0, 0, {}, RESET_BAD_NODE, 0, 0},
        {"no lateral offset", 4, nan, 0, {}, RESET_BAD_NODE, 0, 0},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        CarObject own;
        MakeRound(own);
        own.pathFollower->path = &path;
        // The own car sits on the place: its own slot never objects.
        datagen::LendRaceSlot(0, own);
        std::vector<std::unique_ptr<CarObject>> others;
        // A first check with no offset, made before this case lends its other cars, gives the
        // middle of the place. The other cars are laid out around it, and the offset is later
        // measured from it.
        CarResetRequest probe{0, 1, 0, 0, c.node, 0, {}};
        const bool goodNode = own.CheckResetPlace(probe, 0) != RESET_BAD_NODE;
        own.position = probe.position;
        for (const OtherCar& o : c.others) {
            auto car = std::make_unique<CarObject>();
            MakeRound(*car);
            const FixedVec3 at{WrapAdd(probe.position.x, MetresToFixed(o.x)),
                               WrapAdd(probe.position.y, MetresToFixed(o.y)), probe.position.z};
            car->velocity = {o.vx, o.vy, 0};
            car->resetWaiting = o.halted;
            if (o.pendingNear) {
                car->position = at;
                car->resetPending = 1;
                // The two radii together are 4 m, so at 4.5 m the circles would not touch; the
                // expected refusal shows that a pending reset is given more room than that.
                car->resetPosition = {WrapAdd(probe.position.x, MetresToFixed(4.5f)), probe.position.y,
                                      probe.position.z};
            } else {
                car->position = at;
            }
            // Slot 0 is the own car's, so the first other car gets 1. The size is read before the
            // push below, which would otherwise shift the slots by one.
            datagen::LendRaceSlot(static_cast<int32_t>(others.size()) + 1, *car);
            others.push_back(std::move(car));
        }

        CarResetRequest request{0, 1, c.onSurface, 0, c.node, c.lateral, {}};
        EXPECT_EQ(own.CheckResetPlace(request, 0), c.result);
        // A place refused for traffic still has its position, offset and `adjusted` filled in, so
        // these are checked then too; a bad node leaves no place to measure.
        if (c.result != RESET_BAD_NODE) {
            ASSERT_TRUE(goodNode);
            EXPECT_EQ(request.adjusted, c.adjusted);
            EXPECT_FLOAT_EQ(request.lateral, c.placedLateral);
            // The place lies that far right of the centre line, between the node and the next.
            const FloatVec3 centre = test::Metres(probe.position);
            const FloatVec3 placed = test::Metres(request.position);
            // Node n lies at n times 10 degrees and the place half a step on: 45 degrees for node
            // 4, 355 for node 35.
            const float along = 2 * 3.14159265f / kLoopNodes * (static_cast<float>(c.node) + 0.5f);
            // Projecting on the radius gives the offset to the right, because the loop is driven
            // anticlockwise and its right side faces outward.
            const float outward = (placed.x - centre.x) * std::cos(along) + (placed.y - centre.y) * std::sin(along);
            EXPECT_NEAR(outward, c.placedLateral, 0.05f);
            // The chord's middle.
            EXPECT_NEAR(std::hypot(centre.x, centre.y), test::kCircleRadius * std::cos(3.14159265f / kLoopNodes),
                        0.05f);
            // atan2 gives angles from -180 to 180 degrees, so the 355 expected for the last node
            // is brought to -5 first.
            EXPECT_NEAR(std::atan2(centre.y, centre.x), std::remainder(along, 2 * 3.14159265f), 0.01f);
        }
        datagen::ReturnLentRaceSlots();
    }
}

// A reset forced after its refusals is put down regardless of the traffic,
// but never where a car stands: on the first place clear of cars from its
// node on, or not at all.
TEST(CarResetPlace, AForcedResetIsNeverPutDownOnACar) {
    const DrivePath path = test::MakeCirclePath(kLoopNodes, 3);
    CarObject own;
    MakeRound(own);
    own.pathFollower->path = &path;
    datagen::LendRaceSlot(0, own);
    std::vector<std::unique_ptr<CarObject>> wrecks;
    // The result of the check is ignored: only the position is wanted, and that is filled in even
    // when cars already standing nearby make the check refuse.
    const auto standAt = [&](int32_t node) {
        CarResetRequest at{0, 1, 0, 0, node, 0, {}};
        own.CheckResetPlace(at, 0);
        auto car = std::make_unique<CarObject>();
        MakeRound(*car);
        car->position = at.position;
        datagen::LendRaceSlot(static_cast<int32_t>(wrecks.size()) + 1, *car);
        wrecks.push_back(std::move(car));
    };
    standAt(4); // on the place asked for
    CarResetRequest request{0, 1, 0, 0, 4, 0, {}};
    ASSERT_TRUE(own.FindForcedResetPlace(request, 0));
    EXPECT_EQ(request.node, 5);
    const FloatVec3 placed = test::Metres(request.position), wreck = test::Metres(wrecks[0]->position);
    EXPECT_GE(std::hypot(placed.x - wreck.x, placed.y - wreck.y), 2 * kCarRadius);
    // Cars on every place it may take: it waits.
    for (int32_t node = 5; node < 14; ++node) standAt(node);
    // The first search moved the request on to node 5, so it is built afresh to start from node 4
    // again. Cars now stand at nodes 4 to 13.
    request = {0, 1, 0, 0, 4, 0, {}};
    EXPECT_FALSE(own.FindForcedResetPlace(request, 0));
    datagen::ReturnLentRaceSlots();
}

TEST(CarResetPlace, ARacingCarUpToThirtyNodesBehindRaisesAYellowFlag) {
    DrivePath path = test::MakeCirclePath(kLoopNodes, 3);
    World world;
    world.configPath = &path;
    g_world = &world;
    struct YellowCase {
        const char* name;
        int32_t requestNode;
        int32_t otherNode;
        float otherSpeed; // m/s; its pace threshold is 5
        uint32_t raceFlags;
        ResetRefusal result;
    };
    // The distance behind is counted round the loop: from node 30 to node 4 it is 4 - 30 + 36 =
    // 10. By that count a car one node ahead is 35 behind, past the limit of 30.
    const std::vector<YellowCase> cases = {
        {"10 nodes behind", 20, 10, 20, 0, RESET_YELLOW_FLAG},
        {"1 node behind", 20, 19, 20, 0, RESET_YELLOW_FLAG},
        {"30 nodes behind", 31, 1, 20, 0, RESET_YELLOW_FLAG},
        {"31 nodes behind", 32, 1, 20, 0, RESET_FREE},
        {"behind across the loop's end", 4, 30, 20, 0, RESET_YELLOW_FLAG},
        {"at the same node", 20, 20, 20, 0, RESET_FREE},
        {"ahead", 20, 21, 20, 0, RESET_FREE},
        {"slower than its pace threshold", 20, 10, 4, 0, RESET_FREE},
        {"wrong way allowed: no flags", 20, 10, 20, kRaceFlagWrongWayAllowed, RESET_FREE},
        {"not on the path", 20, -1, 20, 0, RESET_FREE},
    };
    for (const YellowCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_multiplayer.raceFlags = c.raceFlags;
        CarObject own;
        MakeRound(own);
        own.pathFollower->path = &path;
        datagen::LendRaceSlot(0, own);
        CarObject other;
        MakeRound(other);
        // Its path node alone puts it behind the place; standing this far off, it cannot cause a
        // refusal for nearness.
        other.position = {MetresToFixed(500), MetresToFixed(500), 0}; // far from every place
        other.speed = c.otherSpeed;
        other.race.paceThreshold = 5;
        other.pathNode = c.otherNode;
        datagen::LendRaceSlot(1, other);
        CarResetRequest request{0, 1, 0, 0, c.requestNode, 0, {}};
        EXPECT_EQ(own.CheckResetPlace(request, 0), c.result);
        datagen::ReturnLentRaceSlots();
    }
    g_multiplayer.raceFlags = 0;
    world.configPath = nullptr;
    g_world = nullptr;
}

// The buffer starts zeroed, so it reads as an empty string if nothing is written. Returning a
// std::string makes the comparisons go by text and not by address.
std::string NewestLine() {
    char text[kMessageLineSize] = {};
    int32_t codePage = 0;
    RecallOlderLine(text, -1, sizeof text, codePage);
    return text;
}

TEST(CarResetPlace, TheRefusalSaysWhy) {
    const std::array<std::pair<int32_t, const char*>, 5> reasons = {{
        {RESET_NEAR_CAR, "Can't reset - could hit another car"},
        {RESET_NEAR_RESET_CAR, "Can't reset - could hit a recently reset car"},
        {RESET_YELLOW_FLAG, "Can't reset - would cause a yellow flag"},
        {RESET_BAD_NODE, "Can't reset - too dangerous"},
        {0, "Can't reset - too dangerous"},
    }};
    for (const auto& [reason, text] : reasons) {
        ShowResetRefusal(reason);
        EXPECT_EQ(NewestLine(), text);
    }
    // The lines outlive the test and would otherwise still be there for later ones.
    ClearMessageLines();
}

// The automatic-action packets this machine handles itself.
std::vector<std::array<uint8_t, 4>> g_actions;
// The bytes are copied, so the record does not depend on the packet's buffer afterwards. The first
// is the packet type, the second the player's id and the third the action the warning tells of.
void KeepAction(const uint8_t* packet, int32_t, int32_t) {
    g_actions.push_back({packet[0], packet[1], packet[2], packet[3]});
}

// The host alone with one player of `kind` driving `car`.
struct WrongWayHost {
    int32_t savedAutoKick = g_settings.autoKick;
    int32_t savedCount = g_connections.count;

    WrongWayHost(CarObject& car, uint8_t kind, int32_t autoKick) {
        g_settings.autoKick = autoKick;
        g_connections.count = 1;
        g_connections.ownIndex = 0;
        datagen::LendRaceSlot(0, car);
        RacePlayer& player = g_raceState->players[0];
        player.join.kind = kind;
        player.join.playerId = 9;
        player.join.connectionIndex = 0;
        g_actions.clear();
        SetImmediateHandler(MPI_AUTO_ACTION, KeepAction);
    }
    // Runs also when an ASSERT leaves the test early. The tests declare the host after the car, so
    // the slot is given back while the car still exists.
    ~WrongWayHost() {
        InstallSessionImmediateHandlers(); // the real handler of type 68 back
        datagen::ReturnLentRaceSlots();
        g_connections.count = savedCount;
        g_settings.autoKick = savedAutoKick;
    }
};

TEST(CarWrongWay, TheCounterWarnsAtItsMarksAndActsAtSixtyAtOnce) {
    CarObject car;
    car.gear = 3;
    WrongWayHost host(car, PLAYER_LOCAL_HUMAN, 1);

    // Lifted off: one a step; the first mark only warns, whatever the host's action.
    car.wrongWayCounter = 13;
    // 13 becomes 14 and nothing is said; the next step reaches the first mark, 15.
    EXPECT_EQ(car.CountWrongWay(), 0);
    EXPECT_EQ(car.CountWrongWay(), 1);
    ASSERT_EQ(g_actions.size(), 1u);
    EXPECT_EQ(g_actions[0], (std::array<uint8_t, 4>{MPI_AUTO_ACTION, 9, 0, 2}));

    // Part throttle: three a step; the second mark tells the host's action.
    car.controls[CTRL_THROTTLE] = 0x1000;
    car.wrongWayCounter = 43;
    // 43 + 3 = 46 jumps over the second mark, 45, and still gives the warning, so passing a mark
    // counts as reaching it.
    EXPECT_EQ(car.CountWrongWay(), 2);
    EXPECT_EQ(car.wrongWayCounter, 46);
    ASSERT_EQ(g_actions.size(), 2u);
    EXPECT_EQ(g_actions[1][2], 1);

    // Full throttle from 58: 64 passes 60 and acts at once, without the second warning.
    car.controls[CTRL_THROTTLE] = 0xFFFF;
    car.wrongWayCounter = 58;
    EXPECT_EQ(car.CountWrongWay(), 3);
    EXPECT_EQ(car.wrongWayCounter, 64);
    EXPECT_EQ(g_actions.size(), 2u) << "the action goes to the guests, the host's own player is not kicked";

    // In neutral it counts one, throttle or not.
    car.gear = 1;
    // 65 is past 60, yet the result is 0: the action belongs to the step that passes the mark and
    // is not repeated. The throttle is still full, which in gear would have added six.
    EXPECT_EQ(car.CountWrongWay(), 0);
    EXPECT_EQ(car.wrongWayCounter, 65);
}

TEST(CarWrongWay, AComputerDriverIsSentToWatchAndWrongWayMayBeAllowed) {
    CarObject car;
    car.gear = 3;
    WrongWayHost host(car, PLAYER_LOCAL_AI, 0);
    car.wrongWayCounter = 44;
    EXPECT_EQ(car.CountWrongWay(), 2);
    ASSERT_EQ(g_actions.size(), 1u);
    // The host's setting is 0 here, so the 3 comes from the kind of driver.
    EXPECT_EQ(g_actions[0][2], 3) << "spectate, not the host's 'no'";

    const uint32_t saved = g_multiplayer.raceFlags;
    g_multiplayer.raceFlags |= kRaceFlagWrongWayAllowed;
    // One step short of the first mark, so a count made in spite of the flag would show in both
    // the result and the counter.
    car.wrongWayCounter = 14;
    EXPECT_EQ(car.CountWrongWay(), 0);
    EXPECT_EQ(car.wrongWayCounter, 14);
    g_multiplayer.raceFlags = saved;
}

} // namespace
} // namespace qv
