// Multiplayer replays read back: a recorded race's header, start block and
// records come back as written; damaged copies are refused with their
// reason, and damaged records end the reading cleanly, never past the bytes.
#include "core/data_file.h"
#include "core/data_paths.h"
#include "net/multiplayer_state.h"
#include "net/replay/mpr_format.h"
#include "net/replay/mpr_player.h"
#include "net/replay/mpr_reader.h"
#include "net/replay/mpr_recorder.h"
#include "platform/files.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_race.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace qv {
namespace {

// A race's first 700 steps recorded as every machine of a session records it.
std::vector<uint8_t> RecordMprRace() {
    std::vector<uint8_t> bytes;
    {
        test::TestRace race;
        EXPECT_EQ(race.error, "");
        EXPECT_TRUE(StartMprRecording(0));
        race.RunSteps(700);
        CloseMprFile();
    }
    EXPECT_TRUE(platform::ReadWholeFile(MprPath(kMprTempName), bytes));
    return bytes;
}

SprOpenResult OpenMprBytes(const std::vector<uint8_t>& bytes, DataFile& file, MprHeader& header) {
    const char* error = nullptr;
    return OpenMprImage(file, bytes.data(), bytes.size(), header, &error);
}

// Opening a recording reads its header and start block, so the bytes left over are the records:
// 5000 bytes with 3000 left put the first record at 2000.
size_t FirstMprRecordOffset(const std::vector<uint8_t>& bytes) {
    DataFile file;
    MprHeader header;
    EXPECT_EQ(OpenMprBytes(bytes, file, header), SPR_OPEN_OK);
    return bytes.size() - DataFileBytesLeft(file);
}

// Reads every record: how it ended, and how many came before.
std::pair<SprReadResult, int32_t> ReadMprToEnd(const std::vector<uint8_t>& bytes) {
    DataFile file;
    MprHeader header;
    EXPECT_EQ(OpenMprBytes(bytes, file, header), SPR_OPEN_OK);
    MprRecord record;
    int32_t records = 0;
    SprReadResult result = SPR_READ_RECORD;
    while ((result = ReadMprRecord(file, record)) == SPR_READ_RECORD) ++records;
    return {result, records};
}

// The race is recorded once for the suite and its bytes are shared, so a test that damages them
// works on its own copy.
class MultiplayerReplay : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder comes first, since the recording is written into it. The bytes are read into
        // memory and outlive it.
        folder = new test::GameFolder;
        bytes = RecordMprRace();
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static test::GameFolder* folder;
    static std::vector<uint8_t> bytes;
};
test::GameFolder* MultiplayerReplay::folder = nullptr;
std::vector<uint8_t> MultiplayerReplay::bytes;

TEST_F(MultiplayerReplay, ARecordedRaceReadsBackToItsEndRecord) {
    DataFile file;
    MprHeader header;
    ASSERT_EQ(OpenMprBytes(bytes, file, header), SPR_OPEN_OK);
    EXPECT_EQ(header.playerCount, 2);
    ASSERT_FALSE(header.startPackets.empty());
    EXPECT_EQ(header.startPackets.back()[0], 19);
    EXPECT_EQ(header.startFrame, 0u);
    // The skins the cars wore, for the replay skin prompt.
    EXPECT_NE(header.skins[0][0], '\0');
    // The opened header must hold the same bytes as the file has at the skins offset, whatever
    // follows the name included.
    EXPECT_TRUE(std::equal(header.skins[0].begin(), header.skins[0].end(), bytes.begin() + kMprSkinsOffset));
    MprRecord record;
    int32_t stores = 0, last = 0;
    SprReadResult result = SPR_READ_RECORD;
    while ((result = ReadMprRecord(file, record)) == SPR_READ_RECORD) {
        // Frames may repeat, as one frame can hold several records, but they must not go back.
        EXPECT_GE(record.frame, last);
        last = record.frame;
        stores += record.kind == MPR_STORE;
    }
    EXPECT_EQ(result, SPR_READ_END);
    // The reader leaves the end record in record. The start frame is 0 here, so the frame it
    // stands at is the number of frames itself.
    EXPECT_EQ(record.frame, header.frames) << "the end record stands at the length";
    EXPECT_GT(stores, 0);
    EXPECT_EQ(DataFileBytesLeft(file), 0u);
}

TEST_F(MultiplayerReplay, DamagedCopiesAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        size_t cutTo; // 0: not cut
        SprOpenResult open;
        // How many bytes from offset on take the value; filling a whole name field removes its
        // terminator.
        size_t count = 1;
    };
    // Values on both sides of the accepted format and version tell the two refusals apart: the
    // lower one is obsolete, the higher one is later.
    const Case cases[] = {
        {"another magic", 0, 'X', 0, SPR_OPEN_UNREADABLE},
        {"format 15", kMprFormatOffset, 15, 0, SPR_OPEN_LATER},
        {"format 13", kMprFormatOffset, 13, 0, SPR_OPEN_OBSOLETE},
        {"version 4", 7, 4, 0, SPR_OPEN_OBSOLETE},
        {"version 6", 7, 6, 0, SPR_OPEN_LATER},
        {"an unterminated track name", 40, 'x', 0, SPR_OPEN_UNREADABLE, 32},
        {"a track the table does not know", 40, 'Q', 0, SPR_OPEN_UNREADABLE},
        {"33 results", 75, 33, 0, SPR_OPEN_UNREADABLE},
        {"a skin name holding separators", kMprSkinsOffset, '/', 0, SPR_OPEN_UNREADABLE, 2},
        {"an unterminated skin name", kMprSkinsOffset, 'x', 0, SPR_OPEN_UNREADABLE, 19},
        {"a cut header", 0, 0, 2000, SPR_OPEN_UNREADABLE},
        {"a start packet of 3 bytes", kMprStartBlockOffset, 3, 0, SPR_OPEN_UNREADABLE},
        {"a start block without its game-state packet", 0, 0, kMprStartBlockOffset + 80, SPR_OPEN_UNREADABLE},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> copy = bytes;
        // A cut case leaves offset and value at 0; filling as well would spoil the magic and hide
        // the reason under test.
        if (c.cutTo != 0)
            copy.resize(c.cutTo);
        else
            std::fill_n(copy.begin() + static_cast<long>(c.offset), c.count, c.value);
        DataFile file;
        MprHeader header;
        EXPECT_EQ(OpenMprBytes(copy, file, header), c.open) << c.what;
    }
}

