// Players reach the race only through the store loop: join requests, car
// choices, slots and ids.
#include "core/car_catalogue.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/multiplayer_state.h"
#include "net/player_ids.h"
#include "net/store_packets.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_state.h"
#include "tests/support/store_loop.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace qv {
namespace {

using test::StoreLoop;

TEST(StoreRoute, TwentyAiRequestsFillTheSinglePlayerGrid) {
    StoreLoop loop;
    // The loop below overwrites this global setting, so the old value is kept and put back before
    // the checks.
    const std::string selected = g_settings.selectedCar;
    // Each AI takes the car selected when it was added.
    for (int32_t i = 0; i < 21; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "AI %d", i);
        // The index also picks the car, so the 20 accepted players must end up with 20 different
        // names.
        CopyStringPadded(g_settings.selectedCar, CarCatalogue()[static_cast<size_t>(i % kCarCount)].fullName,
                         sizeof g_settings.selectedCar);
        SendAddAiRequest(name, i);
        // The loop runs between requests, before the next pass changes the selected car.
        loop.RunFrames(3);
    }
    CopyStringPadded(g_settings.selectedCar, selected.c_str(), sizeof g_settings.selectedCar);
    RaceState& race = *g_raceState;
    ASSERT_EQ(race.playerCount, 20) << "the 21st is refused";
    std::set<int> ids;
    std::set<std::string> cars;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const RacePlayer& player = race.players[i];
        EXPECT_EQ(player.join.kind, PLAYER_LOCAL_AI);
        EXPECT_TRUE(player.hasChoice) << i;
        EXPECT_EQ(player.carChangeSent, 0) << i;
        ids.insert(player.join.playerId);
        cars.insert(player.carChoice.carName.data());
    }
    // A set drops duplicates, so a size of 20 proves that no two players share an id; the same
    // holds for the car names.
    EXPECT_EQ(ids.size(), 20u);
    EXPECT_EQ(cars.size(), 20u);
    EXPECT_EQ(ids.count(0), 0u);
}

TEST(StoreRoute, ACarChoiceTravelsEncipheredAndArrivesWhole) {
    StoreLoop loop;
    RacePlayer sender;
    std::strcpy(sender.join.name.data(), "Kim");
    sender.join.playerId = 7;
    sender.join.flags = 0x208;
    sender.carChoice.Fill(CarCatalogue()[3].fullName);
    uint8_t packet[kCarInfoSize];
    sender.BuildCarChange(packet);
    // The setup must differ from its plain bytes in the packet, while the part of the choice
    // before it, from byte 8 on, is sent as it is.
    EXPECT_NE(std::memcmp(packet + kCarInfoSetupOffset, &sender.carChoice.setup, sizeof(CarSetup)), 0);
    EXPECT_EQ(std::memcmp(packet + 8, &sender.carChoice, kCarInfoSetupOffset - 8), 0);
    RacePlayer receiver;
    receiver.join = sender.join;
    receiver.join.kind = PLAYER_REMOTE_HUMAN; // the kind is no part of the key
    receiver.ApplyCarChange(packet);
    // The receiver has just the packet and its own copy of the join data, so equal bytes here mean
    // that the setup was deciphered from those.
    EXPECT_EQ(std::memcmp(&receiver.carChoice, &sender.carChoice, sizeof(PlayerCarChoice)), 0);
}

TEST(StoreRoute, AFourthPlayerOfOneConnectionIsRefusedInMultiplayer) {
    StoreLoop loop(2, 0);
    for (const char* name : {"A", "B", "C", "D"}) loop.AddPlayer(1, name, PLAYER_REMOTE_AI);
    // Nobody joins on another connection, so the race total and the count for connection 1 must
    // both stop at three.
    EXPECT_EQ(g_raceState->playerCount, 3);
    EXPECT_EQ(CountConnPlayers(1), 3);
}

TEST(StoreRoute, RemovingASlotRenumbersTheRaceOrder) {
    StoreLoop loop;
    for (const char* name : {"A", "B", "C", "D", "E"}) loop.AddPlayer(0, name, PLAYER_LOCAL_AI);
    RaceState& race = *g_raceState;
    // The order holds slot indices. Removing slot 2 drops that entry and lowers the higher ones by
    // one: 4 becomes 3, 3 becomes 2, and 1 and 0 stay.
    race.raceOrder = {4, 3, 2, 1, 0};
    race.orderLength = 5;
    // The id must be read before the removal, because slot 2 holds D afterwards.
    const uint8_t removed = race.players[2].join.playerId;
    loop.Receive(0, {{MPS_GRID_EDIT, 0, removed, removed}});
    EXPECT_EQ(race.playerCount, 4);
    EXPECT_EQ(std::string(race.players[2].join.name.data()), "D");
    EXPECT_EQ(race.orderLength, 4);
    EXPECT_EQ((std::vector<int>(race.raceOrder.begin(), race.raceOrder.begin() + 4)),
              (std::vector<int>{3, 2, 1, 0}));
}

