// Results fed through the store loop: lap packets run on the frame they
// come out of the ring, and the announcement follows once the frame settled.
#include "core/car_catalogue.h"
#include "core/message_lines.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "tests/support/message_area.h"
#include "tests/support/store_loop.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::StoreLoop;

// The layout is the packet type in byte 0, the player's id in byte 1, the laps in bytes 2 and 3,
// then the lap time at 4 and the race time at 8. Both times are in hundredths of a second. memcpy
// writes the numbers in the machine's own byte order.
std::vector<uint8_t> Lap(uint8_t id, uint16_t laps, int32_t lapTime, int32_t raceTime) {
    std::vector<uint8_t> packet(12, 0);
    packet[0] = MPS_LAP;
    packet[1] = id;
    std::memcpy(&packet[2], &laps, 2);
    std::memcpy(&packet[4], &lapTime, 4);
    std::memcpy(&packet[8], &raceTime, 4);
    return packet;
}

// A three-lap race of four cars, started.
struct Race {
    // Declared first, so the loop already exists when the constructor body sets the globals and
    // adds players through it.
    StoreLoop loop;
    std::vector<uint8_t> ids;

    Race() {
        // HasLiveLine looks at whatever lines are up, so one left by an earlier test could satisfy
        // a check here.
        ClearMessageLines();
        g_sessionState = SESSION_STATE_LIVE;
        g_sessionKind = SESSION_RACE;
        g_raceState->raceLength = 3;
        g_raceState->step = 50000;
        // The order fixes the indices used below: 0 is Ann, 1 Bo, 2 Cy and 3 Di, in ids as in the
        // player slots.
        for (const char* name : {"Ann", "Bo", "Cy", "Di"})
            ids.push_back(loop.AddPlayer(0, name, PLAYER_LOCAL_AI));
        for (uint8_t id : ids) loop.GiveCar(id);
    }
    // Looks the player up by id on each call. Use it only while that player is in the race: once
    // he has left, the lookup gives null.
    CarObject& Car(int32_t i) { return *g_raceState->FindPlayerById(ids[static_cast<size_t>(i)])->car; }
    // Car i's last lap, as every copy's store ran it.
    void Ran(int32_t i, uint16_t laps, int32_t raceTime) {
        Car(i).race.lapsDone = laps;
        Car(i).race.raceTime = raceTime;
        // Setting the live fields is not enough, because a winner's finish judges the other cars
        // by the state taken from the store.
        Car(i).race.TakeStoreState();
    }
    std::string ResultName(int32_t r) const {
        return g_raceState->results[static_cast<size_t>(r)].name.data();
    }
    // An empty list still runs the loop, which is how the tests let frames pass.
    void Laps(const std::vector<std::vector<uint8_t>>& packets) { loop.Receive(0, packets); }
};

TEST(RaceResults, EqualLapsRankByTotalAndADisqualifiedWinnerGoesLast) {
    Race race;
    // Di's 27000 is the best total, but he finishes with the drive-through unserved and drops
    // behind Ann (27500) and Bo (28000).
    race.Car(3).race.penaltyKind = PENALTY_DRIVE_THROUGH;
    race.Laps({Lap(race.ids[3], 3, 9000, 27000)});
    race.Laps({Lap(race.ids[1], 3, 9000, 28000)});
    race.Laps({Lap(race.ids[0], 3, 8000, 27500)});
    ASSERT_EQ(g_raceState->resultCount, 3);
    EXPECT_EQ(race.ResultName(0), "Ann");
    EXPECT_EQ(race.ResultName(1), "Bo");
    EXPECT_EQ(race.ResultName(2), "Di");
    // The mask covers the disqualification bits, so the comparison also checks which kind it was.
    EXPECT_EQ(g_raceState->results[2].flags & kResultDisqualified, kResultDriveThroughDq);
    EXPECT_EQ(std::string(race.Car(3).statusText.data()), "DISQUALIFIED");
}

