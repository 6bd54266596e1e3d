// Single-player replays: a race records itself into temp_spr.spr and the
// reader takes the file back record by record; damaged copies of a real
// recording are refused with their reason and never read past.
#include "core/data_file.h"
#include "net/replay/spr_format.h"
#include "net/replay/spr_reader.h"
#include "net/replay/spr_recorder.h"
#include "platform/files.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_race.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv {
namespace {

constexpr int32_t kRecordedSteps = 1000; // the lights and a few seconds of driving

struct Recording {
    std::vector<uint8_t> bytes;
    int32_t lastStep = 0;
    uint32_t lastHash = 0;
    int32_t playerCount = 0;
};

// A two-car race of 1000 steps, recorded and closed.
Recording RecordRace(const test::GameFolder& folder) {
    Recording recording;
    {
        // The race lives only in this block. Leaving it ends the recording, which is why
        // g_raceState is read inside it and the file's bytes after it.
        test::TestRace race;
        EXPECT_EQ(race.error, "");
        EXPECT_TRUE(SprRecordingActive());
        race.RunSteps(kRecordedSteps);
        recording.lastStep = g_raceState->step;
        recording.lastHash = g_raceState->HashCarPositions();
        recording.playerCount = g_raceState->playerCount;
    }
    EXPECT_FALSE(SprRecordingActive());
    EXPECT_TRUE(platform::ReadWholeFile(folder / "data/spr/temp_spr.spr", recording.bytes));
    return recording;
}

SprOpenResult Open(const std::vector<uint8_t>& bytes, DataFile& file, SprHeader& header) {
    const char* error = nullptr;
    const SprOpenResult result = OpenSprImage(file, bytes.data(), bytes.size(), header, &error);
    return result;
}

// The offset of the first record: the header's length, read from the file.
size_t FirstRecordOffset(const std::vector<uint8_t>& bytes) {
    DataFile file;
    SprHeader header;
    EXPECT_EQ(Open(bytes, file, header), SPR_OPEN_OK);
    // Opening has consumed just the header, so what is left is all records: 5000 bytes with 4200
    // left would put the first record at offset 800.
    return bytes.size() - DataFileBytesLeft(file);
}

// One race is recorded for the whole suite and shared by its tests. They must damage copies of its
// bytes, since a change to the recording itself would reach the tests that run later.
class SprReplay : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new test::GameFolder;
        recording = RecordRace(*folder);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static test::GameFolder* folder;
    static Recording recording;
};
test::GameFolder* SprReplay::folder = nullptr;
Recording SprReplay::recording;

TEST_F(SprReplay, ARaceIsRecordedWholeAndItsRecordsEndWithTheRaceAtItsLastHash) {
    const std::vector<uint8_t>& bytes = recording.bytes;
    ASSERT_GT(bytes.size(), kSprFixedHeaderSize);
    DataFile file;
    SprHeader header;
    ASSERT_EQ(Open(bytes, file, header), SPR_OPEN_OK);
    EXPECT_EQ(header.format, kSprFormat);
    EXPECT_EQ(header.playerCount, recording.playerCount);
    EXPECT_EQ(static_cast<int32_t>(header.frameCount), recording.lastStep);
    EXPECT_NE(header.seed, 0u); // written on close
    EXPECT_STREQ(header.players[0].carChoice.carName.data(), "Falco GT");
    // The setups come back deciphered.
    const CarSetup zeros{};
    EXPECT_NE(std::memcmp(&header.players[0].carChoice.setup, &zeros, sizeof(CarSetup)), 0);

    // Record by record: frames never go back, controls name a slot of the race.
    int32_t step = -1;
    int32_t controls = 0;
    int32_t syncs = 0;
    uint32_t lastHash = 0;
    SprRecord record;
    SprReadResult result;
    while ((result = ReadSprRecord(file, header.playerCount, record)) == SPR_READ_RECORD) {
        // A record's frame is turned into a step with the help of the step before it, so each
        // result is fed into the next call. Starting at -1 lets a first record of step 0 pass.
        const int32_t at = SprFrameStep(record.frame, step);
        ASSERT_GE(at, step);
        step = at;
        if (record.kind == SPR_CONTROLS) ++controls;
        // The comma keeps both actions under the if. Each sync overwrites the hash, so after the
        // loop it is that of the closing sync.
        if (record.kind == SPR_SYNC) ++syncs, lastHash = record.hash;
    }
    EXPECT_EQ(result, SPR_READ_END);
    EXPECT_EQ(DataFileBytesLeft(file), 0u);
    // The loop body did not run for the end record, but its frame is still in `record` and must
    // give the race's last step.
    EXPECT_EQ(SprFrameStep(record.frame, step), recording.lastStep);
    EXPECT_GT(controls, 20);
    // 999 / 256 is 3, and 3 + 2 makes 5: syncs at steps 0, 256, 512 and 768, then the closing one.
    EXPECT_EQ(syncs, (kRecordedSteps - 1) / 256 + 2); // every 256 steps from 0, and the closing one
    EXPECT_EQ(lastHash, recording.lastHash);
}

