/*
 * Exercises the message area, which keeps twenty live lines and a history behind them, through the
 * functions that add, expire, show and recall lines. A line enters the live slots with the next
 * sequence number, moves to the history when the slots are full or its age passes 6000 ms, and can
 * still be recalled from there by its number. Player lines take their prefix from the connection
 * list, so tests connect a name before sending chat. The fixture supplies the clock and resets the
 * shared message area and connections around each test.
 */
#include "core/message_lines.h"

#include "core/debug_log.h"
#include "net/connections.h"
#include "platform/clock.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv {
namespace {

class MessageLines : public ::testing::Test {
protected:
    void SetUp() override {
        g_messageArea = {};
        g_connections = {};
        platform::SetClockSource([this] { return now; });
    }
    void TearDown() override {
        // The installed clock source reads a member of this fixture, so it has to be replaced
        // before the fixture is destroyed.
        platform::SetClockSource({});
        g_messageArea = {};
        g_connections = {};
        SetLogFileName("");
    }

    // Fills one connection slot and raises the count to cover it, so index 2 alone gives a count
    // of 3 and a later, lower index does not shrink it. strncpy adds no terminator when the name
    // fills the array, so names must be shorter than playerName.
    void Connect(int32_t index, uint8_t id, const char* name) {
        Connection& connection = g_connections.connections[index];
        connection.id = id;
        std::strncpy(connection.playerName, name, sizeof connection.playerName);
        g_connections.count = std::max(g_connections.count, index + 1);
    }

    static std::string Live(int32_t slot) { return g_messageArea.live[slot].text; }
    static std::string History(int32_t slot) { return g_messageArea.history[slot].text; }

    uint32_t now = 100'000;
    test::GameFolder folder;
};

TEST_F(MessageLines, TheTwentyFirstLineMovesTheOldestIntoTheHistory) {
    for (int32_t i = 0; i < 21; ++i) AddSystemLineInt("line %d", i, kColourInfo);
    EXPECT_EQ(g_messageArea.lineCount, 20);
    EXPECT_EQ(Live(0), "line 1");
    EXPECT_EQ(Live(19), "line 20");
    // The history fills from its last slot: the newest arrival sits at 19, and slot 18 stays empty
    // until a second line comes.
    EXPECT_EQ(History(19), "line 0");
    EXPECT_EQ(History(18), "");
    EXPECT_EQ(g_messageArea.sequenceCounter, 21);
    EXPECT_EQ(g_messageArea.live[19].sequence, 20);
}

TEST_F(MessageLines, LinesExpireAfterSixSecondsIntoTheHistory) {
    AddSystemLine("first", kColourInfo);
    AddHiddenLine("/ready", kColourInfo); // hidden lines take slots and expire like others
    now += 1000;
    AddSystemLine("second", kColourInfo);

    now += 5000; // the first two are exactly 6000 ms old
    ExpireMessageLines();
    EXPECT_EQ(g_messageArea.lineCount, 3);

    now += 1; // both older than 6000 ms: the slot is examined again after each removal
    ExpireMessageLines();
    EXPECT_EQ(g_messageArea.lineCount, 1);
    EXPECT_EQ(Live(0), "second");
    // Each removed line goes in at slot 19 and moves the earlier ones down by one, so "first",
    // which leaves before "/ready", ends at 18.
    EXPECT_EQ(History(18), "first");
    EXPECT_EQ(History(19), "/ready");

    now += 1000;
    ExpireMessageLines();
    EXPECT_EQ(g_messageArea.lineCount, 0);
    EXPECT_EQ(History(19), "second");
}

TEST_F(MessageLines, ExpiryHoldsAcrossTheClockWrapping) {
    now = 0xFFFF'FF00u;
    AddSystemLine("late", kColourInfo);
    now = 0x1000; // 4352 ms later
    ExpireMessageLines();
    EXPECT_EQ(Live(0), "late");
    // 256 ms before the wrap and 6000 after it make 6256 ms, past the limit, although the clock
    // now reads less than the line's own time. Only an unsigned difference gives that age;
    // comparing the two times directly would not.
    now = 6000;
    ExpireMessageLines();
    EXPECT_EQ(Live(0), "");
}

TEST_F(MessageLines, PlayerLinesGetTheNamePrefixOrBecomeActionLines) {
    Connect(0, 0, "Ann");
    Connect(1, 7, "^1Bob");
    // This name is shown as ^7Cy: the ^9 is replaced by ^7 and the caret at the end is dropped.
    Connect(2, 9, "^9Cy^");

    const struct {
        int32_t player;
        const char* text;
        const char* shown; // null: dropped
        uint8_t prefixLength;
        bool yellow;
    } cases[] = {
        {0, "/Me waves", "Ann ^8waves", 0, true},
        {0, "/ME waves", "Ann ^8waves", 0, true},
        {0, "/mex", nullptr, 0, false},
        {0, "/kick Bob", nullptr, 0, false},
        {0, "hello", "^7Ann ^7: ^8hello", 12, false},
        {1, "hi", "^7^1Bob ^7: ^8hi", 14, false},
        {2, "yo", "^7^7Cy ^7: ^8yo", 13, false},
        {3, "not connected", nullptr, 0, false},
    };
    // Each case starts from an empty area, so a stored line returns 1, the advanced counter. The
    // prefix length counts colour codes too: "^7Ann ^7: ^8" is 2 + 3 + 1 + 2 + 2 + 2 = 12
    // characters, while an action line has a prefix length of 0.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        g_messageArea = {};
        const int32_t result = AddMessageLine(entry.text, kColourGreen, entry.player);
        if (!entry.shown) {
            EXPECT_EQ(result, entry.player);
            EXPECT_EQ(g_messageArea.lineCount, 0);
            continue;
        }
        EXPECT_EQ(result, 1);
        const MessageLine& line = g_messageArea.live[0];
        EXPECT_STREQ(line.text, entry.shown);
        EXPECT_EQ(line.prefixLength, entry.prefixLength);
        EXPECT_EQ(line.codePage, 0);
        const RgbColour expected = entry.yellow ? kColourYellow : kColourGreen;
        EXPECT_EQ(line.colour.green, expected.green);
        EXPECT_EQ(line.colour.blue, expected.blue);
    }
}

