// The host options screen of a running host (its sockets open on loopback)
// and the ban editor, clicked as a person does: the rows show the session,
// their changes go through the host's admin commands into what the next
// joiner and the guests get, a typed game password reaches the join
// handshake; the bans listed with their time left (peer text made
// printable), lengthened, shortened and deleted, the file saved.
#include "core/keys.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/bans.h"
#include "net/join_handshake.h"
#include "net/master_host.h"
#include "net/master_link.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/store_ring.h"
#include "tests/support/game_folder.h"
#include "tests/support/net_fixture.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/host_options_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr char kBanShorten[] = "\x8B";
constexpr char kBanLengthen[] = "\x9B";

class HostOptions : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        savedGraphics = g_graphicsOn;
        savedSettings = g_settings;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
        ConfigSettings& s = g_settings;
        CopyStringPadded(s.gameName, "Harbour nights", sizeof s.gameName);
        s.gamePass[0] = '\0';
        s.connToMaster = 0;
        s.maxConns = 4;
        s.adminSlots = 0;
        s.carsInRace = 8;
        s.mpRules = 0xFFFFF;
        s.mpFlags = 0;
        DropExpiredBans(~platform::FileTime{0}); // the list outlives its folder: start empty
        ResetJoinHandshake();
        g_joinHost.maxConnections = s.maxConns;
        g_joinHost.allowedCars = 0xFFFFF;
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
        ResetNetGame(1, 0);
        g_multiplayer.hosting = true;
        g_multiplayer.gameActive = true;
        g_multiplayer.raceFlags = 0;
        test::OpenParentScreen(parent, nullptr);
        OpenSubScreen(&parent, CreateHostOptionsScreen(&parent));
        Frame();
    }
    void TearDown() override {
        for (int frame = 0; frame < 8 && parent.subScreen != nullptr; ++frame) {
            if (g_currentScreen != &parent && g_currentScreen->alive) CloseScreen(g_currentScreen);
            Frame();
        }
        SetCurrentScreen(nullptr);
        ResetNetGame(0, 0);
        g_multiplayer = {};
        ResetJoinHandshake();
        StopHostListing();
        g_graphicsOn = savedGraphics;
        g_settings = savedSettings;
        DropExpiredBans(~platform::FileTime{0});
        MemoryNetTest::TearDown();
    }
    void Frame() {
        ResetControlList();
        parent.frame(&parent);
    }
    const InterfaceControl* Find(const std::string& text) const { return test::FindShown(text); }
    // The n-th clickable control (from 0) on the same row as the text `row`.
    const InterfaceControl* InRow(const std::string& row, const std::string& text, int n = 0) const {
        const InterfaceControl* label = Find(row);
        if (label == nullptr) return nullptr;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.y0 == label->y0 && c.callback != nullptr && test::ShownText(c) == text && n-- == 0)
                return &c;
        }
        return nullptr;
    }
    void Click(const InterfaceControl* control, int32_t button = 1) {
        ASSERT_NE(control, nullptr);
        test::ClickOn(*control, button);
        Frame();
    }

    test::GameFolder folder; // the ban file
    Screen parent;
    int32_t savedGraphics = 0;
    ConfigSettings savedSettings{};
};

TEST_F(HostOptions, RowsShowTheSessionAndChangeItAsTheAdminCommandsDo) {
    for (const char* text :
         {"Harbour nights", "Not connected to master", "Visibility :", "local",
          "Host name :", "Host password :", "No bans", "edit bans", "Max guests :", "back"})
        EXPECT_NE(Find(text), nullptr) << text;
    // A running host's "dedicated" is shown, not changed.
    const InterfaceControl* dedicated = InRow("Dedicated host (no graphics) :", "[no]");
    EXPECT_EQ(dedicated, nullptr);

    // The allowed cars: the next joiner is checked against the new mask.
    const InterfaceControl* code = Find("MHA"); // car 0
    ASSERT_NE(code, nullptr);
    test::ClickAt(code->x0 + 0.01f, code->y1 + 0.01f);
    Frame();
    EXPECT_EQ(g_settings.mpRules, 0xFFFFE);
    EXPECT_EQ(g_joinHost.allowedCars, 0xFFFFEu);
    // Clearing the last car keeps car 0 allowed.
    g_settings.mpRules = 1 << 3;
    Frame();
    const InterfaceControl* last = Find("TAT"); // car 3
    ASSERT_NE(last, nullptr);
    test::ClickAt(last->x0 + 0.01f, last->y1 + 0.01f);
    Frame();
    EXPECT_EQ(g_settings.mpRules, 1);
    EXPECT_EQ(g_joinHost.allowedCars, 1u);

    // A race flag and a limit reach the session's own records.
    Click(InRow("Allow vote kick / ban :", "[no]"));
    EXPECT_EQ(g_joinHost.raceFlags & 1u, 1u);
    Click(InRow("Max guests :", "\x9B"));
    EXPECT_EQ(g_settings.maxConns, 5);
    EXPECT_EQ(g_joinHost.maxConnections, 5);
}

TEST_F(HostOptions, ATypedPasswordReachesTheJoinHandshake) {
    // As the text entry stores it into the field's setting.
    CopyStringPadded(g_settings.gamePass, "hunter2", sizeof g_settings.gamePass);
    CopyStringPadded(g_settings.gameAdmin, "boss", sizeof g_settings.gameAdmin);
    Frame();
    EXPECT_EQ(g_joinHost.gamePassword, "hunter2");
    EXPECT_EQ(g_joinHost.adminPassword, "boss");
    EXPECT_EQ(Find("hunter2"), nullptr);
    EXPECT_NE(Find("*******"), nullptr);
}