TEST(StoreRoute, NoIdOfTheLast64IsGivenAgain) {
    StoreLoop loop;
    std::vector<uint8_t> given;
    // An 8-bit id has 255 nonzero values, so 300 draws must repeat some and the window is really
    // tested.
    for (int32_t i = 0; i < 300; ++i) {
        const uint8_t id = AllocatePlayerId();
        ASSERT_NE(id, 0);
        // With 100 ids given, the search starts at index 36 and covers the latest 64.
        const size_t from = given.size() > 64 ? given.size() - 64 : 0;
        EXPECT_EQ(std::count(given.begin() + static_cast<long>(from), given.end(), id), 0) << i;
        given.push_back(id);
    }
    // A removed player's id is remembered too.
    const uint8_t id = loop.AddPlayer(0, "Gone", PLAYER_LOCAL_AI);
    // These 70 entries push the id's allocation out of the 64 remembered, so just the removal
    // below can keep it from being given again.
    for (int32_t i = 0; i < 70; ++i) RememberUsedId(0);
    loop.Receive(0, {{MPS_GRID_EDIT, 0, id, id}});
    // After 63 more ids the removed one is still among the last 64.
    for (int32_t i = 0; i < 63; ++i) EXPECT_NE(AllocatePlayerId(), id);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST(StoreRoute, AKnockedObjectPenalisesTheNearestLocalHuman) {
    test::StoreLoop loop;
    const uint8_t human = loop.AddPlayer(0, "Kim", PLAYER_LOCAL_HUMAN);
    const uint8_t ai = loop.AddPlayer(0, "Bot", PLAYER_LOCAL_AI);
    g_raceState->step = 100000;
    CarObject& humanCar = loop.GiveCar(human);
    CarObject& aiCar = loop.GiveCar(ai);
    humanCar.radius = aiCar.radius = 2;
    // Positions are fixed point with 16 fraction bits, so Kim stands at 10 m and the AI at 30 m.
    humanCar.position = {10 << 16, 0, 0};
    aiCar.position = {30 << 16, 0, 0};
    const auto knock = [&](int32_t x) {
        ReportObjectHit(FixedVec3{x << 16, 0, 0}, 1.0f);
        // The report alone is not enough for the checks: a pass of the loop with no packets
        // follows it before any penalty is read.
        loop.Receive(0, {});
    };
    knock(12); // within 1 + 2 m of Kim
    // Kim is 2 m away, inside the 3 m reach. Penalty time counts hundredths of a second, so 200 is
    // two seconds.
    EXPECT_EQ(humanCar.race.penaltyTime, 200);
    knock(31); // nearest is the AI: no penalty for anyone
    // Both cars are 10 m away, well beyond reach, so Kim's total must stay at 200.
    knock(20); // nobody near
    EXPECT_EQ(humanCar.race.penaltyTime, 200);
    EXPECT_EQ(aiCar.race.penaltyTime, 0);
}

TEST(StoreRoute, AResetHeadingFollowsThePathAndTurnsAtTheEdges) {
    PathNode node;
    node.direction = {0, 1, 0}; // heading 0 along +y
    node.leftRoadLimit = -4;
    node.rightRoadLimit = 4;
    node.leftOuterLimit = -8;
    node.rightOuterLimit = 8;
    // This is pi / 4 radians, or 45 degrees, the turn reached at a road limit; it doubles to 90
    // degrees at the outer limit.
    constexpr float kQuarter = 0.78539816f;
    EXPECT_FLOAT_EQ(node.ReturnHeadingAt(0), 0.0f);
    EXPECT_FLOAT_EQ(node.ReturnHeadingAt(2), kQuarter / 2);
    EXPECT_FLOAT_EQ(node.ReturnHeadingAt(-4), -kQuarter);
    // Offset 6 lies halfway between the road limit 4 and the outer limit 8, which gives 45 degrees
    // plus half of the next 45.
    EXPECT_FLOAT_EQ(node.ReturnHeadingAt(6), kQuarter * 1.5f);
    EXPECT_FLOAT_EQ(node.ReturnHeadingAt(-8), -kQuarter * 2);
}

} // namespace
} // namespace qv