TEST_F(MultiplayerReplay, DamagedRecordsEndTheReadingCleanly) {
    const size_t first = FirstMprRecordOffset(bytes);
    std::vector<uint8_t> cut = bytes;
    // The end record is a bare four-byte header, so two bytes fewer leave half of it. The reader
    // must report the missing bytes and not take them for a proper end.
    cut.resize(cut.size() - 2); // inside the end record
    EXPECT_EQ(ReadMprToEnd(cut).first, SPR_READ_UNEXPECTED_END);

    // The first record, rewritten: {frame 16, kind, connection} and its body.
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        SprReadResult result;
        int32_t before;
    };
    // Lengths stand low byte first, so {1, 1} is 1 + 256 = 257. That record also lacks its body,
    // yet the bad length is what must be reported. A length of 200 is allowed, so there the
    // missing bytes are the reason.
    const Case cases[] = {
        {"an unknown kind", {0, 0, 251, 0}, SPR_READ_CORRUPTED, 0},
        {"store packets of no bytes", {0, 0, MPR_STORE, 0, 0, 0}, SPR_READ_CORRUPTED, 0},
        {"store packets of 257 bytes", {0, 0, MPR_STORE, 0, 1, 1}, SPR_READ_CORRUPTED, 0},
        {"an immediate packet of 3 bytes", {0, 0, MPR_IMMEDIATE, 0, 3, 0, 1, 8, 0}, SPR_READ_CORRUPTED, 0},
        {"store packets past the file", {0, 0, MPR_STORE, 0, 200, 0, 1}, SPR_READ_UNEXPECTED_END, 0},
        {"a cut car state", {0, 0, MPR_POSITION, 0, 1, 2, 3}, SPR_READ_UNEXPECTED_END, 0},
        {"a chat line, then the end",
         {0, 0, MPR_IMMEDIATE, 1, 8, 0, 1, 8, 0, 0, 'h', 'i', 0, 0, 0, 0, MPR_END, 0},
         SPR_READ_END,
         1},
    };
    for (const Case& c : cases) {
        // Header and start block stay whole, so opening succeeds and only the record put in place
        // of the recorded ones is judged.
        std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<long>(first));
        copy.insert(copy.end(), c.record.begin(), c.record.end());
        const auto [result, before] = ReadMprToEnd(copy);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(before, c.before) << c.what;
    }
}

// Played in this process: the race rebuilt from the start block runs to the
// end record, the same end on a second play; paused, a multiplayer replay
// resumes where it stopped and still ends there.
TEST(MultiplayerReplayPlayback, AReplayPlaysToItsEndTheSameWayPausedOrNot) {
    test::GameFolder folder;
    test::TestRace race; // two cars
    ASSERT_EQ(race.error, "");
    ASSERT_TRUE(StartMprRecording(0));
    race.RunSteps(700);
    RequestGameExit();
    race.RunPass(10); // the session closes, and its recording
    ASSERT_TRUE(SaveMprAs("two", true));

    // One full play, from opening the recording to closing the session, giving the last step and
    // hash for comparison. It uses EXPECT because ASSERT cannot stand in a lambda that returns a
    // value.
    auto play = [&](bool pause) {
        EXPECT_TRUE(OpenMprForPlayback("two"));
        EXPECT_TRUE(StartMprPlayback(nullptr));
        EXPECT_TRUE(g_multiplayer.replayPlaying);
        if (pause) {
            race.RunPass(2000);
            const int32_t stopped = g_raceState->step;
            TogglePause();
            for (int32_t pass = 0; pass < 5; ++pass) race.RunPass(1000);
            EXPECT_EQ(g_raceState->step, stopped) << "paused";
            TogglePause();
            // A pass of 10 moves the race by one step, so the time spent paused is not caught up
            // on resuming.
            race.RunPass(10);
            EXPECT_EQ(g_raceState->step, stopped + 1) << "resumed where it stopped";
        }
        // Twenty passes bound the wait: a replay that does not end fails the check below instead
        // of hanging the test.
        for (int32_t pass = 0; pass < 20 && !MprPlaybackState().ended; ++pass) race.RunPass(1000);
        // Copied before the exit, since the values are returned after the session has closed.
        const SprPlaybackEnd end = MprPlaybackState();
        EXPECT_TRUE(end.ended);
        EXPECT_EQ(end.result, SPR_READ_END);
        EXPECT_EQ(end.step, static_cast<int32_t>(MprPlaybackHeader().frames)) << "at its end record";
        RequestGameExit();
        race.RunPass(10);
        EXPECT_FALSE(g_multiplayer.replayPlaying);
        EXPECT_FALSE(g_multiplayer.gameActive);
        return std::pair{end.step, end.hash};
    };
    const auto first = play(false);
    // Two plays that both stopped early could also be equal, so the length is checked first.
    EXPECT_GT(first.first, 500);
    // Compares step and hash together: the pause may change neither where the replay ends nor the
    // hash it ends with.
    EXPECT_EQ(play(true), first);
}

} // namespace
} // namespace qv
