// The dedicated host's console: its line typed and run, what its rows show,
// when it repaints, and its text drawn from the font's bitmaps.
#include "core/colours.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/text/font.h"
#include "gfx/text/pixel_text.h"
#include "net/admin_commands.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "tests/support/game_font.h"
#include "ui/host_console_window.h"
#include "ui/text_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

// Drives the dedicated host's console through its own functions: typed keys go in, and the texts
// it would draw, the message area and the repaint count are read back. The font is loaded once for
// the whole fixture, and tests skip when there is none. Each test readies the console on an empty
// message area and puts the global connection and multiplayer tables back afterwards. Time is
// passed in as plain milliseconds, so the repaint tests need no waiting. The last test stands
// outside the fixture and draws text straight into a pixel picture.
class HostConsole : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = test::GeneratedFontPath();
        // An empty path short-circuits, so the loader is called only when a font was generated.
        fontLoaded = !path.empty() && LoadFontFile(path.c_str());
    }
    static void TearDownTestSuite() { UnloadFontFile(); }
    void SetUp() override {
        if (!fontLoaded) GTEST_SKIP() << "this build made no content";
        savedConnections = g_connections;
        savedMultiplayer = g_multiplayer;
        ClearMessageLines();
        ASSERT_TRUE(InitConsole());
    }
    void TearDown() override {
        CloseConsole();
        g_connections = savedConnections;
        g_multiplayer = savedMultiplayer;
        ClearMessageLines();
    }
    static void Type(const std::string& text) {
        // The cast keeps a character above 127 from arriving as a negative key code.
        for (const char c : text) HandleConsoleKey(static_cast<uint8_t>(c));
    }
    static std::string Row(int32_t row, int32_t x = 0) {
        for (const ConsoleText& text : ConsoleTexts())
            if (text.row == row && text.x == x) return text.text;
        return "<none>";
    }
    static bool HasHiddenLine(const char* text) {
        return std::any_of(g_messageArea.live.begin(), g_messageArea.live.end(),
                           [&](const MessageLine& line) {
                               return (line.flags & kMessageLineHidden) && std::strcmp(line.text, text) == 0;
                           });
    }

    static inline bool fontLoaded = false;
    ConnectionTable savedConnections;
    MultiplayerState savedMultiplayer;
};

TEST_F(HostConsole, EnterRunsTheTrimmedLineAndEscapeClearsIt) {
    Type("/nosuchword  ");
    EXPECT_EQ(Row(20), "/nosuchword  ");
    HandleConsoleKey(kVkEnter);
    EXPECT_TRUE(HasHiddenLine("/nosuchword")) << "the line ran as a typed command";
    EXPECT_EQ(Row(20), "");

    Type("/half");
    HandleConsoleKey(kVkBackspace);
    EXPECT_EQ(Row(20), "/hal");
    HandleConsoleKey(kVkEscape);
    EXPECT_EQ(Row(20), "");
    // Enter is pressed on the cleared line, so a leftover "/hal" would run now and leave its
    // hidden line behind.
    HandleConsoleKey(kVkEnter);
    EXPECT_FALSE(HasHiddenLine("/hal")) << "Escape cleared the line";

    // The line holds 63 characters.
    Type(std::string(80, 'x'));
    EXPECT_EQ(Row(20), std::string(63, 'x'));

    // Keys before the console is readied, or after it closed, do nothing.
    CloseConsole();
    // Escape would empty an open console's line, so the 63 characters still standing show that the
    // key was ignored. TearDown then closes the console a second time.
    HandleConsoleKey(kVkEscape);
    EXPECT_EQ(Row(20), std::string(63, 'x'));
}

TEST_F(HostConsole, RowsShowStatusHostAndConnectionsInTwoColumns) {
    std::snprintf(g_settings.gameName, sizeof g_settings.gameName, "%s", "Night Host");
    g_multiplayer.gameActive = false;
    // Only the start of the row is compared. The three trailing spaces pin the end of the status
    // word, hence 20 characters for OFF LINE and 19 for ON LINE.
    EXPECT_EQ(Row(3).substr(0, 20), "Status : OFF LINE   ");
    g_multiplayer.gameActive = true;
    EXPECT_EQ(Row(3).substr(0, 19), "Status : ON LINE   ");
    EXPECT_EQ(Row(5), "Night Host");
    EXPECT_EQ(Row(0).rfind("QVR dedicated host ", 0), 0u);

    // Twelve names fill rows 7 to 18, so of 14 connections numbers 12 and 13 start the column at x
    // 100. Connection 3 falls on row 7 + 3 = 10.
    g_connections.count = 14;
    for (int32_t i = 0; i < 14; ++i) {
        Conn& conn = g_connections.connections[static_cast<size_t>(i)];
        std::snprintf(conn.playerName, sizeof conn.playerName, "Driver%d", i);
        std::snprintf(conn.userName, sizeof conn.userName, "user%d", i);
    }
    g_connections.connections[3].playerName[0] = '\0';
    EXPECT_EQ(Row(7), "Driver0");
    EXPECT_EQ(Row(10), "?") << "an empty name";
    EXPECT_EQ(Row(18), "Driver11");
    EXPECT_EQ(Row(7, 100), "Driver12") << "the second column";
    EXPECT_EQ(Row(8, 100), "Driver13");
    EXPECT_EQ(Row(9, 100), "<none>");

    ASSERT_FALSE(ConsoleShowsUserNames());
    RunAdminCommand("/names", 0);
    EXPECT_EQ(Row(7), "user0");
    // The command toggles, so running it twice also leaves the names as the check above expects to
    // find them.
    RunAdminCommand("/names", 0);
    EXPECT_EQ(Row(7), "Driver0");
}

