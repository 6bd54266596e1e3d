// The lobby: the race setup screen of a running host's session on the
// in-memory network, with guests joined as the store leaves them, read and
// clicked as a person does. The connections panel lists every connection
// with the buttons the viewer's rights allow; a guest only says it is ready;
// "end host" asks first and ends the session, and the lobby goes with it.
//
// A guest's view: the engine plays a guest whose host is the peer on link 0,
// so what its buttons send to the host arrives at that peer.
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/graphics_engine.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/kick_votes.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/session_links.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/track_change.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/harbour_ring.h"
#include "tests/support/net_fixture.h"
#include "tests/support/screen_clicks.h"
#include "tests/support/store_loop.h"
#include "tests/support/test_world.h"
#include "ui/control_list.h"
#include "ui/message_box.h"
#include "ui/multiplayer_menu.h"
#include "ui/race_setup_screen.h"
#include "vehicle/car_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {
namespace {

struct LobbyGuest {
    uint8_t id;
    const char* driver;
    const char* user;
    bool admin;
};

class Lobby : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        savedSettings = g_settings;
        savedGraphics = g_graphicsOn;
        savedNoDraw = g_noDrawThisFrame;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
        ConfigSettings& s = g_settings;
        CopyStringPadded(s.gameIp, "127.0.0.1", sizeof s.gameIp);
        CopyStringPadded(s.gamePort, "0", sizeof s.gamePort);
        CopyStringPadded(s.gameName, "Loop Host", sizeof s.gameName);
        CopyStringPadded(s.plyName, "Zed", sizeof s.plyName);
        CopyStringPadded(s.mapName, test::kTestTrackName, sizeof s.mapName);
        s.config = 1;
        s.mpRules = 0xFFFFF;
        s.mpFlags = 0;
        s.carsInRace = 8;
        s.maxConns = 8;
        s.screenFlags = 0;
        g_raceSetup = {};
        std::string error;
        ASSERT_TRUE(test::LoadHarbourRing(world, error)) << error;
        ASSERT_TRUE(StartHosting());
        g_multiplayer.raceFlags = 0;
        test::OpenParentScreen(parent, "multi");
    }
    void TearDown() override {
        if (screen != nullptr && screen->subScreen != nullptr && MessageBoxOpen())
            screen->subScreen->key(screen->subScreen, kVkEscape);
        if (screen != nullptr) CloseScreen(screen);
        Frames(2);
        LeaveMultiplayer();
        SetCurrentScreen(nullptr);
        ResetControlList();
        g_multiplayer = {};
        g_world = nullptr;
        g_settings = savedSettings;
        g_graphicsOn = savedGraphics;
        g_noDrawThisFrame = savedNoDraw;
        MemoryNetTest::TearDown();
    }

    // Guests joined as the store's new-user packets leave them, each with its link.
    void AddGuests(const std::vector<LobbyGuest>& guests) {
        for (const LobbyGuest& guest : guests) {
            const int32_t index = g_connections.count++;
            Conn& conn = g_connections.connections[static_cast<size_t>(index)];
            conn.id = guest.id;
            conn.admin = guest.admin ? 1 : 0;
            std::snprintf(conn.playerName, sizeof conn.playerName, "%s", guest.driver);
            std::snprintf(conn.userName, sizeof conn.userName, "%s", guest.user);
            peers.push_back(EstablishPeer(guest.id));
            std::snprintf(g_netClients.slots[static_cast<size_t>(FindNetClientByConn(guest.id))].userName, 24,
                          "%s", guest.user);
        }
        SortConnNames();
    }
    void AddThreeGuests() {
        AddGuests({{2, "^4bea", "beauser", false}, {3, "Al", "aluser", false}, {4, "Cy", "cyuser", true}});
    }
    // This machine becomes the guest in slot `ownIndex`, its host the peer on link 0.
    void BecomeGuest(int32_t ownIndex) {
        g_netTransport.isHost = false;
        g_multiplayer.hosting = false;
        g_connections.ownIndex = ownIndex;
        g_connections.connections[0].admin = 0;
        CopyStringPadded(g_multiplayer.joinedHostName, "^1Far Host", sizeof g_multiplayer.joinedHostName);
    }
    // The local driver on the grid with its car chosen.
    static void JoinLocalDriver() {
        PlayerJoinInfo join;
        CopyStringPadded(join.name.data(), "Zed", join.name.size());
        join.connectionIndex = static_cast<uint8_t>(g_connections.ownIndex);
        join.playerId = 1;
        RacePlayer* player = g_raceState->AddPlayer(join);
        ASSERT_NE(player, nullptr);
        player->hasChoice = 1;
    }
    void Open() {
        screen = static_cast<RaceSetupScreen*>(OpenSubScreen(&parent, CreateRaceSetupScreen(&parent)));
        ASSERT_NE(screen, nullptr);
        Frames(2);
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            nowMs += 10;
            ResetControlList();
            if (g_currentScreen != nullptr) g_currentScreen->frame(g_currentScreen);
            if (parent.subScreen == nullptr) screen = nullptr;
        }
    }
    static std::vector<const InterfaceControl*> Showing(const std::string& text) {
        std::vector<const InterfaceControl*> found;
        for (int32_t i = 0; i < g_controlList.count; ++i)
            if (test::ShownText(g_controlList.controls[static_cast<size_t>(i)]) == text)
                found.push_back(&g_controlList.controls[static_cast<size_t>(i)]);
        return found;
    }
    // The control showing `text` right of the panel's name `row` on its row.
    static const InterfaceControl* InRow(const std::string& row, const std::string& text) {
        const std::vector<const InterfaceControl*> names = Showing(row);
        if (names.empty()) return nullptr;
        for (const InterfaceControl* c : Showing(text))
            if (c->y0 == names.back()->y0 && c->x0 > names.back()->x0) return c;
        return nullptr;
    }
    void Click(const InterfaceControl* control) {
        ASSERT_NE(control, nullptr);
        test::ClickOn(*control);
        Frames(1);
    }
    // The immediate packets the peer of `link` received (channel 1).
    std::vector<std::vector<uint8_t>> ImmediatesAt(size_t link) {
        std::vector<std::vector<uint8_t>> frames, packets;
        EXPECT_TRUE(SplitFrames(PeerReceive(peers[link]), frames));
        for (const auto& frame : frames)
            if (!frame.empty() && (frame[0] & 0x7F) == 1) packets.emplace_back(frame.begin() + 1, frame.end());
        return packets;
    }

    test::GameFolder folder; // the status file, the ban file
    World world;
    Screen parent;
    RaceSetupScreen* screen = nullptr;
    std::vector<int32_t> peers;
    ConfigSettings savedSettings{};
    int32_t savedGraphics = 0;
    int32_t savedNoDraw = 0;
};