// Bo's owner counts his third lap as he crosses the line, 0.35 s behind the
// winner, before that lap's packet (his best lap) has come out of the store:
// the winner's finish must not take his result from those live fields, or
// the owner's table holds another best lap than every other copy's.
TEST(RaceResults, TheWinnerEndsOthersByTheLapsTheStoreRan) {
    Race race;
    race.Laps({Lap(race.ids[1], 2, 2800, 6130)});
    // Only the live fields move on. The store still has Bo on lap 2 at 6130, below the winning
    // 8892, so Ann's finish must leave him racing.
    race.Car(1).race.lapsDone = 3;
    race.Car(1).race.raceTime = 8927;
    race.Laps({Lap(race.ids[0], 3, 2790, 8892)});
    race.Laps({Lap(race.ids[1], 3, 2796, 8927)});
    ASSERT_EQ(g_raceState->resultCount, 2);
    EXPECT_EQ(race.ResultName(1), "Bo");
    // Bo's own packet lowers his best lap from 2800 to 2796. A result taken early from the live
    // fields would have kept 2800.
    EXPECT_EQ(g_raceState->results[1].bestLap, 2796u);
    EXPECT_EQ(g_raceState->results[1].total, 8927u);
    EXPECT_EQ(g_raceState->results[1].laps, 3);
}

TEST(RaceResults, ATimePenaltyIsAddedToTheTotal) {
    Race race;
    race.Car(0).race.penaltyKind = PENALTY_30_SECONDS;
    race.Laps({Lap(race.ids[0], 3, 30000, 100000)});
    ASSERT_EQ(g_raceState->resultCount, 1);
    // 30 s is 3000 hundredths, so 100000 becomes 103000.
    EXPECT_EQ(g_raceState->results[0].total, 103000u);
    EXPECT_EQ(g_raceState->results[0].penaltySeconds, 30);
    EXPECT_EQ(g_raceState->results[0].flags, kResult30Seconds);
}

TEST(RaceResults, The33rdFinishIsIgnored) {
    Race race;
    // Setting the count alone makes the table look full. RecordFinish must then give up before it
    // marks the car as recorded.
    g_raceState->resultCount = kMaxRacePlayers;
    g_raceState->RecordFinish(0, 1000, 3);
    EXPECT_EQ(g_raceState->resultCount, kMaxRacePlayers);
    EXPECT_EQ(race.Car(0).race.resultRecorded, 0);
}

TEST(RaceResults, TheFirstFinisherFinishesEveryCarThatRanLonger) {
    Race race;
    race.Ran(2, 2, 31000); // already past the winner's time on its lap 2
    // 29000 is below the winning 30000, so Di gets no result yet and may finish the lap he is on.
    race.Ran(3, 2, 29000);
    race.Laps({Lap(race.ids[0], 3, 9000, 30000)});
    ASSERT_EQ(g_raceState->resultCount, 2);
    EXPECT_EQ(race.ResultName(1), "Cy");
    EXPECT_EQ(g_raceState->results[1].laps, 2);
    EXPECT_EQ(race.Car(2).race.finished, 1);
    EXPECT_EQ(race.Car(3).race.resultRecorded, 0);
}

