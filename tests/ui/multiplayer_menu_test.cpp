// The multiplayer menu: as a command-line start reaches it, its setting rows, and its closing.
#include "core/leave_request.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "net/multiplayer_session.h"
#include "net/net_session.h"
#include "tests/support/net_fixture.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/entry_screen.h"
#include "ui/multiplayer_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

namespace qv {
namespace {

// "/join=<host>" with a window: the menu opens with the join screen for that
// host, which says why the join ended (here: no master server is set).
TEST(MultiplayerMenu, AJoinByNameWithAWindowGoesThroughTheJoinScreen) {
    const ConfigSettings savedSettings = g_settings;
    const int32_t savedGraphics = g_graphicsOn, savedNoDraw = g_noDrawThisFrame, savedStartMode = g_startMode;
    g_graphicsOn = 1;
    g_noDrawThisFrame = 0;
    g_settings.masterServer[0] = '\0';
    std::strcpy(g_settings.serverName, "BarHidden");
    g_startMode = START_JOIN;
    Screen parent;
    test::OpenParentScreen(parent, "entry");
    Screen* menu = OpenSubScreen(&parent, OpenMultiplayerMenu(&parent));
    EXPECT_EQ(START_NORMAL, g_startMode);
    ASSERT_NE(nullptr, menu);
    EXPECT_NE(nullptr, menu->subScreen);
    const auto frame = [&] {
        ResetControlList();
        parent.frame(&parent);
    };
    frame();
    frame();
    ASSERT_TRUE(test::ListShows("Could not resolve address of master server"));
    test::ClickOn(*test::FindShown("OK"));
    frame();
    frame();
    EXPECT_TRUE(test::ListShows("Join Specific Host"));
    EXPECT_EQ(SESSION_ROLE_NONE, CurrentSessionRole());
    test::CloseSubScreens(parent, frame);
    SetCurrentScreen(nullptr);
    ResetControlList();
    g_settings = savedSettings;
    g_graphicsOn = savedGraphics;
    g_noDrawThisFrame = savedNoDraw;
    g_startMode = savedStartMode;
}

// The menu's skin rows ask before the highest resolution, as the options do:
// a declined question brings the old choice back.
TEST(MultiplayerMenu, AHighResolutionSkinChoiceDeclinedOnTheMenuGoesBack) {
    const ConfigSettings savedSettings = g_settings;
    const int32_t savedGraphics = g_graphicsOn, savedNoDraw = g_noDrawThisFrame;
    g_graphicsOn = 1;
    g_noDrawThisFrame = 0;
    g_settings.autoGetSkins = 1;
    Screen parent;
    test::OpenParentScreen(parent, "entry");
    Screen* menu = OpenSubScreen(&parent, OpenMultiplayerMenu(&parent));
    ASSERT_NE(nullptr, menu);
    const auto frame = [&] {
        ResetControlList();
        parent.frame(&parent);
    };
    frame();
    EXPECT_TRUE(test::ListShows("Window while connecting :"));
    EXPECT_TRUE(test::ListShows("Helmet skins download :"));
    const InterfaceControl* row = test::FindShown("Car skins download :");
    ASSERT_NE(nullptr, row);
    const InterfaceControl* highest = nullptr;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        if (c.y0 == row->y0 && test::ShownText(c) == "1024") highest = &c;
    }
    ASSERT_NE(nullptr, highest);
    test::ClickOn(*highest);
    frame();
    ASSERT_NE(nullptr, menu->subScreen);
    EXPECT_TRUE(test::ListShows("High resolution skin downloads :"));
    CloseScreen(menu->subScreen);
    frame();
    frame();
    EXPECT_EQ(1, g_settings.autoGetSkins);
    EXPECT_EQ(nullptr, menu->subScreen);
    test::CloseSubScreens(parent, frame);
    SetCurrentScreen(nullptr);
    ResetControlList();
    g_settings = savedSettings;
    g_graphicsOn = savedGraphics;
    g_noDrawThisFrame = savedNoDraw;
}

// Back, a leave request and a session's end asking for a restart each close
// the menu only once the connect threads still running (two checks held at
// their connect) have ended, showing how many run meanwhile.
class MultiplayerMenuClosing : public test::MemoryNetTest {};

TEST_F(MultiplayerMenuClosing, WaitsForTheConnectThreadsShowingTheirCount) {
    const int32_t savedGraphics = g_graphicsOn, savedNoDraw = g_noDrawThisFrame;
    g_graphicsOn = 1;
    g_noDrawThisFrame = 0;
    platform::NetEndpoint bound;
    platform::NetError error;
    const int32_t listener = net.Listen({platform::kLoopbackAddress, 0}, bound, error);
    const std::string port = std::to_string(bound.port);
    const struct {
        const char* name;
        void (*close)();
    } kWays[] = {
        {"back", [] { test::ClickOn(*test::FindShown("back")); }},
        {"leave to the entry screen", [] { RequestLeave(1); }},
        {"host restart", [] { g_hostRestartState = HOST_RESTART_ASKED; }},
    };
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        net.HoldConnects(true);
        // A held connect gives up at once on the memory net; the threads then wait
        // for the network lock to end, so holding it keeps them running.
        std::unique_lock networkHeld(g_networkLock);
        ASSERT_TRUE(StartClientConnect(0, "127.0.0.1", port.c_str(), 200, false, 0));
        ASSERT_TRUE(StartClientConnect(1, "127.0.0.1", port.c_str(), 201, false, 0));
        Screen parent;
        test::OpenParentScreen(parent, "entry");
        Screen* menu = OpenSubScreen(&parent, OpenMultiplayerMenu(&parent));
        ASSERT_NE(nullptr, menu);
        const auto frame = [&] {
            ResetControlList();
            parent.frame(&parent);
        };
        frame();
        way.close();
        frame();
        frame();
        EXPECT_TRUE(test::ListShows("Closing 2 connects"));
        EXPECT_EQ(menu, parent.subScreen);
        CancelConnectSlot(0);
        CancelConnectSlot(1);
        networkHeld.unlock();
        net.HoldConnects(false);
        SpinUntil([] { return CountConnectThreads() == 0; }, [] {});
        frame();
        frame();
        EXPECT_EQ(nullptr, parent.subScreen);
        CloseConnectThreads();
        g_leaveRequest = {};
        g_hostRestartState = HOST_RESTART_NONE;
        SetCurrentScreen(nullptr);
        ResetControlList();
    }
    net.Close(listener);
    g_graphicsOn = savedGraphics;
    g_noDrawThisFrame = savedNoDraw;
}

} // namespace
} // namespace qv