TEST(BanEditor, TimeLeftIsShownInDaysHoursAndMinutes) {
    constexpr platform::FileTime kHour = 60 * platform::kFileTimeTicksPerMinute;
    const platform::FileTime now = 1000 * 24 * kHour;
    struct Case {
        uint32_t hours;
        platform::FileTime startBeforeNow;
        const char* shown;
    } cases[] = {
        {12, 0, "12:00"},
        {12, 6 * kHour + 30 * platform::kFileTimeTicksPerMinute, "5:30"},
        {26, 0, "1 day 2:00"},
        {72, 0, "3 days 0:00"},
        {24 * 5000, 0, "999 days 0:00"},
        {12, 13 * kHour, "0:00"}, // ended
    };
    for (const Case& c : cases) {
        BanRecord ban;
        ban.hours = c.hours;
        ban.start = now - c.startBeforeNow;
        char text[24];
        FormatBanTimeLeft(ban, now, text, sizeof text);
        EXPECT_STREQ(text, c.shown) << c.hours;
    }
}

// The master button of a host whose visibility is "internet": connect waits
// for the registration and comes back listed (the name rows hidden),
// disconnect closes the link and no reconnection follows; a master that
// cannot be reached is reported and the link left closed.
TEST_F(HostOptions, TheMasterButtonConnectsWaitsAndDisconnects) {
    platform::NetEndpoint bound;
    platform::NetError error;
    int32_t listener = net.Listen({platform::kLoopbackAddress, 0}, bound, error);
    std::strcpy(g_settings.masterServer, "127.0.0.1");
    g_settings.masterPort = bound.port;
    g_settings.connToMaster = 1;
    std::strcpy(g_settings.onlineName, "Runner");
    g_hostMaster.everTried = true; // the start's registration failed
    Frame();
    EXPECT_NE(Find("Auto reconnecting to master"), nullptr);
    Click(Find("connect"));
    EXPECT_NE(Find("Connecting to master server"), nullptr);
    EXPECT_EQ(Find("Host name :"), nullptr);
    // The master accepts: once the frame's duties take the outcome the options come back.
    int32_t master = platform::kNoSocket;
    platform::NetEndpoint from;
    SpinUntil([&] { return master != platform::kNoSocket; },
              [&] { master = net.Accept(listener, from, error); });
    ASSERT_NE(master, platform::kNoSocket);
    std::vector<std::vector<uint8_t>> login;
    SpinUntil([&] { return !login.empty(); }, [&] { SplitFrames(PeerReceive(master), login); });
    PeerSend(master, test::Framed({0, 0, 0, 0}));
    SpinUntil([] { return !MasterRegisterPending(); }, [&] { RunHostMasterDuties(nowMs, 0); });
    Frame();
    EXPECT_NE(Find("Connected to master"), nullptr);
    EXPECT_EQ(Find("Host name :"), nullptr); // a listed host keeps its registered name
    Click(Find("disconnect"));
    EXPECT_NE(Find("Not connected to master"), nullptr);
    EXPECT_FALSE(g_masterLink.open.load());
    nowMs += 24 * 3600 * 1000;
    RunHostMasterDuties(nowMs, 10);
    EXPECT_FALSE(MasterRegisterRunning());
    EXPECT_NE(Find("Host name :"), nullptr);

    // No master listening: the failure is shown and the screen waits no more.
    net.Close(listener);
    net.Close(master);
    Click(Find("connect"));
    SpinUntil([] { return !MasterRegisterPending(); }, [&] { RunHostMasterDuties(nowMs, 0); });
    Frame();
    EXPECT_EQ(Find("Connecting to master server"), nullptr);
    EXPECT_NE(Find("connect"), nullptr);
    EXPECT_FALSE(g_masterLink.open.load());
    EXPECT_GE(CountLines("master"), 1);
}

class BanEditorScreen : public HostOptions {};

TEST_F(BanEditorScreen, ListsLengthensShortensAndDeletesBans) {
    AddBan("Spammer", 0);
    AddBan("Cheat\x1b[31m", 2);
    Frame();
    EXPECT_NE(Find("2 banned"), nullptr);
    Click(Find("edit bans"));
    Frame();
    EXPECT_NE(Find("Ban Editor"), nullptr);
    EXPECT_NE(Find("Spammer"), nullptr);
    EXPECT_EQ(Find("Cheat\x1b[31m"), nullptr); // peer text: no escape reaches the screen
    EXPECT_NE(Find("add ban"), nullptr);

    // A day longer, then an hour shorter with the right button; kept as the editor closes.
    Click(InRow("Spammer", kBanLengthen));
    Click(InRow("Spammer", kBanShorten), 2);
    EXPECT_EQ(Bans()[0].hours, 12u + 24 - 1);
    // Shortening stops at nothing left.
    for (int i = 0; i < 3; ++i) Click(InRow("Spammer", kBanShorten));
    EXPECT_EQ(Bans()[0].hours, 0u);
    Click(InRow("Spammer", kBanLengthen));
    EXPECT_EQ(Bans()[0].hours, 24u);

    // "del" saves at once.
    const InterfaceControl* cheatDel = nullptr;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        if (test::ShownText(c) == "del" && c.value.As<int32_t>() == 1) cheatDel = &c;
    }
    Click(cheatDel);
    LoadBans();
    ASSERT_EQ(Bans().size(), 1u);
    EXPECT_STREQ(Bans()[0].name, "Spammer");
    EXPECT_EQ(Bans()[0].hours, 24u);

    Click(InRow("Spammer", kBanLengthen));
    Click(Find("back"));
    Frame();
    EXPECT_NE(Find("1 banned"), nullptr);
    LoadBans();
    EXPECT_EQ(Bans()[0].hours, 48u);
}

} // namespace
} // namespace qv