TEST_F(SprReplay, DamagedCopiesAreRefusedWithTheirReason) {
    const size_t records = FirstRecordOffset(recording.bytes);
    // A case either cuts the copy to cutTo bytes, leaving offset and value unused, or overwrites
    // count bytes from offset on.
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        size_t cutTo; // 0: not cut
        SprOpenResult open;
        size_t count = 1; // bytes set to `value`
    };
    // Format 13 still opens, 12 and 11 are obsolete and 15 is too new. The track name case fills
    // bytes 32 to 63, so no terminator is left among them. The last case keeps 40 bytes after the
    // fixed header, which ends inside a player's record.
    const Case cases[] = {
        {"another magic", 0, 'X', 0, SPR_OPEN_UNREADABLE},
        {"format 15", kSprFormatOffset, 15, 0, SPR_OPEN_LATER},
        {"format 11", kSprFormatOffset, 11, 0, SPR_OPEN_OBSOLETE},
        {"a race replay of format 13", kSprFormatOffset, 13, 0, SPR_OPEN_OK},
        {"a race replay of format 12", kSprFormatOffset, 12, 0, SPR_OPEN_OBSOLETE},
        {"version 249", 7, 249, 0, SPR_OPEN_OBSOLETE},
        {"version 252", 7, 252, 0, SPR_OPEN_LATER},
        {"33 players", 131, 33, 0, SPR_OPEN_UNREADABLE},
        {"an unterminated track name", 32, 'x', 0, SPR_OPEN_UNREADABLE, 32},
        {"a cut header", 0, 0, 600, SPR_OPEN_UNREADABLE},
        {"a cut player record", 0, 0, kSprFixedHeaderSize + 40, SPR_OPEN_UNREADABLE},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = recording.bytes;
        if (c.cutTo != 0) bytes.resize(c.cutTo);
        else std::fill_n(bytes.begin() + static_cast<long>(c.offset), c.count, c.value);
        DataFile file;
        SprHeader header;
        EXPECT_EQ(Open(bytes, file, header), c.open) << c.what;
    }
    ASSERT_LT(records, recording.bytes.size());
}

