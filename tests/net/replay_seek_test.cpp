// Seeks in a replay played in this process: forward in frames of at most
// 1024 car steps, backward by a restart from the file, each landing on its
// step with the hash the straight playing had there, the car watched before
// a backward seek watched after it, and the replay still ending in sync; a
// race saved by name with key 2, or by the menu's Replay, and watched at once.
#include "core/data_file.h"
#include "core/game_clock.h"
#include "net/replay/spr_player.h"
#include "net/replay/spr_recorder.h"
#include "race/game_screen_listener.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_state.h"
#include "race/replay_control.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_race.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace qv {
namespace {

constexpr int32_t kSeekRecordedSteps = 1500;

// Counts the loading background shown over the race view and taken away.
struct FastForwardBackgrounds : GameScreenListener {
    int32_t shown = 0;
    int32_t hidden = 0;
    bool ShowFastForwardBackground(bool show) override {
        ++(show ? shown : hidden);
        return true;
    }
};

TEST(ReplayControl, SeeksLandOnTheirStepsAndABackwardSeekKeepsTheWatchedCar) {
    test::GameFolder folder;
    test::TestRace race; // two cars
    ASSERT_EQ(race.error, "");
    race.RunSteps(kSeekRecordedSteps);
    const int32_t lastStep = g_raceState->step;
    const uint32_t lastHash = g_raceState->HashCarPositions();
    RequestGameExit();
    race.RunPass(10); // the session closes, and its recording
    ASSERT_TRUE(SaveSprAs("seeks", true));

    ASSERT_TRUE(OpenSprForPlayback("seeks"));
    ASSERT_TRUE(StartSprPlayback(nullptr));
    GameSession& session = *g_gameSession;
    FastForwardBackgrounds backgrounds;
    SetGameScreenListener(&backgrounds);
    std::map<int32_t, uint32_t> straight; // the hashes of the straight playing
    while (g_raceState->step < 1000) {
        race.RunPass(10);
        straight[g_raceState->step] = g_raceState->HashCarPositions();
    }
    CarObject* watched = g_raceState->players[1].car;
    session.viewedCar = watched;
    const uint8_t watchedId = g_raceState->players[1].join.playerId;

    ASSERT_EQ(SeekReplay(600, false), kSeekStarted);
    for (int32_t pass = 0; pass < 10 && CurrentReplaySeek().seeking; ++pass) race.RunPass(10);
    EXPECT_FALSE(CurrentReplaySeek().seeking);
    EXPECT_EQ(g_raceState->step, 600);
    EXPECT_EQ(g_raceState->HashCarPositions(), straight[600]);
    ASSERT_NE(g_gameSession->viewedCar, nullptr);
    EXPECT_EQ(FindRacePlayer(g_gameSession->viewedCar)->join.playerId, watchedId);

    EXPECT_EQ(backgrounds.shown, 0); // a seek back plays from the start, seen

    // Two cars: 512 steps a frame. So far ahead, the loading background
    // covers the race view until the frame after the seek's end.
    ASSERT_EQ(SeekReplay(1150, false), kSeekStarted);
    EXPECT_EQ(backgrounds.shown, 1);
    race.RunPass(10);
    EXPECT_EQ(g_raceState->step, 600 + 512);
    race.RunPass(10);
    EXPECT_EQ(g_raceState->step, 1150);
    EXPECT_FALSE(CurrentReplaySeek().seeking);
    EXPECT_EQ(backgrounds.hidden, 0);
    race.RunPass(10);
    EXPECT_EQ(backgrounds.hidden, 1);
    EXPECT_FALSE(session.fastForwardScreen);
    ASSERT_EQ(SeekReplay(g_raceState->step + 100, false), kSeekStarted); // near: the race view stays
    EXPECT_EQ(backgrounds.shown, 1);
    for (int32_t pass = 0; pass < 10 && CurrentReplaySeek().seeking; ++pass) race.RunPass(10);
    SetGameScreenListener(nullptr);
    EXPECT_EQ(SeekReplay(g_raceState->step, true), kSeekAlreadyThere);
    EXPECT_TRUE(g_paused);
    Unpause();

    // Past the end: the target is the replay's last step; the replay ends there in sync.
    ASSERT_EQ(SeekReplay(lastStep + 5000, false), kSeekStarted);
    EXPECT_EQ(CurrentReplaySeek().target, lastStep);
    for (int32_t pass = 0; pass < 10 && !SprPlaybackState().ended; ++pass) race.RunPass(10);
    ASSERT_TRUE(SprPlaybackState().ended);
    EXPECT_TRUE(SprPlaybackState().inSync);
    EXPECT_EQ(SprPlaybackState().step, lastStep);
    EXPECT_EQ(SprPlaybackState().hash, lastHash);
}

// Counts the save entries key 2 opens.
struct SaveEntries : GameScreenListener {
    int32_t opened = 0;
    void OpenReplaySaveEntry(Screen*) override { ++opened; }
};

// Key 2: a recording of more than 500 steps is saved under the typed name and
// watched at once in the same game, to the recorded race's last step and
// hash, in sync; while it plays nothing records.
TEST(ReplayControl, ARaceSavedByNameIsWatchedAtOnceToItsRecordedEnd) {
    test::GameFolder folder;
    test::TestRace race; // two cars
    ASSERT_EQ(race.error, "");
    SaveEntries entries;
    SetGameScreenListener(&entries);
    race.RunSteps(300);
    AskReplaySaveName(*g_gameSession);
    EXPECT_EQ(entries.opened, 0);
    race.RunSteps(300);
    AskReplaySaveName(*g_gameSession);
    EXPECT_EQ(entries.opened, 1);
    SetGameScreenListener(nullptr);
    const int32_t lastStep = g_raceState->step;
    const uint32_t lastHash = g_raceState->HashCarPositions();

    ASSERT_TRUE(SaveSprReplayAs("mine"));
    EXPECT_TRUE(FileExists((folder / "data/spr/mine.spr").c_str()));
    EXPECT_EQ(g_sessionState, SESSION_STATE_REPLAY);
    EXPECT_TRUE(g_gameSession->replayPlayback);
    EXPECT_FALSE(SprRecordingActive());
    for (int32_t pass = 0; pass < 10 && !SprPlaybackState().ended; ++pass) race.RunPass(1000);
    ASSERT_TRUE(SprPlaybackState().ended);
    EXPECT_TRUE(SprPlaybackState().inSync);
    EXPECT_EQ(SprPlaybackState().step, lastStep);
    EXPECT_EQ(SprPlaybackState().hash, lastHash);
}

// "Replay" in a live race: a recording of more than 500 steps is saved under
// its generated name and watched in the same game; a shorter one is not.
TEST(ReplayControl, ALiveRaceReplayedIsSavedUnderItsNameAndWatched) {
    test::GameFolder folder;
    test::TestRace race;
    ASSERT_EQ(race.error, "");
    race.RunSteps(300);
    RestartReplay();
    EXPECT_EQ(g_sessionState, SESSION_STATE_LIVE);
    race.RunSteps(300);
    RestartReplay();
    EXPECT_EQ(g_sessionState, SESSION_STATE_REPLAY);
    EXPECT_TRUE(SprPlaybackActive());
    int32_t saved = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "data/spr"))
        if (entry.path().filename() != "temp_spr.spr") ++saved;
    EXPECT_EQ(saved, 1);
}