TEST_F(Lobby, ThePanelListsEveryConnectionWithTheButtonsTheViewersRightsAllow) {
    AddThreeGuests();
    g_connections.connections[static_cast<size_t>(FindConnIndexById(3))].ready = 1;
    Open();
    // The host's own view: titled with its name, its row first and marked local.
    EXPECT_TRUE(test::ListShows("Loop Host"));
    ASSERT_EQ(Showing("Connections (4)").size(), 1u);
    const float top = Showing("Connections (4)").front()->y1;
    const std::vector<std::string> rows = {"Loop Host", "Al", "^4bea", "Cy"}; // colour codes and case ignored
    for (size_t position = 0; position < rows.size(); ++position) {
        const std::vector<const InterfaceControl*> name = Showing(rows[position]);
        ASSERT_FALSE(name.empty()) << rows[position];
        EXPECT_FLOAT_EQ(name.back()->y0, top + 0.05f * static_cast<float>(position)) << rows[position];
    }
    EXPECT_NE(InRow("Al", "ready"), nullptr);
    EXPECT_NE(InRow("^4bea", "remote"), nullptr);
    EXPECT_NE(InRow("Cy", "admin"), nullptr);
    EXPECT_TRUE(test::ListShows("end host"));

    struct Case {
        const char* what;
        int32_t ownIndex; // 0: the host
        bool ownAdmin;
        uint32_t raceFlags;
        int32_t kicks; // rows with kick and ban
        bool options;
        const char* ownStatus;
        const char* hostStatus;
    };
    const int32_t bea = FindConnIndexById(2);
    const Case cases[] = {
        {"host", 0, true, 0, 2, true, "local", "local"}, // not on the admin guest's row
        {"guest, no votes", bea, false, 0, 0, false, "local", "direct"},
        {"guest, votes allowed", bea, false, kRaceFlagKickVotes, 1, false, "local", "direct"}, // not itself
        {"admin guest", bea, true, 0, 1, false, "local", "direct"},                           // not Cy, an admin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ownIndex != 0) BecomeGuest(c.ownIndex);
        g_connections.connections[static_cast<size_t>(c.ownIndex)].admin = c.ownAdmin ? 1 : 0;
        g_multiplayer.raceFlags = c.raceFlags;
        Frames(1);
        EXPECT_EQ(static_cast<int32_t>(Showing("kick").size()), c.kicks);
        EXPECT_EQ(static_cast<int32_t>(Showing("ban").size()), c.kicks);
        EXPECT_EQ(!Showing("options").empty(), c.options);
        const Conn& own = g_connections.connections[static_cast<size_t>(c.ownIndex)];
        const std::string ownName = own.playerName;
        ASSERT_FALSE(Showing(ownName).empty());
        EXPECT_EQ(Showing(ownName).back()->callback, nullptr); // no message to itself
        EXPECT_NE(InRow(ownName, c.ownStatus), nullptr);
        EXPECT_NE(InRow("Loop Host", c.hostStatus), nullptr);
        EXPECT_EQ(test::ListShows("end host"), c.ownIndex == 0);
        EXPECT_EQ(test::ListShows("leave"), c.ownIndex != 0);
    }
    EXPECT_TRUE(test::ListShows("^1Far Host")); // a guest's title: the host it joined
}