TEST(RaceResults, AnnouncementsWaitForCarsOnTheFinishersLap) {
    Race race;
    race.Ran(2, 2, 31000);
    race.Ran(3, 2, 29000); // still on Cy's lap
    race.Ran(1, 2, 20000);
    race.Laps({Lap(race.ids[0], 3, 9000, 30000)});
    const uint32_t finishFrame = g_netFrames.processedFrame;
    // The counter has already moved past the frame that ran the packet, hence the minus 1. The
    // check is due 100 frames after that one, at finishFrame + 99, which the call after the loop
    // runs.
    EXPECT_EQ(g_raceState->resultsCheckStep, finishFrame - 1 + 100);
    while (g_netFrames.processedFrame < finishFrame + 99) race.Laps({});
    EXPECT_FALSE(test::HasLiveLine("Ann^8 won the race")) << "not before the frame has settled";
    race.Laps({});
    EXPECT_TRUE(test::HasLiveLine("Ann^8 won the race"));
    EXPECT_TRUE(test::HasLiveLine("Cy^8 finished 1 lap behind"));
    // Bo and Di are both still out, so this value is not the number of unfinished cars.
    EXPECT_EQ(g_raceState->stillRacing, 1);
    // Cy's place is open while others can still complete a third lap, as Bo does next to take 2nd.
    EXPECT_EQ(g_raceState->results[1].flags & kResultFinal, 0);
    // Bo and Di finish their laps; then every result goes final.
    race.Laps({Lap(race.ids[1], 3, 9000, 30500), Lap(race.ids[3], 3, 9000, 31500)});
    // The check comes 100 frames after the packets' frame; one more is run to spare.
    for (int32_t i = 0; i < 101; ++i) race.Laps({});
    for (int32_t r = 0; r < g_raceState->resultCount; ++r)
        EXPECT_NE(g_raceState->results[static_cast<size_t>(r)].flags & kResultFinal, 0) << r;
    // Either wording will do; what matters is that Bo is given 2nd place.
    EXPECT_TRUE(test::HasLiveLine("Bo^8's final position is 2nd") || test::HasLiveLine("Bo^8 finished 2nd"));
}

TEST(RaceResults, TheFinalTableIsLoggedOnceTheLastCarItWaitedForLeaves) {
    Race race;
    for (int32_t i = 1; i < 4; ++i) race.Car(i).race.lapsDone = 2;
    race.Laps({Lap(race.ids[0], 3, 9000, 30000)});
    for (int32_t i = 0; i < 101; ++i) race.Laps({});
    ASSERT_TRUE(test::HasLiveLine("Ann^8 won the race"));
    EXPECT_FALSE(g_raceState->finalResultsLogged) << "three cars still race";
    // No further finish arrives, so the departures alone must bring the final table about.
    for (int32_t i = 1; i < 4; ++i)
        race.Laps({{MPS_RACE_CONTROL, 9, race.ids[static_cast<size_t>(i)], RACE_EXIT_WRONG_ROUTE}});
    ASSERT_EQ(g_raceState->playerCount, 1);
    // The limit makes a table that is never logged fail the test instead of hanging it.
    for (int32_t i = 0; i < 101 && !g_raceState->finalResultsLogged; ++i) race.Laps({});
    EXPECT_TRUE(g_raceState->finalResultsLogged);
}

TEST(RaceResults, TheHostPenalisesAMissingPitStopAtLineTwoOfTheLastLap) {
    struct Case {
        uint8_t pending;
        uint8_t expected;
    };
    for (const Case c :
         {Case{PENALTY_NONE, PENALTY_30_SECONDS}, Case{PENALTY_DRIVE_THROUGH, PENALTY_STOP_GO}}) {
        Race race;
        g_multiplayer.raceFlags = kRaceFlagPitStopRequired;
        g_racePath.pitStopWorld = true;
        CarObject& car = race.Car(0);
        car.race.lapsDone = 2;
        car.race.penaltyKind = c.pending;
        race.Laps({{MPS_SPLIT, race.ids[0], 4, 0, 0x10, 0x27, 0, 0}}); // line 3: nothing yet
        race.Laps({});
        EXPECT_EQ(car.race.penaltyKind, c.pending == PENALTY_DRIVE_THROUGH ? PENALTY_DRIVE_THROUGH_VALID : 0);
        car.race.penaltyKind = c.pending;
        race.Laps({{MPS_SPLIT, race.ids[0], 3, 0, 0x10, 0x27, 0, 0}});
        race.Laps({});
        EXPECT_EQ(car.race.penaltyKind, c.expected);
    }
}

