// Multiplayer replays being recorded: a race's store frames, chat and car
// states go out in frame order behind the join data, the stash rules hold,
// and the recording is saved under plain and automatic names.
#include "core/data_paths.h"
#include "net/admin_commands.h"
#include "net/replay/mpr_format.h"
#include "net/replay/mpr_recorder.h"
#include "net/store_ring.h"
#include "net/track_choice.h"
#include "platform/files.h"
#include "race/game_session.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_race.h"
#include "vehicle/car_state_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

// One record cut out of the file. The body leaves out the two-byte length that stands before
// packets, and it stays empty for the end record.
struct RecordBytes {
    uint16_t frame = 0;
    uint8_t kind = 0;
    uint8_t connection = 0;
    std::vector<uint8_t> body;
};

struct MprBytes {
    std::vector<uint8_t> joinTypes; // the start block's packet types, 19 last
    uint32_t startFrame = 0;
    uint32_t frames = 0;
    std::vector<RecordBytes> records; // the end record last
};

// Reads four bytes, lowest first: {1, 2, 0, 0} gives 1 + 2 * 256 = 513. The top byte is cast
// before its shift because a byte promoted to int would reach the sign bit. The caller makes sure
// that at + 3 lies inside the bytes.
uint32_t MprU32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The file read by its layout alone; a broken rule fails the test.
MprBytes ReadMpr(const std::vector<uint8_t>& bytes) {
    MprBytes file;
    EXPECT_GT(bytes.size(), static_cast<size_t>(kMprStartBlockOffset));
    // EXPECT lets the function go on, and the reads below need the whole header, so a short file
    // returns here with empty results.
    if (bytes.size() <= static_cast<size_t>(kMprStartBlockOffset)) return file;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "QVRMPR");
    file.frames = MprU32(bytes, 76);
    size_t at = kMprStartBlockOffset;
    // A start packet is a length byte and then that many bytes, the type first: {3, 4, a, b} adds
    // type 4 and moves on by 4. Type 19 ends the block, and the start frame follows right behind
    // it.
    while (at < bytes.size() && (file.joinTypes.empty() || file.joinTypes.back() != 19)) {
        file.joinTypes.push_back(bytes[at + 1]);
        at += 1 + bytes[at];
    }
    file.startFrame = MprU32(bytes, at);
    at += 4;
    while (at + kMprRecordHeaderSize <= bytes.size()) {
        RecordBytes record{static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8), bytes[at + 2], bytes[at + 3], {}};
        at += kMprRecordHeaderSize;
        size_t size = 0;
        // A car state has a fixed size and so carries no length, and the end record is its header
        // alone. Other kinds put a two-byte length, low byte first, before the body.
        if (record.kind == MPR_POSITION) {
            size = kCarStateRecordSize;
        } else if (record.kind != MPR_END) {
            size = bytes[at] | bytes[at + 1] << 8;
            at += 2;
        }
        record.body.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
        at += size;
        file.records.push_back(record);
        if (record.kind == MPR_END) break;
    }
    EXPECT_EQ(at, bytes.size()) << "bytes after the end record";
    return file;
}

std::vector<uint8_t> TempMprBytes() {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(MprPath(kMprTempName), bytes));
    return bytes;
}

TEST(MprRecording, ARaceGoesOutInFrameOrderBehindItsJoinData) {
    test::GameFolder folder;
    std::vector<uint8_t> bytes;
    {
        test::TestRace race;
        ASSERT_EQ(race.error, "");
        ASSERT_TRUE(StartMprRecording(0));
        const uint8_t chat[8] = {1, 8, 0, 0, 'h', 'i', '!', 0};
        StashImmediatePacket(MprStashFrame(), 0, sizeof chat, chat); // before any store frame: left out
        race.RunSteps(400);
        const uint32_t frame = MprStashFrame();
        // The same chat line again, now that store frames exist: the single chat counted at the
        // end must be this one.
        StashImmediatePacket(frame, 0, sizeof chat, chat);
        std::array<uint8_t, kCarStateRecordSize> state{};
        state[2] = 7;
        StashPosRecord(frame, 0, state.data());
        StashPosRecord(10, 0, state.data()); // long written: dropped
        race.RunSteps(300);
        CloseMprFile();
        EXPECT_FALSE(MprRecordingActive());
        bytes = TempMprBytes();
    }
    const MprBytes file = ReadMpr(bytes);
    ASSERT_FALSE(file.joinTypes.empty());
    EXPECT_EQ(file.joinTypes.front(), 4) << "no layout: the first player comes first";
    EXPECT_EQ(file.joinTypes.back(), 19);
    ASSERT_FALSE(file.records.empty());
    EXPECT_EQ(file.records.back().kind, MPR_END);
    // A record keeps 16 bits of its frame, so the 32-bit sum is cut the same way: 65530 + 700 =
    // 66230 would be stored as 694.
    EXPECT_EQ(file.records.back().frame, (file.startFrame + file.frames) & 0xFFFF);
    int32_t stores = 0, chats = 0, positions = 0;
    for (size_t i = 0; i + 1 < file.records.size(); ++i) {
        const RecordBytes& record = file.records[i];
        if (i > 0) {
            const RecordBytes& before = file.records[i - 1];
            EXPECT_LE(before.frame, record.frame);
            EXPECT_FALSE(before.frame == record.frame && before.kind == MPR_POSITION && record.kind != MPR_POSITION)
                << "a frame's car states come after its packets";
        }
        stores += record.kind == MPR_STORE;
        chats += record.kind == MPR_IMMEDIATE;
        positions += record.kind == MPR_POSITION;
        // Written as "not this kind, or the byte fits", so the body is indexed only for a record
        // of that kind. Byte 4 is the first letter after the chat packet's four leading bytes.
        EXPECT_TRUE(record.kind != MPR_IMMEDIATE || record.body[4] == 'h');
        EXPECT_TRUE(record.kind != MPR_POSITION || record.body[2] == 7);
    }
    EXPECT_GT(stores, 0); // the race seeds and the AI's packets at least
    EXPECT_EQ(chats, 1);
    EXPECT_EQ(positions, 1);
}

