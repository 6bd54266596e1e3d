// Taking over a car through the store (MPS_TAKE_OVER): a driver asks, the
// owner offers, and the car changes hands at that frame on every machine.
#include "core/message_lines.h"
#include "net/store_packets.h"
#include "net/take_over.h"
#include "race/race_state.h"
#include "tests/support/store_loop.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::StoreLoop;

bool ShowsLine(const std::string& text) {
    return std::any_of(g_messageArea.live.begin(), g_messageArea.live.end(),
                       [&](const MessageLine& line) { return text == line.text; });
}

std::vector<uint8_t> TakeOver(uint8_t kind, uint8_t connId) {
    return {MPS_TAKE_OVER, kind, connId, 0};
}

// Three connections: the host (0), Ann (1) who drives a car, Bob (2) who has none.
struct TakeOverRace {
    StoreLoop loop;
    uint8_t annCar;
    static constexpr int32_t kAnn = 1, kBob = 2;

    explicit TakeOverRace(int32_t ownIndex) : loop(3, ownIndex) {
        ClearMessageLines();
        annCar = loop.AddPlayer(kAnn, "Ann", ownIndex == kAnn ? PLAYER_LOCAL_HUMAN : PLAYER_REMOTE_HUMAN);
        loop.GiveCar(annCar).isRemote = ownIndex == kAnn ? 0 : 1;
    }
    uint8_t Id(int32_t index) const { return g_connections.connections[static_cast<size_t>(index)].id; }
    RacePlayer& Player() { return *g_raceState->FindPlayerById(annCar); }
    void Ask() { loop.Receive(kBob, {TakeOver(kTakeOverAsk, Id(kAnn))}); }
    void Offer() { loop.Receive(kAnn, {TakeOver(kTakeOverOffer, Id(kBob))}); }
};

TEST(MultiplayerStep, ACarTakenOverChangesHandsOnEveryMachine) {
    struct Case {
        const char* machine;
        int32_t ownIndex;
        uint8_t kind;    // the player's kind here afterwards
        uint8_t remote;  // the car's remote mark here afterwards
    };
    const Case cases[] = {
        {"the owner's", TakeOverRace::kAnn, PLAYER_REMOTE_HUMAN, 1},
        {"the new driver's", TakeOverRace::kBob, PLAYER_LOCAL_HUMAN, 0},
        {"the host's", 0, PLAYER_REMOTE_HUMAN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        for (const bool offerFirst : {false, true}) {
            TakeOverRace race(c.ownIndex);
            if (offerFirst) {
                race.Offer();
                race.Ask();
            } else {
                race.Ask();
                race.Offer();
            }
            RacePlayer& player = race.Player();
            EXPECT_EQ(player.join.connectionIndex, TakeOverRace::kBob);
            EXPECT_EQ(player.join.kind, c.kind);
            EXPECT_EQ(player.car->isRemote, c.remote);
            EXPECT_EQ(std::string(player.join.name.data()), "Driver 2");
            EXPECT_EQ(player.car->takeOverFrom, 255);
            EXPECT_EQ(player.car->takeOverTo, 255);
            EXPECT_TRUE(ShowsLine("Driver 2^8 took over from Ann"));
        }
    }
}

TEST(MultiplayerStep, ATakeOverNeedsTheAskAndTheOfferOfOneDriverWithoutACar) {
    {
        // Bob asks; only Ann, whose car he asks for, sees the question; a withdrawal clears it.
        TakeOverRace race(TakeOverRace::kAnn);
        race.Ask();
        EXPECT_TRUE(ShowsLine("Driver 2^8 wants to take over"));
        EXPECT_EQ(race.Player().car->takeOverFrom, race.Id(TakeOverRace::kBob));
        race.loop.Receive(TakeOverRace::kAnn, {TakeOver(kTakeOverClear, 0)});
        EXPECT_EQ(race.Player().car->takeOverFrom, 255);
        race.Offer();
        EXPECT_EQ(race.Player().join.connectionIndex, TakeOverRace::kAnn) << "the withdrawn ask does not count";
    }
    {
        // A driver with a car of his own cannot take another.
        TakeOverRace race(0);
        const uint8_t bobCar = race.loop.AddPlayer(TakeOverRace::kBob, "Bob", PLAYER_REMOTE_HUMAN);
        race.loop.GiveCar(bobCar);
        race.Ask();
        race.Offer();
        EXPECT_EQ(race.Player().join.connectionIndex, TakeOverRace::kAnn);
        EXPECT_EQ(race.Player().join.kind, PLAYER_REMOTE_HUMAN);
    }
    {
        // An ask for a connection that is not there changes nothing.
        TakeOverRace race(0);
        race.loop.Receive(TakeOverRace::kBob, {TakeOver(kTakeOverAsk, 77)});
        EXPECT_EQ(race.Player().car->takeOverFrom, 255);
    }
}

} // namespace
} // namespace qv
