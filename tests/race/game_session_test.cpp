// The game session of a single-player race on Harbour Ring, started as the
// race setup starts one: the start lights, the start places, the frame's
// steps, the race order, a restart vote and the end of the session.
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "net/connections.h"
#include "net/kick_votes.h"
#include "net/multiplayer_state.h"
#include "net/player_ids.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "tests/support/test_race.h"
#include "vehicle/car_object.h"
#include "vehicle/car_sound_listener.h"
#include "world/interface_sound_listener.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv {
namespace {

using test::TestRace;
using test::TestRaceOptions;

// Steps until the lights turn green; -1 when they never do.
int32_t StepsToGreen(TestRace& race, int32_t most) {
    for (int32_t i = 0; i < most; ++i) {
        if (race.world.startLightPhase == kStartLightGreen) return RaceStepCount() - 1;
        race.RunSteps(1);
    }
    return -1;
}

TEST(GameSession, EightCarsGetTwelveSecondsOfLightsAndGreenWhateverTheDelay) {
    int32_t firstDelay = -1;
    for (const uint16_t seed : {1, 2, 77}) {
        TestRaceOptions options;
        options.drivers = 8;
        options.frameSeed = seed;
        TestRace race(options);
        ASSERT_TRUE(race.error.empty()) << race.error;
        ASSERT_EQ(g_raceState->startLightSeconds, 12);
        EXPECT_EQ(race.world.startLightPhase, 0) << "all off at the start";
        // The red lights come early by the delay; green never moves.
        int32_t firstRed = -1;
        for (int32_t i = 0; i < 1200 && firstRed < 0; ++i) {
            race.RunSteps(1);
            if (race.world.startLightPhase >= 1) firstRed = RaceStepCount() - 1;
        }
        EXPECT_EQ(firstRed, 900 - race.world.startLightDelay / 10) << seed;
        EXPECT_EQ(StepsToGreen(race, 1200), 1200) << seed;
        for (int32_t slot = 0; slot < 8; ++slot)
            EXPECT_EQ(g_raceState->players[slot].car->race.raceStart, 1200) << "timing prepared at green";
        if (firstDelay < 0)
            firstDelay = race.world.startLightDelay;
        else
            EXPECT_NE(race.world.startLightDelay, firstDelay) << "another seed, another delay";
    }
}

TEST(GameSession, CarsStartOnTheGridInARaceAndInThePitsInPractice) {
    for (const int32_t length : {2, 0}) {
        TestRaceOptions options;
        options.drivers = 3;
        options.raceLength = length;
        TestRace race(options);
        ASSERT_TRUE(race.error.empty()) << race.error;
        EXPECT_EQ(g_raceState->startLightSeconds, length == 0 ? 3 : 9);
        for (int32_t slot = 0; slot < 3; ++slot) {
            FixedVec3 place;
            float heading = 0;
            if (length == 0)
                race.world.GetPitPlace(place, heading, slot);
            else
                race.world.GetStartPlace(place, heading, slot);
            const CarObject& car = *g_raceState->players[slot].car;
            EXPECT_EQ(car.position.x, place.x) << length << " " << slot;
            EXPECT_EQ(car.position.y, place.y) << length << " " << slot;
            EXPECT_EQ(car.race.onGrid, length != 0 ? 1 : 0);
        }
        EXPECT_NE(GetViewedCar(), nullptr) << "an AI car is viewed";
    }
}

TEST(GameSession, AFrameRunsTheStepsTheClockReachedSinceTheBase) {
    TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    // Nothing is due: the clock stands at the last processed frame.
    g_gameClock.gameMs = g_netFrames.sessionStartTime + g_netFrames.processedFrame * 10;
    const int32_t before = RaceStepCount();
    race.RunPass(0);
    EXPECT_EQ(RaceStepCount(), before);
    race.RunPass(25);
    EXPECT_EQ(RaceStepCount(), before + 2) << "25 ms: two steps";
    race.RunPass(5);
    EXPECT_EQ(RaceStepCount(), before + 3) << "the half step left over comes due";
    EXPECT_EQ(g_gameSession->stepCount, 3);
}

// Blocks sent at once (laps, splits, full blocks: bursts of them, over a
// long race) only fill the frames just ahead; the loop catches up, and a
// packet queued afterwards runs in the very next frame again.
TEST(GameSession, BlocksSentAtOnceNeverDelayLaterPackets) {
    TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    race.RunSteps(1000); // past green
    const Conn& own = *OwnConn();
    constexpr uint8_t kNobody = 250; // a penalty for a player nobody has does nothing
    uint32_t mostAhead = 0;
    for (int32_t step = 0; step < 1200; ++step) {
        if (step % 5 == 0)
            for (int32_t burst = 0; burst < 3; ++burst) {
                race.Queue({MPS_TIME_PENALTY, kNobody, 1, 0});
                SendStoreFrame();
            }
        race.RunSteps(1);
        mostAhead = std::max(mostAhead, own.storeFrameCount - g_netFrames.processedFrame);
    }
    EXPECT_LE(mostAhead, 3u) << "a burst of three is worked off before the next";

    const CarObject& car = *g_raceState->players[0].car;
    const int32_t penalty = car.race.penaltyTime;
    race.Queue({MPS_TIME_PENALTY, g_raceState->players[0].join.playerId, 5, 0});
    race.RunSteps(1);
    EXPECT_EQ(car.race.penaltyTime, penalty + 500) << "queued before a frame, run in it";
}

// P pauses a single-player race: the frames (and the votes) go on, the race
// steps and the wheel's force stop, and the resume brings no backlog.
TEST(GameSession, APauseHoldsTheRaceWhileTheFramesGoOn) {
    TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    race.RunSteps(1500);
    GameSession& session = *g_gameSession;
    session.ownCar = g_raceState->players[0].car; // the force on the wheel is the own car's
    race.RunSteps(3);
    EXPECT_GT(session.forceRamp, 0);

    const int32_t step = RaceStepCount();
    const uint32_t hash = g_raceState->HashCarPositions();
    const uint32_t frame = g_netFrames.processedFrame;
    HandleGameKey('P');
    ASSERT_TRUE(g_paused);
    race.RunSteps(300);
    EXPECT_EQ(RaceStepCount(), step);
    EXPECT_EQ(g_raceState->HashCarPositions(), hash) << "no car moved";
    EXPECT_EQ(g_netFrames.processedFrame, frame + 300) << "the store frames go on";
    EXPECT_EQ(session.forceRamp, 0);

    HandleGameKey('P');
    ASSERT_FALSE(g_paused);
    race.RunSteps(10);
    EXPECT_EQ(RaceStepCount(), step + 10) << "no steps owed for the pause";
    EXPECT_GT(session.forceRamp, 0);

    // A live multiplayer race cannot be paused; closing the game unpauses.
    g_multiplayer.gameActive = true;
    HandleGameKey('P');
    g_multiplayer.gameActive = false;
    EXPECT_FALSE(g_paused);
    HandleGameKey('P');
    RequestGameExit();
    race.RunSteps(1);
    EXPECT_EQ(g_gameSession, nullptr);
    EXPECT_FALSE(g_paused);
}

// Esc on the host of a live race stops a vote before any menu opens: a game
// vote's counted result (race control 8, through the store), then a running
// kick vote. 1 says yes to a kick vote, when one runs.
TEST(GameSession, EscOnTheHostCancelsAVoteFirstAndOneVotesYesToAKickVote) {
    TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    race.RunSteps(1);
    g_multiplayer.gameActive = true;
    g_multiplayer.hosting = true;
    g_gameVotes.result = 1;
    g_gameVotes.countdown = 300;
    g_kickVote.kind = KICK_VOTE_KICK;
    const uint32_t queued = g_storeBlock.offset;
    HandleGameKey(kVkEscape);
    const uint8_t cancel[5] = {4, MPS_RACE_CONTROL, 8, 0, 0};
    ASSERT_EQ(g_storeBlock.offset, queued + 5);
    EXPECT_EQ(std::memcmp(g_storeBlock.bytes.data() + queued, cancel, 5), 0);
    EXPECT_EQ(g_kickVote.kind, KICK_VOTE_KICK) << "the game vote goes first";

    g_gameVotes.result = 0;
    HandleGameKey(kVkEscape);
    EXPECT_EQ(g_kickVote.kind, KICK_VOTE_NONE);
    EXPECT_EQ(g_storeBlock.offset, queued + 5);

    HandleGameKey('1');
    EXPECT_STREQ(g_messageArea.live[static_cast<size_t>(g_messageArea.lineCount - 1)].text, "No vote in progress");
    g_multiplayer.gameActive = false;
    g_multiplayer.hosting = false;
    race.RunSteps(1);
    EXPECT_EQ(g_gameVotes.countdown, 0) << "race control 8 cleared the vote";
}

TEST(GameSession, TheRaceOrderChangesOnlyEvery128Steps) {
    TestRaceOptions options;
    options.drivers = 3;
    TestRace race(options);
    ASSERT_TRUE(race.error.empty()) << race.error;
    auto order = [] {
        std::vector<int32_t> slots(g_raceState->raceOrder.begin(),
                                   g_raceState->raceOrder.begin() + g_raceState->orderLength);
        return slots;
    };
    std::vector<int32_t> last = order();
    int32_t changes = 0;
    for (int32_t i = 0; i < 1600; ++i) {
        race.RunSteps(1);
        const std::vector<int32_t> now = order();
        if (now == last) continue;
        ++changes;
        EXPECT_EQ(RaceStepCount() % 128, 0) << "changed at step " << RaceStepCount();
        last = now;
    }
    EXPECT_GE(changes, 1);
    EXPECT_EQ(last.size(), 3u);
}

TEST(GameSession, ARestartVoteRestartsTheRace) {
    TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    race.RunSteps(1500);
    const CarObject* first = g_raceState->players[0].car;
    ASSERT_GT(first->speed, 1.0f) << "racing after green";
    race.Queue({MPS_RACE_CONTROL, 1, 0, 0});
    int32_t passes = 0;
    for (int32_t before = RaceStepCount(); passes < 200 && RaceStepCount() >= before; ++passes) {
        before = RaceStepCount();
        race.RunSteps(1);
    }
    EXPECT_GE(passes, 100) << "single player counts 100 frames down";
    EXPECT_LE(passes, 103);
    EXPECT_LT(RaceStepCount(), 2) << "the race step starts again";
    EXPECT_EQ(g_sessionState, SESSION_STATE_LIVE);
    EXPECT_NE(race.world.startLightPhase, kStartLightGreen) << "the lights count down again";
    FixedVec3 place;
    float heading = 0;
    race.world.GetStartPlace(place, heading, 0);
    const FixedVec3& at = g_raceState->players[0].car->position;
    EXPECT_NEAR((at.x - place.x) / 65536.0, 0, 0.05) << "back on the grid";
    EXPECT_NEAR((at.y - place.y) / 65536.0, 0, 0.05);
}

TEST(GameSession, ClosingLeavesTheStateIdleAndNoCars) {
    for (const bool byVote : {false, true}) {
        TestRace race;
        ASSERT_TRUE(race.error.empty()) << race.error;
        race.RunSteps(50);
        if (byVote) {
            race.Queue({MPS_RACE_CONTROL, 0, 0, 0});
            race.RunPass(10);
        } else {
            RequestGameExit();
        }
        ASSERT_NE(g_gameSession, nullptr) << "the next frame closes it";
        EXPECT_EQ(g_sessionState, SESSION_STATE_IDLE);
        EXPECT_EQ(g_sessionKind, SESSION_NONE);
        race.RunPass(10);
        EXPECT_EQ(g_gameSession, nullptr);
        EXPECT_EQ(g_currentPhysicsList, nullptr);
        EXPECT_EQ(g_raceState->players[0].car, nullptr);
        EXPECT_EQ(g_raceState->playerCount, 2) << "the players stay for the next race";
    }
}

TEST(GameSession, CarsReturnedToThePitsStandAtTheirPitPlaces) {
    TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    race.RunSteps(1200);
    auto atPitPlace = [&race](int32_t slot) {
        FixedVec3 place;
        float heading = 0;
        race.world.GetPitPlace(place, heading, g_raceState->players[slot].join.gridIndex);
        const FixedVec3& at = g_raceState->players[slot].car->position;
        return std::abs(at.x - place.x) < 65536 / 20 && std::abs(at.y - place.y) < 65536 / 20;
    };
    ASSERT_FALSE(atPitPlace(1));
    race.Queue({MPS_RACE_CONTROL, 10, g_raceState->players[1].join.playerId, 1});
    race.RunSteps(2);
    EXPECT_TRUE(atPitPlace(1));
    EXPECT_FALSE(atPitPlace(0)) << "only that player's car";
    race.Queue({MPS_RACE_CONTROL, 11, 0, 0});
    race.RunSteps(2);
    EXPECT_TRUE(atPitPlace(0));
    EXPECT_TRUE(g_currentPhysicsList->Holds(g_raceState->players[0].car)) << "woken in the physics list";
}

TEST(GameSession, ViewedCarCyclesThroughRaceOrderThenSlots) {
    TestRaceOptions options;
    options.drivers = 3;
    TestRace race(options);
    ASSERT_TRUE(race.error.empty()) << race.error;
    GameSession& session = *g_gameSession;
    RaceState& state = *g_raceState;
    state.orderLength = 1;
    state.raceOrder[0] = 2;
    session.viewedCar = nullptr;
    CycleViewedCar(session, false);
    EXPECT_EQ(session.viewedCar, state.players[2].car);
    CycleViewedCar(session, false);
    EXPECT_EQ(session.viewedCar, state.players[0].car);
    CycleViewedCar(session, true);
    CycleViewedCar(session, true);
    EXPECT_EQ(session.viewedCar, state.players[1].car) << "backwards wraps round";
}

TEST(GameSession, CustomViewOffsetsOnlyInTheDriverViewsAndWithinTheirLimits) {
    TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    RequestViewMode(VIEW_CAM);
    SetCustomViewOffsets(1, 2, 3, 4.0f, 2.0f, -2.0f);
    EXPECT_FALSE(AreCustomViewOffsetsActive());
    EXPECT_EQ(GetCustomViewOffsets()[0], 0.0f);
    RequestViewMode(VIEW_CUSTOM);
    SetCustomViewOffsets(1, 2, 3, 4.0f, 2.0f, -2.0f);
    EXPECT_TRUE(AreCustomViewOffsetsActive());
    const std::array<float, 6> offsets = GetCustomViewOffsets();
    EXPECT_EQ(offsets[0], 1.0f);
    EXPECT_FLOAT_EQ(offsets[3], 3.14159265f);
    EXPECT_FLOAT_EQ(offsets[4], 1.57079633f);
    EXPECT_FLOAT_EQ(offsets[5], -1.57079633f);
}

TEST(GameSession, CubicResponse) {
    EXPECT_FLOAT_EQ(ApplyCubicResponse(0.5f, 0), 0.5f);
    EXPECT_FLOAT_EQ(ApplyCubicResponse(0.5f, 1), 0.125f);
    EXPECT_FLOAT_EQ(ApplyCubicResponse(-0.5f, 0.5f), -0.3125f);
}

TEST(SteeringForce, SmallChangesWaitAndLargeOnesGoAtOnce) {
    SteeringForceOutput output;
    int32_t level = 0;
    int32_t frames = 1;
    while (!output.Update(2.0f / 256, 10, 256, level)) ++frames;
    EXPECT_EQ(frames, 16);
    EXPECT_EQ(level, 2);
    EXPECT_TRUE(output.Update(32.0f / 256, 10, 256, level));
    EXPECT_EQ(level, 32);
    // Slower than 1 m/s the force follows a fifth of the way each frame.
    SteeringForceOutput slow;
    slow.Update(1, 0.5f, 256, level);
    EXPECT_FLOAT_EQ(slow.filtered, 0.2f);
}

TEST(GameCursor, ShownOverMenusAndTheReplayBarAndForAMomentAfterAMoveWhenOfUse) {
    struct Frame {
        int32_t x, y;
        bool subScreen, replay, ofUse;
        int32_t ms;
        bool visible;
    };
    // One run of frames over a 600-pixel-high window, the pointer starting at (300, 300).
    const Frame frames[] = {
        {300, 300, false, false, false, 16, true},  // nothing changes before the first move
        {302, 301, false, false, false, 16, true},  // 2 pixels are no move
        {310, 300, false, false, false, 16, false}, // moved, of no use: hidden
        {320, 300, false, false, true, 16, true},   // of use: shown after a move...
        {320, 300, false, false, true, 1000, true},
        {320, 300, false, false, true, 600, false}, // ...for 1500 ms
        {320, 300, true, false, false, 16, true},   // a menu over the game
        {320, 590, false, true, false, 16, true},   // a replay, the pointer over its bar
        {320, 300, false, false, false, 16, false},
    };
    GameCursor cursor;
    cursor.lastX = cursor.lastY = 300;
    for (size_t i = 0; i < std::size(frames); ++i) {
        const Frame& f = frames[i];
        CursorInputs in;
        in.pointerX = f.x;
        in.pointerY = f.y;
        in.height = 600;
        in.frameRealMs = f.ms;
        in.subScreenOpen = f.subScreen;
        in.replayPlayback = f.replay;
        in.pointerOfUse = f.ofUse;
        UpdateCursorState(cursor, in);
        EXPECT_EQ(cursor.visible, f.visible) << "frame " << i;
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

class RecordedSounds final : public InterfaceSoundListener {
public:
    std::vector<int32_t> played;
    void Play(int32_t sound) override { played.push_back(sound); }
};

// A time penalty of another machine's car is heard when that car is viewed:
// the error sound for a reason 3 penalty, the refusal sound for the others.
TEST(GameSession, APenaltyOfTheViewedRemoteCarIsHeard) {
    TestRaceOptions options;
    options.drivers = 2;
    TestRace race(options);
    ASSERT_TRUE(race.error.empty()) << race.error;
    race.RunSteps(1000);
    RecordedSounds sounds;
    SetInterfaceSoundListener(&sounds);
    CarObject& remote = *g_raceState->players[1].car;
    const uint8_t id = g_raceState->players[1].join.playerId;
    g_gameSession->viewedCar = &remote;
    remote.isRemote = 1;
    for (const uint8_t reason : {3, 0}) {
        race.Queue({MPS_TIME_PENALTY, id, 5, reason});
        race.RunSteps(1);
    }
    g_gameSession->viewedCar = g_raceState->players[0].car;
    race.Queue({MPS_TIME_PENALTY, id, 5, 3}); // not the viewed car: silent
    race.RunSteps(1);
    remote.isRemote = 0;
    SetInterfaceSoundListener(nullptr);
    EXPECT_EQ(sounds.played, (std::vector<int32_t>{SMP_ERROR, SMP_INVALID_KEY}));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

class RecordedCarSound final : public CarSoundListener {
public:
    int32_t started = 0, ended = 0, stopped = 0, steps = 0;
    void PhysicsStepEnded(int32_t /*mode*/) override { ++steps; }
    void GameSoundStarted() override { ++started; }
    void GameSoundEnded() override { ++ended; }
    void StopRaceSound() override { ++stopped; }
};

// The session turns the race sound on and off, and a pause stops it for as
// long as it lasts; the stream starts again by itself with the next step.
TEST(GameSession, TheRaceIsHeardFromItsStartToItsCloseExceptWhilePaused) {
    RecordedCarSound sound;
    SetCarSoundListener(&sound);
    {
        TestRace race;
        ASSERT_TRUE(race.error.empty()) << race.error;
        EXPECT_EQ(sound.started, 1);
        race.RunSteps(20);
        EXPECT_EQ(sound.stopped, 0);
        EXPECT_GE(sound.steps, 20);
        HandleGameKey('P');
        const int32_t steps = sound.steps;
        race.RunSteps(5);
        EXPECT_GE(sound.stopped, 5) << "every paused frame";
        EXPECT_EQ(sound.steps, steps);
        HandleGameKey('P');
        const int32_t stopped = sound.stopped;
        race.RunSteps(5);
        EXPECT_EQ(sound.stopped, stopped);
        RequestGameExit();
        race.RunSteps(1);
        EXPECT_EQ(sound.ended, 1);
    }
    SetCarSoundListener(nullptr);
}

} // namespace
} // namespace qv