TEST_F(HostConsole, ShowsTheNewestEightMessageLinesOldestFirst) {
    for (int32_t i = 1; i <= 11; ++i) AddSystemLine(("line " + std::to_string(i)).c_str(), kColourInfo);
    // Of 11 lines the newest eight are 4 to 11, filling rows 22 to 29.
    EXPECT_EQ(Row(22), "line 4");
    EXPECT_EQ(Row(29), "line 11");
    EXPECT_EQ(Row(30), "<none>");
}

TEST_F(HostConsole, RepaintsQuietlyAfterABurstAndAtTheLatestAfterItsFirstChange) {
    UpdateConsole(1000); // the readied line is a change
    // Counted from here, so only repaints after the first update matter to the checks below.
    const int32_t start = ConsoleRepaintCount();
    UpdateConsole(1000 + kConsoleQuietRepaintMs - 1);
    EXPECT_EQ(ConsoleRepaintCount(), start);
    UpdateConsole(1000 + kConsoleQuietRepaintMs);
    EXPECT_EQ(ConsoleRepaintCount(), start + 1);
    UpdateConsole(2000);
    EXPECT_EQ(ConsoleRepaintCount(), start + 1) << "nothing changed";

    // Keys every 50 ms: a repaint 240 ms after the first one, not later.
    uint32_t now = 3000;
    // The updates fall at 3000, 3050 and so on. With a limit of 240 ms the last one inside the
    // loop is 3200, and the loop leaves now at 3250.
    for (; now < 3000 + kConsoleLatestRepaintMs; now += 50) {
        HandleConsoleKey('a');
        UpdateConsole(now);
        EXPECT_EQ(ConsoleRepaintCount(), start + 1) << now;
    }
    // A key just before this update means the console has not been quiet, so only the limit since
    // the first change can cause the repaint.
    HandleConsoleKey('a');
    UpdateConsole(now);
    EXPECT_EQ(ConsoleRepaintCount(), start + 2);

    // A new message line is a change as a key is.
    AddSystemLine("joined", kColourInfo);
    UpdateConsole(5000);
    UpdateConsole(5000 + kConsoleQuietRepaintMs);
    EXPECT_EQ(ConsoleRepaintCount(), start + 3);
}

TEST(PixelText, DrawsTheGlyphBitmapsInTheCodedColoursAndClips) {
    const std::string path = test::GeneratedFontPath();
    if (path.empty() || !LoadFontFile(path.c_str())) GTEST_SKIP() << "this build made no content";
    Font& font = *GameFont();
    const FontGlyph& capitalA = font.glyphs[font.codePages[0].Entry('A').glyph];

    PixelPicture picture;
    picture.Reset(64, 16, 0);
    const int32_t end = DrawTextToPixels(font, picture, "A^1A", 2, 1, 0xFFFFFF, 0);
    // Each A advances by its width plus one pixel and the colour code by nothing: a width of 5
    // would end at 2 + 2 * 6 = 14.
    EXPECT_EQ(end, 2 + 2 * (capitalA.pixelWidth + 1));
    // Every pixel of a half is ORed together, so a colour bit set in even one pixel shows in the
    // result. The halves meet where the second A's cell begins.
    uint32_t firstColours = 0, secondColours = 0;
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint32_t pixel = picture.pixels[static_cast<size_t>(y * picture.width + x)];
            if (x < 2 + capitalA.pixelWidth + 1)
                firstColours |= pixel;
            else
                secondColours |= pixel;
        }
    }
    EXPECT_NE(firstColours & 0x00FF00, 0u) << "the first A in the call's white";
    EXPECT_NE(secondColours, 0u);
    EXPECT_EQ(secondColours & 0x00FFFF, 0u) << "the second A red alone";

    // Text running off every edge leaves the picture's size and the rest alone.
    picture.Reset(8, 8, 0);
    DrawTextToPixels(font, picture, "WWWW", -5, -4, 0xFFFFFF, 0);
    EXPECT_EQ(picture.pixels.size(), 64u);
    // No fixture unloads the font for this test, so it does so itself.
    UnloadFontFile();
}

} // namespace
} // namespace qv