TEST_F(Lobby, AGuestSaysItIsReadyAndSetsTheRaceUpOnlyWhereTheHostLetsGuestsChooseTheTrack) {
    AddThreeGuests();
    Open();
    // The host sets the race up: the track, the arrows, GO.
    JoinLocalDriver();
    Frames(1);
    EXPECT_TRUE(test::ListShows("Track"));
    EXPECT_TRUE(test::ListShows("GO"));
    EXPECT_EQ(Showing("\x9B").size(), 3u); // skill, laps, wind (no qualifying in practice)
    // A guest: no track, no arrows but the skill's, "ready".
    g_raceState->players[0].join.connectionIndex = 1;
    BecomeGuest(1);
    Frames(1);
    EXPECT_FALSE(test::ListShows("Track"));
    EXPECT_FALSE(test::ListShows("GO"));
    EXPECT_TRUE(test::ListShows("ready"));
    EXPECT_EQ(Showing("\x9B").size(), 1u);
    // With the host's leave the guest chooses the track and the race options too.
    g_multiplayer.raceFlags = kRaceFlagGuestsChooseTrack;
    Frames(1);
    EXPECT_TRUE(test::ListShows("Track"));
    EXPECT_EQ(Showing("\x9B").size(), 3u);
    EXPECT_TRUE(test::ListShows("ready"));
}

TEST_F(Lobby, TheHostsKickAsksFirstAndAGuestsButtonsAndKeySendTheAdminPacketOrAVote) {
    AddThreeGuests();
    Open();
    // The host: the question, then the guest is dropped as the typed /kick drops it.
    Click(InRow("Al", "kick"));
    EXPECT_TRUE(test::ListShows("Kick guest Al^8? (aluser^8)"));
    Click(Showing("yes").front());
    EXPECT_EQ(g_connections.connections[static_cast<size_t>(FindConnIndexById(3))].fatalState, CONN_LEAVE_KICKED);

    // An admin guest's ban sends the admin packet with the days typed; the host checks it again.
    const int32_t bea = FindConnIndexById(2);
    BecomeGuest(bea);
    g_connections.connections[static_cast<size_t>(bea)].admin = 1;
    g_connections.connections[static_cast<size_t>(FindConnIndexById(3))].fatalState = 0;
    Frames(1);
    ImmediatesAt(0); // what the host side sent before
    Click(InRow("Al", "ban"));
    EXPECT_TRUE(test::ListShows("How many days to ban Al^8? (aluser^8)"));
    g_currentScreen->key(g_currentScreen, '2');
    g_currentScreen->key(g_currentScreen, kVkEnter);
    Frames(1);
    std::vector<std::vector<uint8_t>> sent = ImmediatesAt(0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{MPI_ADMIN_BAN, 3, 1, 2}));

    // A guest that is no admin votes, where the host lets guests vote.
    g_connections.connections[static_cast<size_t>(bea)].admin = 0;
    g_multiplayer.raceFlags = kRaceFlagKickVotes;
    Frames(1);
    Click(InRow("Al", "kick"));
    EXPECT_FALSE(MessageBoxOpen());
    sent = ImmediatesAt(0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{MPI_KICK_VOTE, KICK_VOTE_KICK, 3, 0}));
    // The 1 key votes yes in the vote running, as the host told it.
    g_kickVote.kind = KICK_VOTE_BAN;
    g_kickVote.targetId = 4;
    screen->key(screen, '1');
    g_kickVote = {};
    sent = ImmediatesAt(0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{MPI_KICK_VOTE, KICK_VOTE_BAN, 4, 0}));
}

