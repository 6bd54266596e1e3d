// The connections list over the race on a host with three guests on the
// in-memory network, read and clicked as a person does: the rows in name
// order, the buttons only where the viewer's rights allow, a kick and a ban
// from the host taking the typed command's road, 48 connections scaled down.
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"
#include "tests/support/game_folder.h"
#include "tests/support/message_area.h"
#include "tests/support/net_fixture.h"
#include "tests/support/screen_clicks.h"
#include "tests/support/store_loop.h"
#include "ui/connections_list.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/screen_defaults.h"
#include "ui/text_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {
namespace {

int32_t g_connListTestMode = CONN_LIST_BUTTONS;
bool g_connListTestSetups = false;

Screen* ConnListTestFrame(Screen* screen) {
    RunSubScreen(screen);
    if (ScreenIsBlocked(screen)) return screen;
    DrawConnectionList(screen, g_connListTestMode, true, g_connListTestSetups);
    return screen;
}

struct ConnListGuest {
    uint8_t id;
    const char* driver;
    const char* user;
    bool admin;
};

class ConnectionsList : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        savedGraphics = g_graphicsOn;
        savedSettings = g_settings;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
        g_settings.screenFlags = 0;
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
        ResetNetGame(1, 0);
        CopyName(0, "^1Zed", "hostuser");
        g_raceState = &race; // a session's race, which kick and ban act in
        g_multiplayer.hosting = true;
        g_multiplayer.gameActive = true;
        g_multiplayer.raceFlags = 0;
        g_connListTestMode = CONN_LIST_BUTTONS;
        InitScreen(&screen, nullptr, ConnListTestFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr,
                   false);
        SetCurrentScreen(&screen);
    }
    void TearDown() override {
        for (int frame = 0; frame < 8 && screen.subScreen != nullptr; ++frame) {
            if (g_currentScreen != &screen && g_currentScreen->alive) CloseScreen(g_currentScreen);
            Frame();
        }
        SetCurrentScreen(nullptr);
        ResetControlList();
        ResetNetGame(0, 0);
        g_raceState = nullptr;
        g_multiplayer = {};
        g_graphicsOn = savedGraphics;
        g_settings = savedSettings;
        DropExpiredBans(~platform::FileTime{0}); // the list outlives the folder: leave it empty
        MemoryNetTest::TearDown();
    }
    static void CopyName(int32_t index, const char* driver, const char* user) {
        Conn& conn = g_connections.connections[static_cast<size_t>(index)];
        std::snprintf(conn.playerName, sizeof conn.playerName, "%s", driver);
        std::snprintf(conn.userName, sizeof conn.userName, "%s", user);
    }
    // Guests joined as the store's new-user packets leave them, each with its host link.
    void AddGuests(const std::vector<ConnListGuest>& guests) {
        for (const ConnListGuest& guest : guests) {
            const int32_t index = g_connections.count++;
            g_connections.connections[static_cast<size_t>(index)].id = guest.id;
            g_connections.connections[static_cast<size_t>(index)].admin = guest.admin ? 1 : 0;
            CopyName(index, guest.driver, guest.user);
            EstablishPeer(guest.id);
            std::snprintf(g_netClients.slots[static_cast<size_t>(FindNetClientByConn(guest.id))].userName, 24,
                          "%s", guest.user);
        }
        SortConnNames();
    }
    void AddThreeGuests() {
        AddGuests({{2, "^4bea", "beauser", false}, {3, "Al", "aluser", false}, {4, "Cy", "cyuser", true}});
    }
    void Frame() {
        ResetControlList();
        screen.frame(&screen);
    }
    static std::vector<const InterfaceControl*> Showing(const std::string& text) {
        std::vector<const InterfaceControl*> found;
        for (int32_t i = 0; i < g_controlList.count; ++i)
            if (test::ShownText(g_controlList.controls[static_cast<size_t>(i)]) == text)
                found.push_back(&g_controlList.controls[static_cast<size_t>(i)]);
        return found;
    }
    // The clickable control showing `text` on the row of the name `row`.
    static const InterfaceControl* InRow(const std::string& row, const std::string& text) {
        const std::vector<const InterfaceControl*> names = Showing(row);
        if (names.empty()) return nullptr;
        for (const InterfaceControl* c : Showing(text))
            if (c->y0 == names[0]->y0 && c->callback != nullptr) return c;
        return nullptr;
    }
    void Click(const InterfaceControl* control) {
        ASSERT_NE(control, nullptr);
        test::ClickOn(*control);
        Frame();
    }
    static void Key(int32_t key) {
        if (g_currentScreen != nullptr) g_currentScreen->key(g_currentScreen, key);
    }

    test::GameFolder folder; // the ban file
    RaceState race;
    Screen screen;
    int32_t savedGraphics = 0;
    ConfigSettings savedSettings{};
};