TEST_F(SprReplay, DamagedRecordsEndTheReadingCleanly) {
    const size_t first = FirstRecordOffset(recording.bytes);
    // Opens the bytes anew on each call, which must succeed because the damage lies behind the
    // header, then walks the records to the end or to the first one refused.
    auto read = [](const std::vector<uint8_t>& bytes) {
        DataFile file;
        SprHeader header;
        EXPECT_EQ(Open(bytes, file, header), SPR_OPEN_OK);
        return FindSprEnd(file, header.playerCount, 0);
    };
    EXPECT_EQ(read(recording.bytes).result, SPR_READ_END);
    EXPECT_EQ(read(recording.bytes).lastStep, recording.lastStep);

    std::vector<uint8_t> cut = recording.bytes;
    cut.resize(cut.size() - 2); // inside the end record
    EXPECT_EQ(read(cut).result, SPR_READ_UNEXPECTED_END);
    cut.resize(first + 3); // inside the first record
    EXPECT_EQ(read(cut).result, SPR_READ_UNEXPECTED_END);

    // The first record, rewritten: {frame, kind, argument} and its payload.
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        SprReadResult result;
    };
    // The frame takes two bytes, then come kind and argument. Controls carry the slot as argument
    // and four-byte entries: a count, a channel, two value bytes. Later entries hold 0 in place of
    // the count, so the second entry starting with 1 is refused. In the last case the 3 announces
    // channels 0, 1 and 2, and a plain end record follows. The store packet promises 200 bytes and
    // has one, which is an early end and not corruption.
    const Case cases[] = {
        {"an unknown kind", {0, 0, 253, 0}, SPR_READ_CORRUPTED},
        {"a sync record with an argument", {0, 0, SPR_SYNC, 1, 0, 0, 0, 0}, SPR_READ_CORRUPTED},
        {"controls for a slot past the players", {0, 0, SPR_CONTROLS, 2, 1, 0, 0, 0x80}, SPR_READ_CORRUPTED},
        {"controls of count 0", {0, 0, SPR_CONTROLS, 0, 0, 0, 0, 0x80}, SPR_READ_CORRUPTED},
        {"controls of channel 18", {0, 0, SPR_CONTROLS, 0, 1, 18, 0, 0}, SPR_READ_CORRUPTED},
        {"a second entry with a count", {0, 0, SPR_CONTROLS, 0, 2, 1, 0, 0, 1, 2, 0, 0}, SPR_READ_CORRUPTED},
        {"a store packet of no bytes", {0, 0, SPR_STORE, 0}, SPR_READ_CORRUPTED},
        {"an end record with an argument", {0, 0, SPR_END, 1}, SPR_READ_CORRUPTED},
        {"a store packet longer than the file", {0, 0, SPR_STORE, 200, 1}, SPR_READ_UNEXPECTED_END},
        {"three changes", {0, 0, SPR_CONTROLS, 0, 3, 0, 0, 0x80, 0, 1, 0xFF, 0xFF, 0, 2, 0, 0, 0, 0, SPR_END, 0},
         SPR_READ_END},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(recording.bytes.begin(), recording.bytes.begin() + static_cast<long>(first));
        bytes.insert(bytes.end(), c.record.begin(), c.record.end());
        EXPECT_EQ(read(bytes).result, c.result) << c.what;
    }
}

TEST(SprNames, SavedNamesArePlainAndNeverReplaceUnlessAsked) {
    test::GameFolder folder;
    // Saving takes temp_spr.spr away under its new name, so it has to be written again before the
    // next save.
    auto record = [&] { folder.Write("data/spr/temp_spr.spr", "recording"); };
    std::string saved;
    for (const char* expected : {"x", "x_2", "x_3"}) {
        record();
        ASSERT_TRUE(SaveSprAs("x", false, &saved));
        EXPECT_EQ(saved, expected);
    }
    record();
    ASSERT_TRUE(SaveSprAs("x", true, &saved));
    EXPECT_EQ(saved, "x");
    EXPECT_EQ(folder.Names("data/spr"), "x.spr x_2.spr x_3.spr");

    record();
    EXPECT_FALSE(SaveSprAs(std::string(64, 'a').c_str(), true)); // too long
    // The refused save left the recording in place, so this one needs no new record(). It then
    // uses it up, and the save below finds none.
    EXPECT_TRUE(SaveSprAs(std::string(63, 'a').c_str(), true));
    EXPECT_FALSE(SaveSprAs("y", false)); // nothing recorded

    // One underscore stands in for each dot, slash, backslash and colon: the leading `../` becomes
    // three, and the length stays the same.
    EXPECT_EQ(MakePlainReplayName("../a/b\\c:d"), "___a_b_c_d");
    EXPECT_EQ(MakePlainReplayName(".hidden"), "_hidden");
    EXPECT_EQ(MakePlainReplayName("tab\there"), "tab_here");
    EXPECT_EQ(MakePlainReplayName("AB1_race_5L_8R_6F"), "AB1_race_5L_8R_6F");
}

} // namespace
} // namespace qv