// The guest the host kicked hears why first; its link closes a second later
// (unless it closed it itself), and then the others hear of it.
TEST_F(Lobby, AKickedGuestIsToldWhyBeforeItsLinkCloses) {
    AddThreeGuests();
    Open();
    Click(InRow("Al", "kick"));
    Click(Showing("yes").front());
    const std::vector<uint8_t> bye = {MPI_BYE, 3, CONN_LEAVE_KICKED, 0};
    const auto byes = [&](size_t link) {
        const std::vector<std::vector<uint8_t>> got = ImmediatesAt(link);
        return std::count(got.begin(), got.end(), bye);
    };
    const Conn& al = g_connections.connections[static_cast<size_t>(FindConnIndexById(3))];
    CheckFailedClients(); // the host's next store send
    EXPECT_EQ(byes(1), 1) << "Al himself";
    EXPECT_EQ(byes(0) + byes(2), 0) << "the others, before his link closes";
    g_storeBlock.blockCounter += 99;
    CheckFailedClients();
    EXPECT_FALSE(al.leaving);
    g_storeBlock.blockCounter += 1;
    CheckFailedClients();
    EXPECT_TRUE(al.leaving);
    EXPECT_EQ(byes(0), 1) << "Bea";
    EXPECT_EQ(byes(2), 1) << "Cy";
    EXPECT_EQ(byes(1), 0) << "Al is told once";
}

TEST_F(Lobby, EndHostAsksThenEndsTheSessionAndTheLobbyGoesWithIt) {
    AddThreeGuests();
    Open();
    Click(Showing("end host").front());
    EXPECT_TRUE(test::ListShows("End online host?"));
    Click(Showing("no").front());
    EXPECT_EQ(CurrentSessionRole(), SESSION_ROLE_HOST);
    ASSERT_NE(screen, nullptr);
    Click(Showing("end host").front());
    Click(Showing("yes").front());
    Frames(2);
    EXPECT_EQ(CurrentSessionRole(), SESSION_ROLE_NONE);
    EXPECT_FALSE(g_multiplayer.gameActive);
    EXPECT_EQ(screen, nullptr);
    EXPECT_EQ(g_raceSetupScreen, nullptr);
}

TEST_F(Lobby, ALeaveWaitsForAConnectingGuestThenEndsTheSession) {
    AddThreeGuests();
    Open();
    g_netFrames.guestConnecting = true;
    g_leaveRequest.state = LEAVE_LEAVING;
    g_leaveRequest.toEntry = 1;
    Frames(3);
    EXPECT_EQ(CurrentSessionRole(), SESSION_ROLE_HOST);
    EXPECT_NE(screen, nullptr);
    g_netFrames.guestConnecting = false;
    Frames(3);
    g_leaveRequest = {};
    EXPECT_EQ(CurrentSessionRole(), SESSION_ROLE_NONE);
    EXPECT_EQ(screen, nullptr);
}

// A host started from the command line with a window: its menu waits under
// the lobby, and once "end host" ended the session it is the ordinary menu.
TEST_F(Lobby, AStartedHostsLobbyEndsIntoTheOrdinaryMultiplayerMenu) {
    const int32_t savedStartMode = g_startMode;
    g_startMode = START_HOST; // the host runs already: the menu only waits
    Screen* menu = OpenSubScreen(&parent, OpenMultiplayerMenu(&parent));
    g_startMode = savedStartMode;
    ASSERT_NE(menu, nullptr);
    const auto frames = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            ResetControlList();
            parent.frame(&parent);
        }
    };
    frames(2);
    ASSERT_EQ(menu->subScreen, g_raceSetupScreen);
    ASSERT_NE(g_raceSetupScreen, nullptr);
    test::ClickOn(*Showing("end host").front());
    frames(1);
    test::ClickOn(*Showing("yes").front());
    frames(3);
    EXPECT_EQ(CurrentSessionRole(), SESSION_ROLE_NONE);
    EXPECT_EQ(g_raceSetupScreen, nullptr);
    EXPECT_EQ(parent.subScreen, menu);
    EXPECT_TRUE(test::ListShows("Start new host"));
    CloseScreen(menu);
    frames(1);
}