TEST_F(MessageLines, ChatFromAPeerIsCutToItsSlot) {
    Connect(0, 0, "Ann");
    // A chat packet whose text is not terminated and longer than any line.
    std::string packet(4, '\x01');
    packet += std::string(300, 'c');
    AddChatLine(reinterpret_cast<const uint8_t*>(packet.data()), packet.size(), 0);
    const MessageLine& line = g_messageArea.live[0];
    EXPECT_EQ(std::strlen(line.text), kMessageLineSize - 1);
    // Ann's prefix takes 12 characters, so the thirteenth is the first of the chat text, which
    // begins after the packet's four leading bytes.
    EXPECT_EQ(std::string(line.text).substr(0, 13), "^7Ann ^7: ^8c");

    // The longest name and a long text together still fit.
    Connect(1, 1, std::string(23, 'N').c_str());
    AddMessageLine(std::string(200, 't').c_str(), kColourGreen, 1);
    EXPECT_EQ(std::strlen(g_messageArea.live[1].text), kMessageLineSize - 1);
}

TEST_F(MessageLines, FiltersDropLinesWithoutMovingTheCounter) {
    Connect(0, 0, "Ann");
    g_messageArea.filter = MSGFILTER_NO_PLAYERS;
    EXPECT_EQ(AddMessageLine("hi", kColourGreen, 0), 0);
    EXPECT_EQ(AddSystemLine("system", kColourInfo), 1);
    EXPECT_EQ(AddPlainLine("plain", kColourInfo), 2);

    g_messageArea.filter = MSGFILTER_NONE;
    // A filtered line returns its kind, or for a player's line the connection index, instead of
    // the advanced counter. The result alone can therefore be ambiguous, and the unchanged counter
    // and line count are what prove that nothing was stored.
    EXPECT_EQ(AddSystemLine("none", kColourInfo), MSGLINE_SYSTEM);
    EXPECT_EQ(AddMessageLine("hi", kColourGreen, 0), 0);
    EXPECT_EQ(g_messageArea.sequenceCounter, 2);
    EXPECT_EQ(g_messageArea.lineCount, 2);

    // Network debug lines only while they are switched on.
    g_messageArea.filter = MSGFILTER_ALL;
    EXPECT_EQ(AddNetDebugLine("socket", kColourInfo), MSGLINE_PLAIN);
    SetNetDebugLines(true);
    EXPECT_EQ(AddNetDebugLinePair("socket", "closed", kColourInfo), 3);
    SetNetDebugLines(false);
    EXPECT_EQ(Live(2), "socket closed");
}