TEST_F(ConnectionsList, RowsFollowTheHostThenNamesWithoutColourCodesOrCase) {
    AddGuests({{2, "^4bea", "u1", false},
               {3, "Al", "u2", false},
               {4, "^2al2", "u3", false},
               {5, "cy", "u4", false}});
    const std::vector<uint8_t> expected = {0, 2, 3, 1, 4};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(g_connections.order[static_cast<size_t>(i)], expected[i]) << i;
    // A rename and a removal sort again; a position past the table shows the host.
    RemoveConn(2);
    EXPECT_EQ(g_connections.count, 4);
    for (int32_t i = 1; i < g_connections.count; ++i)
        EXPECT_LT(ConnAtDisplayPosition(i), g_connections.count);
    EXPECT_EQ(ConnAtDisplayPosition(4), 0);
    EXPECT_EQ(ConnAtDisplayPosition(kMaxConnections), 0);
    // The rows are drawn top to bottom in that order, the last ending at the bottom edge.
    Frame();
    const InterfaceControl* title = Showing("Connections (4)").front();
    float lastBottom = title->y1;
    for (int32_t position = 0; position < g_connections.count; ++position) {
        const Conn& conn = g_connections.connections[static_cast<size_t>(ConnAtDisplayPosition(position))];
        const std::string shown = conn.playerName; // the colour codes drawn
        const std::vector<const InterfaceControl*> name = Showing(shown);
        ASSERT_EQ(name.size(), 1u) << shown;
        EXPECT_FLOAT_EQ(name[0]->y0, lastBottom) << shown;
        lastBottom = name[0]->y1;
    }
    EXPECT_FLOAT_EQ(lastBottom, 1.0f);
    EXPECT_TRUE(ConnectionListDrawn());
}