// A guest's lobby on one machine's store, its host's frames pushed in by the
// test, the guest's driver on the grid.
class LobbyRace : public testing::Test {
protected:
    static constexpr int32_t kGuest = 1;
    void SetUp() override {
        g_noDrawThisFrame = 0;
        CopyStringPadded(g_settings.selectedCar, "Tamber 2.0", sizeof g_settings.selectedCar);
        CopyStringPadded(g_settings.plyName, "Ann", sizeof g_settings.plyName);
        CopyStringPadded(g_settings.mapName, test::kTestTrackName, sizeof g_settings.mapName);
        g_settings.config = 1;
        std::string error;
        ASSERT_TRUE(test::LoadHarbourRing(world, error)) << error;
        TakeRacePathInfo(world);
        loop.AddPlayer(kGuest, "Ann", PLAYER_LOCAL_HUMAN);
        test::OpenParentScreen(parent, "multi");
        lobby = static_cast<RaceSetupScreen*>(OpenSubScreen(&parent, CreateRaceSetupScreen(&parent)));
        ASSERT_NE(lobby, nullptr);
        EXPECT_TRUE(lobby->createdInMultiplayer);
        for (int32_t i = 0; i < 4; ++i) Frame(); // the driver's car choice goes out and comes back
        ASSERT_TRUE(g_raceState->players[0].hasChoice);
    }
    void TearDown() override {
        if (g_gameSession != nullptr) {
            RequestGameExit();
            for (int32_t i = 0; i < 3 && g_gameSession != nullptr; ++i) Frame();
        }
        g_sessionKind = SESSION_NONE;
        g_multiplayer.gameActive = false; // the session ends: the lobby goes with it
        Frame();
        Frame();
        EXPECT_EQ(parent.subScreen, nullptr);
        SetCurrentScreen(nullptr);
        ResetControlList();
        ClearFrameStarted();
        g_world = nullptr;
        g_gameClock = {};
        g_settings = savedSettings;
        g_noDrawThisFrame = savedNoDraw;
    }
    // A frame of the lobby, then the host's next frame with what the guest sent.
    void Frame() {
        g_gameClock.gameMs += 10;
        g_gameClock.frameGameMs = 10;
        ResetControlList();
        g_currentScreen->frame(g_currentScreen);
        loop.Receive(0, {});
    }

    const ConfigSettings savedSettings = g_settings;
    const int32_t savedNoDraw = g_noDrawThisFrame;
    test::GameFolder folder;
    test::StoreLoop loop{2, kGuest};
    World world;
    Screen parent;
    RaceSetupScreen* lobby = nullptr;
};

// "ready" goes through the store, and once every connection with a driver is
// ready the race starts under the lobby; when it ends the lobby shows again.
TEST_F(LobbyRace, AGuestsReadyStartsTheRaceUnderItsLobby) {
    const InterfaceControl* ready = test::FindShown("ready");
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(test::FindShown("GO"), nullptr);
    test::ClickOn(*ready);
    for (int32_t i = 0; i < 3 && g_gameSession == nullptr; ++i) Frame();
    ASSERT_NE(g_gameSession, nullptr);
    EXPECT_EQ(g_gameSession->screen, lobby);
    EXPECT_NE(g_gameSession->ownCar, nullptr);
    RequestGameExit();
    for (int32_t i = 0; i < 3 && g_gameSession != nullptr; ++i) Frame();
    EXPECT_EQ(g_gameSession, nullptr);
    Frame();
    EXPECT_TRUE(test::ListShows("ready")); // the lobby again, the driver on the grid
}

// The race's track selection names another track: applying it opens that
// track's world, which loads in stages.
class SwitchingTrackSetup final : public TrackChangeListener {
public:
    int32_t TrackTableIndex(const char*) override { return 0; }
    void ApplyTrackSelection() override {
        if (++applied == 1) g_world = &loading;
    }
    World loading; // still loading
    int32_t applied = 0;
};

// The lobby waits while the selection's track loads, and enters the race
// under way once it is there.
TEST_F(LobbyRace, ARaceUnderWayIsEnteredOnTheTrackSelectionOnceItsWorldIsReady) {
    SwitchingTrackSetup setup;
    SetTrackChangeListener(&setup);
    g_sessionKind = SESSION_RACE; // the host's race runs
    Frame();
    EXPECT_EQ(setup.applied, 1);
    EXPECT_EQ(g_gameSession, nullptr) << "not on a world still loading";
    Frame();
    EXPECT_EQ(g_gameSession, nullptr);
    g_world = &world; // its load ended
    Frame();
    EXPECT_EQ(setup.applied, 2) << "applied again: nothing more to change";
    ASSERT_NE(g_gameSession, nullptr);
    EXPECT_EQ(g_gameSession->screen, lobby);
    EXPECT_EQ(g_world, &world);
    SetTrackChangeListener(nullptr);
}

} // namespace
} // namespace qv