TEST_F(MessageLines, HiddenLinesAreRecalledButNeverLoggedOrShown) {
    StartNamedLog("lines.log");
    AddSystemLine("^3Welcome", kColourInfo);
    AddHiddenLine("/pass=secret", kColourInfo);

    const std::string log = folder.Read("lines.log");
    EXPECT_NE(log.find("Welcome"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);

    std::array<const MessageLine*, 8> window{};
    ASSERT_EQ(MessageLinesForWindow(window), 1);
    EXPECT_STREQ(window[0]->text, "^3Welcome");

    char buffer[32];
    int32_t codePage = -1;
    EXPECT_EQ(RecallOlderLine(buffer, -1, sizeof buffer, codePage), 1);
    EXPECT_STREQ(buffer, "/pass=secret");
    EXPECT_EQ(codePage, 0);
}

// Both recall functions take the sequence number of the line last shown and return that of the
// line they copied. Passing -1 to the older direction starts at the newest line, while the newer
// direction has nowhere to go from -1 and returns it. At the oldest line the older direction
// returns the number it was given.
TEST_F(MessageLines, RecallWalksTheHistoryThenTheLiveLines) {
    Connect(0, 0, "Ann");
    for (int32_t i = 0; i < 21; ++i) AddSystemLineInt("line %d", i, kColourInfo); // sequences 0..20
    AddMessageLine("chat text", kColourGreen, 0);                                 // 21, pushes out line 1
    ExpireMessageLines();

    char buffer[16];
    int32_t codePage = -1;
    // From the newest line back: the player prefix is not part of the recalled text.
    EXPECT_EQ(RecallOlderLine(buffer, -1, sizeof buffer, codePage), 21);
    EXPECT_STREQ(buffer, "chat text");
    EXPECT_EQ(RecallOlderLine(buffer, 21, sizeof buffer, codePage), 20);
    EXPECT_STREQ(buffer, "line 20");
    EXPECT_EQ(RecallOlderLine(buffer, 2, sizeof buffer, codePage), 1); // into the history
    EXPECT_STREQ(buffer, "line 1");
    EXPECT_EQ(RecallOlderLine(buffer, 0, sizeof buffer, codePage), 0); // nothing older
    EXPECT_EQ(RecallNewerLine(buffer, 1, sizeof buffer, codePage), 2);
    EXPECT_STREQ(buffer, "line 2");
    EXPECT_EQ(RecallNewerLine(buffer, -1, sizeof buffer, codePage), -1);

    // Past the newest line: an empty buffer.
    EXPECT_EQ(RecallNewerLine(buffer, 21, sizeof buffer, codePage), -1);
    EXPECT_STREQ(buffer, "");

    // A buffer smaller than the line still gets a terminated copy.
    AddSystemLine("a line longer than the buffer", kColourInfo);
    char small[8];
    std::memset(small, 'x', sizeof small);
    RecallOlderLine(small, -1, sizeof small, codePage);
    EXPECT_STREQ(small, "a line ");

    // No lines at all.
    g_messageArea = {};
    EXPECT_EQ(RecallOlderLine(buffer, -1, sizeof buffer, codePage), -1);
}

TEST_F(MessageLines, WrappersFormatTheirLines) {
    ReportLoadFailed("data\\set\\a.set");
    AddLabelledLine("Track :", "Oval", kColourInfo);
    // The label's " :" is added only when it is not there already, so both spellings give the same
    // line.
    AddLabelledLine("Track", "Oval", kColourInfo);
    AddSystemLineLatin("Name", "Zoë", kColourInfo);
    AddInfoLineF("%s %d", "laps", 3);
    // 2.25 is exact in binary, so rounding to one decimal meets a true tie, which goes to the even
    // digit: 2.2 and not 2.3.
    AddSystemLineFloat("%.1f m", 2.25, kColourInfo);
    EXPECT_EQ(Live(0), "Could not load file : ^Ldata\\set\\a.set");
    EXPECT_EQ(g_messageArea.live[0].colour.red, kColourError.red);
    EXPECT_EQ(Live(1), "Track : Oval");
    EXPECT_EQ(Live(2), "Track : Oval");
    EXPECT_EQ(Live(3), "Name ^LZoë");
    EXPECT_EQ(Live(4), "laps 3");
    EXPECT_EQ(Live(5), "2.2 m");
}

} // namespace
} // namespace qv
