// The ban list and its file, and the ban a wrong-way driver earns.
#include "net/bans.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/connections.h"
#include "race/race_state.h"
#include "tests/support/temp_folder.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace qv {
namespace {

// Ban lengths are kept in whole hours while the clock runs in file-time ticks; this converts the
// one to the other.
constexpr platform::FileTime kHour = 3600 * platform::kFileTimeTicksPerSecond;

// Runs in a fresh game folder with an empty list.
class BanList : public ::testing::Test {
protected:
    // The ban list is global and its file is found through the working directory, so both are set
    // afresh: first the folder, then the list.
    void SetUp() override {
        start = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        DropExpiredBans(~platform::FileTime{0}); // empties the list
    }
    // The working directory belongs to the whole process. It is put back here, before the
    // fixture's own members, the folder among them, are destroyed.
    void TearDown() override {
        DropExpiredBans(~platform::FileTime{0});
        std::filesystem::current_path(start);
    }

    test::TempFolder folder;
    std::filesystem::path start;
};

// A length of 0 days means 12 hours; otherwise each day counts 24, so 3 days give 72 hours.
TEST_F(BanList, ALengthInDaysAgainForANameAlreadyBannedAndTheOldestDroppedPastFourHundred) {
    AddBan("Kim", 0);
    AddBan("Lee", 1);
    AddBan("Max", 3);
    ASSERT_EQ(Bans().size(), 3u);
    EXPECT_EQ(Bans()[0].hours, 12u);
    EXPECT_EQ(Bans()[1].hours, 24u);
    EXPECT_EQ(Bans()[2].hours, 72u);
    AddBan("KIM", 2); // the same name in other letters: restarted, not added
    ASSERT_EQ(Bans().size(), 3u);
    EXPECT_EQ(Bans()[0].hours, 48u);
    EXPECT_TRUE(IsUserBanned("kim")); // read back from the file
    EXPECT_FALSE(IsUserBanned("Kimberley"));

    // The numbers 3 to 399 make 397 new names, which with the three already there fill the list to
    // exactly 400.
    for (int32_t i = 3; i < 400; ++i) AddBan(("user" + std::to_string(i)).c_str(), 1);
    ASSERT_EQ(Bans().size(), 400u);
    AddBan("newest", 1);
    ASSERT_EQ(Bans().size(), 400u);
    // Kim's ban was restarted after Lee and Max were added but kept its place at the front, and
    // the front entry is the one dropped.
    EXPECT_FALSE(IsUserBanned("Kim")); // the oldest went
    EXPECT_TRUE(IsUserBanned("newest"));
}

TEST_F(BanList, ANameIsCutAndAnEndedBanGoesOnTheNextLoad) {
    AddBan("a name of thirty characters ..", 0);
    ASSERT_EQ(Bans().size(), 1u);
    EXPECT_EQ(std::string(Bans()[0].name), "a name of thirty charac"); // 23 characters
    AddBan("Ann", 0);
    // Both bans run 12 hours, so a time 13 hours ahead is past their end. Only the list in memory
    // shrinks; the file keeps both.
    DropExpiredBans(platform::CurrentFileTime() + 13 * kHour);
    EXPECT_TRUE(Bans().empty());
    LoadBans(); // both are still on file and still running
    EXPECT_EQ(Bans().size(), 2u);
}

TEST_F(BanList, ACorruptedFileIsReportedAndEmptiesTheList) {
    struct Case {
        const char* name;
        int32_t skipped, count;
    };
    for (const Case& c : {Case{"too many records skipped", 51, 0}, Case{"a count below zero", 0, -1},
                          Case{"more bans than the file holds", 0, 5}}) {
        SCOPED_TRACE(c.name);
        // A ban is put in the list first, since an empty list after the load would otherwise prove
        // nothing.
        AddBan("Kim", 0);
        DataFile stream;
        ASSERT_TRUE(CreateDataFile(stream, nullptr, kBansPath, kBansMagic, kBansVersion));
        WriteDataU32(stream, static_cast<uint32_t>(c.skipped));
        // Each skipped record takes 16 bytes. For the count of 51 only 50 are written, so the file
        // is also shorter than it claims.
        WriteDataZeros(stream, 16 * static_cast<size_t>(std::clamp(c.skipped, 0, 50)));
        WriteDataU32(stream, static_cast<uint32_t>(c.count));
        ASSERT_TRUE(CloseDataFile(stream));
        // Old lines are cleared so that the text found below comes from this load.
        ClearMessageLines();
        LoadBans();
        EXPECT_TRUE(Bans().empty());
        char text[kMessageLineSize] = {};
        int32_t codePage = 0;
        RecallOlderLine(text, -1, sizeof text, codePage);
        EXPECT_NE(std::string(text).find("File is corrupted :"), std::string::npos) << text;
    }
}

TEST_F(BanList, AWrongWayBanBansTheGuestsUserName) {
    g_connections = {};
    g_connections.count = 2;
    g_connections.ownIndex = 0;
    CopyStringPadded(g_connections.connections[1].userName, "Wrongway", kUserNameSize);
    CarObject car;
    datagen::LendRaceSlot(0, car);
    // The ban finds its user through this index: race slot 0, then its connection 1, then that
    // connection's user name.
    g_raceState->players[0].join.connectionIndex = 1;
    g_raceState->players[0].join.kind = PLAYER_REMOTE_HUMAN;
    const int32_t kept = g_settings.autoKick;
    g_settings.autoKick = 2; // ban
    car.WrongWayAction();
    EXPECT_EQ(g_connections.connections[1].leaveReason, CONN_LEAVE_BANNED);
    EXPECT_TRUE(IsUserBanned("wrongway"));
    g_settings.autoKick = kept;
    // The slot is given back while the car, a local of this test, still exists.
    datagen::ReturnLentRaceSlots();
    g_connections = {};
}

} // namespace
} // namespace qv
