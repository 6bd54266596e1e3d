// The connections list over the race on a host with three guests on the
// in-memory network, read and clicked as a person does: the rows in name
// order, the buttons only where the viewer's rights allow, a kick and a ban
// from the host taking the typed command's road, 48 connections scaled down.
#include "core/keys.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/store_ring.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/net_fixture.h"
#include "tests/support/screen_clicks.h"
#include "ui/connections_list.h"
#include "ui/control_list.h"
#include "ui/screen_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {
namespace {

int32_t g_connListTestMode = CONN_LIST_BUTTONS;

Screen* ConnListTestFrame(Screen* screen) {
    RunSubScreen(screen);
    if (ScreenIsBlocked(screen)) return screen;
    DrawConnectionList(screen, g_connListTestMode, true);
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

} // namespace
} // namespace qv