TEST(MprRecording, AFullStashWritesItsOldestFramesEarlyAndLosesNothing) {
    test::GameFolder folder;
    std::vector<uint8_t> bytes;
    {
        test::TestRace race;
        ASSERT_EQ(race.error, "");
        ASSERT_TRUE(StartMprRecording(0));
        // 99 marks these packets, so the count below can tell them from the store packets the race
        // itself records.
        const uint8_t packet[4] = {99, 0, 0, 0};
        // Frames 5 to 124 get one packet each with no race steps in between, so 24 packets more
        // than the stash holds have to be written early to make room.
        for (uint32_t i = 0; i < 120; ++i) StashStorePacket(5 + i, 0, sizeof packet, packet); // 96 fit
        CloseMprFile();
        bytes = TempMprBytes();
    }
    int32_t written = 0;
    for (const RecordBytes& record : ReadMpr(bytes).records)
        written += record.kind == MPR_STORE && record.body.size() == 4 && record.body[0] == 99;
    EXPECT_EQ(written, 120);
}

TEST(MprNames, AutomaticNamesTellTheSessionAndSavedNamesNeverReplaceUnlessAsked) {
    test::GameFolder folder;
    test::TestRace race;
    ASSERT_EQ(race.error, "");
    char code[16] = {};
    FormatCurrentTrackCode(code, sizeof code);
    const int32_t savedKind = g_sessionKind;
    struct Case {
        int32_t kind;
        int32_t length;
        uint8_t qualifying;
        uint8_t finished;
        std::string expected;
    };
    // The two cars give 2R throughout. A race length of 0 drops the kind, the length and the
    // results, leaving only the cars. Qualifying takes its 10M from qualifyMinutes, ignores the 5
    // in length, and ends its result count in Q instead of F.
    const Case cases[] = {
        {SESSION_RACE, 5, 0, 1, "_race_5L_2R_1F"},
        {SESSION_RACE, RaceLengthCodeForHours(2), 0, 0, "_race_2H_2R_0F"},
        {SESSION_RACE, 0, 0, 0, "_2R"},
        {SESSION_QUALIFY, 5, 10, 2, "_qual_10M_2R_2Q"},
    };
    for (const Case& c : cases) {
        g_sessionKind = c.kind;
        g_raceState->raceLength = static_cast<uint8_t>(c.length);
        g_raceState->qualifyMinutes = c.qualifying;
        const uint8_t results = g_raceState->resultCount;
        g_raceState->resultCount = c.finished;
        EXPECT_EQ(MakeAutoMprName(), code + c.expected);
        g_raceState->resultCount = results;
    }
    g_sessionKind = savedKind;

    std::string saved;
    // The first save takes the free name; the second finds x.mpr there and, not being allowed to
    // replace it, moves on to x_2.
    for (const char* expected : {"x", "x_2"}) {
        // A save takes the temporary file away, as the folder listing below shows, so the next one
        // needs a new recording to work on.
        folder.Write("data/mpr/temp_mpr.mpr", "recording");
        ASSERT_TRUE(SaveMprAs("x", false, &saved));
        EXPECT_EQ(saved, expected);
    }
    folder.Write("data/mpr/temp_mpr.mpr", "again");
    ASSERT_TRUE(SaveMprAs("x", true, &saved));
    EXPECT_EQ(folder.Read("data/mpr/x.mpr"), "again");
    EXPECT_EQ(folder.Names("data/mpr"), "x.mpr x_2.mpr");

    // The host's admin word saves the recording under its name, replacing.
    ASSERT_TRUE(StartMprRecording(0));
    // A name of 32 letters is refused, and the refusal must leave the recording running so that
    // the next command can still save it.
    EXPECT_EQ(RunAdminCommand(("/save_mpr " + std::string(32, 'y')).c_str(), 0), ADMIN_FAILED);
    EXPECT_TRUE(MprRecordingActive());
    EXPECT_EQ(RunAdminCommand("/save_mpr x", 0), ADMIN_DONE);
    EXPECT_FALSE(MprRecordingActive());
    EXPECT_EQ(folder.Read("data/mpr/x.mpr").substr(0, 6), "QVRMPR");
    EXPECT_EQ(RunAdminCommand("/save_mpr x", 0), ADMIN_FAILED); // nothing records
    EXPECT_EQ(folder.Names("data/mpr"), "x.mpr x_2.mpr");
}

} // namespace
} // namespace qv