TEST(RaceResults, RaceOrderOnASyntheticPath) {
    Race race;
    g_racePath.nodeCount = 100;
    // p is the node less the finish node: Ann's node 30 gives 20 and Bo's 90 gives 80. The marker
    // gives m = 30, and 65 lies midway between 30 and 100.
    g_racePath.finishNode = 10;
    g_racePath.markerNode = 40; // m = 30: the half-lap line at p > 65
    struct CarState {
        uint16_t laps;
        int32_t node;
        int32_t nextLine;
    };
    // Ann 2 laps at p 20; Bo 2 laps at p 80 with line 2 next: counts 1 lap;
    // Cy 2 laps at p 50; Di 2 laps at p 20 (tie with Ann: slot order).
    const CarState states[] = {{2, 30, 3}, {2, 90, 2}, {2, 60, 3}, {2, 30, 3}};
    for (int32_t i = 0; i < 4; ++i) {
        race.Car(i).race.lapsDone = states[i].laps;
        race.Car(i).pathNode = states[i].node;
        race.Car(i).race.nextLine = states[i].nextLine;
    }
    g_raceState->UpdateRaceOrder();
    ASSERT_EQ(g_raceState->orderLength, 4);
    // Cy leads at p 50, Ann and Di follow at p 20, and Bo comes last with one counted lap despite
    // his p 80.
    EXPECT_EQ((std::vector<int>(g_raceState->raceOrder.begin(), g_raceState->raceOrder.begin() + 4)),
              (std::vector<int>{2, 0, 3, 1}));
    // A final result comes first whatever the laps.
    race.Car(1).race.lapsDone = 3;
    g_raceState->RecordFinish(3, 40000, 3);
    // Set by hand, since no frames run here to settle the result.
    g_raceState->results[0].flags |= kResultFinal;
    g_raceState->UpdateRaceOrder();
    EXPECT_EQ(g_raceState->raceOrder[0], 3);
    EXPECT_EQ(g_raceState->raceOrder[1], 1);
}

TEST(RaceResults, TheHostRetiresOneStandingCarPerCall) {
    Race race;
    g_multiplayer.hosting = true;
    g_multiplayer.gameActive = true;
    race.Laps({Lap(race.ids[0], 3, 9000, 30000)});
    for (int32_t i = 1; i < 4; ++i) race.Car(i).race.lapsDone = 2;
    // A car must stand for more than 800 steps. Bo goes before Cy although Cy has stood longer, so
    // the longest wait does not decide who is first.
    race.Car(1).race.standingSteps = 801;
    race.Car(2).race.standingSteps = 900;
    race.Car(3).race.standingSteps = 800; // not yet
    g_raceState->CheckRetirements();
    // The retirement takes effect when the store runs, so each check is followed by a frame.
    race.Laps({});
    EXPECT_EQ(g_raceState->playerCount, 3);
    EXPECT_EQ(g_raceState->FindPlayerById(race.ids[1]), nullptr);
    EXPECT_TRUE(test::HasLiveLine("Bo^8 did not finish"));
    g_raceState->CheckRetirements();
    race.Laps({});
    EXPECT_EQ(g_raceState->FindPlayerById(race.ids[2]), nullptr);
    g_raceState->CheckRetirements();
    race.Laps({});
    EXPECT_NE(g_raceState->FindPlayerById(race.ids[3]), nullptr);
}

TEST(RaceResults, BeforeAStartAiThatCannotRaceHereLeaveTheGrid) {
    Race race;
    // Undoes the live state set by Race, as this check belongs to the time before a start.
    g_sessionState = SESSION_STATE_IDLE;
    g_racePath.mostlyUnpaved = true;
    for (int32_t i = 0; i < 4; ++i) {
        // Dune cars (6, 9, 10) can race on dirt; the others cannot.
        const char* car = CarCatalogue()[static_cast<size_t>(i < 2 ? 6 : 0)].fullName;
        std::strncpy(g_raceState->players[i].carChoice.carName.data(), car, 31);
        g_raceState->players[i].hasChoice = 1;
    }
    g_raceState->CheckPlayersBeforeStart();
    race.Laps({});
    ASSERT_EQ(g_raceState->playerCount, 2);
    EXPECT_EQ(g_raceState->players[0].hasChoice, 0) << "without AI Use Ply Setup the choice is cleared";
    // Two players are left for one place, and both go, not just the surplus one. This time the
    // count drops without a frame being run.
    g_worldStartPlaces = 1;
    g_raceState->CheckPlayersBeforeStart();
    EXPECT_EQ(g_raceState->playerCount, 0) << "more players than start places";
}

} // namespace
} // namespace qv