TEST_F(ConnectionsList, ButtonsOnlyWhereTheViewersRightsAllow) {
    AddThreeGuests();
    struct Case {
        const char* what;
        int32_t ownIndex;
        bool ownAdmin;
        uint32_t raceFlags;
        int32_t mode;
        int32_t kicks; // rows with kick and ban buttons
        bool options;
    };
    const Case cases[] = {
        {"host", 0, true, 0, CONN_LIST_BUTTONS, 2, true}, // not on its own row nor the admin guest's
        {"host without options", 0, true, 0, CONN_LIST_BUTTONS_NO_OPTS, 2, false},
        {"names only", 0, true, 0, CONN_LIST_NAMES, 0, false},
        {"guest, no votes", 2, false, 0, CONN_LIST_BUTTONS, 0, false},
        {"guest, votes allowed", 2, false, kRaceFlagKickVotes, CONN_LIST_BUTTONS, 1, false}, // not itself
        {"admin guest", 3, true, 0, CONN_LIST_BUTTONS, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_connections.ownIndex = c.ownIndex;
        g_connections.connections[static_cast<size_t>(c.ownIndex)].admin = c.ownAdmin ? 1 : 0;
        g_multiplayer.raceFlags = c.raceFlags;
        g_connListTestMode = c.mode;
        Frame();
        EXPECT_EQ(static_cast<int32_t>(Showing("kick").size()), c.kicks);
        EXPECT_EQ(static_cast<int32_t>(Showing("ban").size()), c.kicks);
        EXPECT_EQ(!Showing("options").empty(), c.options);
        // The own row's name takes no click.
        const Conn& own = g_connections.connections[static_cast<size_t>(c.ownIndex)];
        ASSERT_EQ(Showing(own.playerName).size(), 1u);
        EXPECT_EQ(Showing(own.playerName).front()->callback, nullptr);
        g_connections.connections[static_cast<size_t>(c.ownIndex)].admin = c.ownIndex == 0 || c.ownIndex == 3;
    }
    g_connections.ownIndex = 0;
    // No buttons while a replay plays.
    g_multiplayer.replayPlaying = true;
    g_connListTestMode = CONN_LIST_BUTTONS;
    Frame();
    EXPECT_TRUE(Showing("kick").empty());
}

TEST_F(ConnectionsList, TheHostsKickAndBanTakeTheTypedCommandsRoad) {
    AddThreeGuests();
    Frame();
    // Kick asks first; "no" keeps the guest.
    Click(InRow("Al", "kick"));
    EXPECT_TRUE(test::ListShows("Kick guest Al^8? (aluser^8)"));
    EXPECT_TRUE(test::ListShows("Guest will be disconnected"));
    Click(Showing("no").front());
    const int32_t al = FindConnIndexById(3);
    EXPECT_EQ(g_connections.connections[static_cast<size_t>(al)].fatalState, 0);
    Click(InRow("Al", "kick"));
    Click(Showing("yes").front());
    EXPECT_EQ(g_connections.connections[static_cast<size_t>(al)].fatalState, CONN_LEAVE_KICKED);
    EXPECT_FALSE(IsUserBanned("aluser"));

    // Ban asks for the days; the user name goes on the list for them and its link is closed.
    Click(InRow("^4bea", "ban"));
    EXPECT_TRUE(test::ListShows("How many days to ban ^4bea^8? (beauser^8)"));
    for (const char* key = "3"; *key != '\0'; ++key) Key(*key);
    Key(kVkEnter);
    Frame();
    const int32_t bea = FindConnIndexById(2);
    EXPECT_EQ(g_connections.connections[static_cast<size_t>(bea)].fatalState, CONN_LEAVE_BANNED);
    ASSERT_TRUE(IsUserBanned("beauser"));
    EXPECT_EQ(Bans().back().hours, 72u);
}

// A name starts a line to its driver: the left button addresses it, the right
// starts it with the bare name.
TEST_F(ConnectionsList, ANameStartsALineToItsDriver) {
    AddThreeGuests();
    const struct {
        int32_t button;
        const char* line;
        uint8_t nameColour;
    } cases[] = {{1, "Al - ", 3}, {2, "Al", kDefaultTypingColour}};
    for (const auto& c : cases) {
        nowMs += 1000; // clear of the typing flood limit
        Frame();
        ASSERT_FALSE(Showing("Al").empty());
        test::ClickOn(*Showing("Al").front(), c.button);
        Frame();
        ASSERT_NE(screen.subScreen, nullptr) << c.button;
        std::string typed;
        for (const TextCell& cell : g_textEntry.cells) {
            if (cell.character == 0) break;
            typed += static_cast<char>(cell.character);
        }
        EXPECT_EQ(typed, c.line) << c.button;
        EXPECT_EQ(g_textEntry.cells[0].colour, c.nameColour) << c.button;
        Key(kVkEscape);
        Frame();
        ASSERT_EQ(screen.subScreen, nullptr);
    }
}

TEST_F(ConnectionsList, FortyEightConnectionsAreScaledToFitAndStatusShowsVotes) {
    std::vector<ConnListGuest> guests;
    static char names[kMaxConnections][8];
    for (int32_t i = 1; i < kMaxConnections; ++i) {
        std::snprintf(names[i], sizeof names[i], "g%02d", i);
        guests.push_back({static_cast<uint8_t>(i + 1), names[i], names[i], false});
    }
    AddGuests(guests);
    g_connections.connections[5].gameVote = 2;
    Frame();
    const InterfaceControl* first = Showing("g01").front();
    EXPECT_NEAR(first->y1 - first->y0, 0.03f, 1e-5f); // 0.04 x 36 / 48
    EXPECT_NEAR(first->x1 - first->x0, 0.25f * 0.75f, 1e-5f);
    EXPECT_EQ(Showing("Connections (48)").size(), 1u);
    EXPECT_EQ(Showing("restart").size(), 1u);
    EXPECT_EQ(Showing("W").size(), static_cast<size_t>(kMaxConnections - 1));
    // Beside the pedals the list stands in from the right edge.
    g_settings.screenFlags = 0x80;
    Frame();
    float right = 0;
    for (int32_t i = 0; i < g_controlList.count; ++i)
        right = std::max(right, g_controlList.controls[static_cast<size_t>(i)].x1);
    EXPECT_FLOAT_EQ(right, 0.92f);
}

// The list on Bob's machine, one machine's store with the host (0), Ann (1),
// who drives a car, and Bob (2), who has none; the names alone, with the
// take-over and setups' columns.
class ConnectionsListOnAGuest : public testing::Test {
protected:
    static constexpr int32_t kAnn = 1, kBob = 2;
    void SetUp() override {
        std::snprintf(g_connections.connections[kAnn].playerName, kPlayerNameSize, "Ann");
        std::snprintf(g_connections.connections[kBob].playerName, kPlayerNameSize, "Bob");
        SortConnNames();
        annCar = loop.AddPlayer(kAnn, "Ann", PLAYER_REMOTE_HUMAN);
        loop.GiveCar(annCar).isRemote = 1;
        savedNoDraw = g_noDrawThisFrame;
        g_noDrawThisFrame = 0; // the frames add their controls, as with a window
        InitScreen(&screen, nullptr, ConnListTestFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, false);
        SetCurrentScreen(&screen);
        g_connListTestMode = CONN_LIST_NAMES;
        g_connListTestSetups = true;
        ClearMessageLines();
    }
    void TearDown() override {
        if (g_currentScreen != &screen && g_currentScreen != nullptr) g_currentScreen->key(g_currentScreen, kVkEscape);
        ColumnOf("Ann");
        SetCurrentScreen(nullptr);
        ResetControlList();
        ClearMessageLines();
        g_noDrawThisFrame = savedNoDraw;
        g_connListTestMode = CONN_LIST_BUTTONS;
        g_connListTestSetups = false;
    }
    RacePlayer& Ann() { return *g_raceState->FindPlayerById(annCar); }
    // After a frame: the control of a column ("T"; "S" or "SS") on the row of the name.
    static const InterfaceControl* ColumnOf(const char* row, bool setups = false) {
        ResetControlList();
        g_currentScreen->frame(g_currentScreen);
        const InterfaceControl* name = test::FindShown(row);
        for (int32_t i = 0; name != nullptr && i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            const std::string shown = test::ShownText(c);
            const bool wanted = setups ? shown == "S" || shown == "SS" : shown == "T";
            if (wanted && c.y0 == name->y0) return &c;
        }
        return nullptr;
    }
    static void Type(const std::string& keys) {
        for (const char key : keys) g_currentScreen->key(g_currentScreen, key);
        g_currentScreen->key(g_currentScreen, kVkEnter);
    }

    test::GameFolder folder; // data\setups
    test::StoreLoop loop{3, kBob}; // a session on this machine: the list's columns show
    uint8_t annCar = 0;
    Screen screen;
    int32_t savedNoDraw = 0;
};

// Bob asks for Ann's car through her row's "T": the ask goes through the
// store, and the mark shows it asked; a second click withdraws nothing,
// since the ask lies on Ann's car, which only she clears.
TEST_F(ConnectionsListOnAGuest, AClickOnTheTakeOverMarkAsksForTheCarThroughTheStore) {
    const InterfaceControl* mark = ColumnOf("Ann");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->style, &g_interfaceColours.textUnselected);
    ASSERT_NE(test::FindShown("Bob"), nullptr);
    EXPECT_EQ(test::FindShown("Bob")->callback, nullptr); // the own row
    test::ClickOn(*mark);
    loop.Receive(0, {}); // the host's next frame, which runs what this machine sent
    EXPECT_EQ(Ann().car->takeOverFrom, g_connections.connections[kBob].id);
    mark = ColumnOf("Ann");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->style, &g_interfaceColours.textSelected); // asked
    test::ClickOn(*mark);
    loop.Receive(0, {});
    EXPECT_EQ(Ann().car->takeOverFrom, g_connections.connections[kBob].id);
}