// "Test drive" in a watched replay: refused without a local human; with one,
// the replay's race goes live from the grid with that driver's car as the
// own car, renamed, and races on.
TEST(ReplayControl, ATestDriveTurnsTheWatchedReplayIntoALiveRaceFromTheGrid) {
    test::GameFolder folder;
    test::TestRace race; // two AI cars
    ASSERT_EQ(race.error, "");
    race.RunSteps(600);
    RequestGameExit();
    race.RunPass(10);
    ASSERT_TRUE(SaveSprAs("drive", true));
    ASSERT_TRUE(OpenSprForPlayback("drive"));
    ASSERT_TRUE(StartSprPlayback(nullptr));
    race.RunPass(2000);
    EXPECT_FALSE(TestDriveReplay()) << "no local human in the replay";
    EXPECT_TRUE(SprPlaybackActive());

    RacePlayer& driver = g_raceState->players[0];
    driver.join.kind = PLAYER_LOCAL_HUMAN;
    ASSERT_TRUE(TestDriveReplay());
    EXPECT_FALSE(SprPlaybackActive());
    EXPECT_EQ(g_sessionState, SESSION_STATE_LIVE);
    EXPECT_FALSE(g_gameSession->replayPlayback);
    EXPECT_EQ(g_gameSession->ownCar, driver.car);
    EXPECT_STREQ(driver.join.name.data(), "Test Drive");
    EXPECT_EQ(std::string(driver.join.plate.data(), driver.join.plate.size()), "TEST DRV");
    EXPECT_EQ(g_raceState->step, 0);
    race.RunSteps(50);
    EXPECT_GT(g_raceState->step, 40);
    EXPECT_EQ(SeekReplay(10, false), kSeekNoReplay);
}

} // namespace
} // namespace qv