// "SS" offers Ann Bob's setup through the store (only her machine marks
// him); Ann's offer to Bob (and not one to someone else) shows "S", which
// saves her car's setup under a typed name, refuses a name in use and takes
// the offer once saved.
TEST_F(ConnectionsListOnAGuest, SsOffersTheOwnSetupAndSSavesTheOneOfferedHere) {
    CopyStringPadded(Ann().carChoice.carName.data(), "Tamber 2.0", Ann().carChoice.carName.size());
    CarSetup annSetup{};
    annSetup.finalDrive = 12345;
    Ann().car->setup = &annSetup;
    ASSERT_NE(ColumnOf("Ann", true), nullptr);
    EXPECT_EQ(test::ShownText(*ColumnOf("Ann", true)), "SS");
    EXPECT_EQ(ColumnOf("Bob", true), nullptr); // the own row
    test::ClickOn(*ColumnOf("Ann", true));
    loop.Receive(0, {});
    ASSERT_FALSE(test::LiveLineTexts().empty());
    EXPECT_EQ(test::LiveLineTexts().back(), "Sent setup");
    EXPECT_EQ(g_connections.connections[kBob].sentSetup, 0); // marked on Ann's machine, not here

    loop.Receive(kAnn, {{MPS_SETUP_SENT, 0, 0, 0}}); // to the host
    EXPECT_EQ(test::ShownText(*ColumnOf("Ann", true)), "SS");
    loop.Receive(kAnn, {{MPS_SETUP_SENT, kBob, 0, 0}});
    ASSERT_EQ(test::ShownText(*ColumnOf("Ann", true)), "S");
    test::ClickOn(*ColumnOf("Ann", true));
    ColumnOf("Ann");
    ASSERT_TRUE(test::ListShows("Name of SETUP to SAVE"));
    Type("FAST");
    ASSERT_NE(ColumnOf("Ann", true), nullptr);
    EXPECT_EQ(test::ShownText(*ColumnOf("Ann", true)), "SS"); // the offer taken
    EXPECT_EQ(test::LiveLineTexts().back(), "Saved setup");
    const std::filesystem::path saved = folder.Path() / "data" / "setups" / "TA2_FAST.set";
    ASSERT_TRUE(std::filesystem::exists(saved));
    CarSetup read{};
    ASSERT_TRUE(read.LoadFile(saved.string().c_str(), nullptr));
    EXPECT_EQ(read.finalDrive, 12345);

    // The same name again: refused, the file kept.
    annSetup.finalDrive = 999;
    loop.Receive(kAnn, {{MPS_SETUP_SENT, kBob, 0, 0}});
    test::ClickOn(*ColumnOf("Ann", true));
    Type("FAST");
    ColumnOf("Ann");
    EXPECT_TRUE(test::ListShows("Name is already used"));
    ASSERT_TRUE(read.LoadFile(saved.string().c_str(), nullptr));
    EXPECT_EQ(read.finalDrive, 12345);
    Ann().car->setup = nullptr;
}

} // namespace
} // namespace qv
