#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/text_command.h"
#include "gfx/screenshots.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_replays.h"
#include "links/racelink/race_link_requests.h"
#include "links/racelink/race_link_server.h"
#include "net/connections.h"
#include "platform/files.h"
#include "race/game_session.h"
#include "scene/camera.h"
#include "tests/support/game_folder.h"
#include "tests/support/race_link_fixture.h"
#include "tests/support/test_race.h"
#include "ui/entry_screen.h"
#include "ui/hud_text_mode.h"
#include "ui/layout_editor.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

namespace qv {
namespace {

using test::Packet;
using test::RaceLinkBytes;
using test::Small;
using test::TextPacket;
using test::Tiny;

class RaceLinkPackets : public test::RaceLinkTest {
protected:
    void SetUp() override {
        RaceLinkTest::SetUp();
        program = TcpProgram({.name = "asker"});
    }
    void TearDown() override {
        SetHudTextMode(HUD_TEXT_SHOWN);
        delete g_entryScreen; // a replay request's test opens one
        g_entryScreen = nullptr;
        g_currentScreen = nullptr;
        g_pendingReplay = {};
        RaceLinkTest::TearDown();
    }
    std::vector<RaceLinkBytes> Ask(const RaceLinkBytes& packet) {
        PeerSend(program, packet);
        Poll();
        return TcpPackets(program);
    }
    int32_t program = -1;
};

TEST_F(RaceLinkPackets, RequestsAreAnsweredWithTheirRequestIdAndRefusedWithoutOne) {
    struct Case {
        uint8_t subtype;
        const char* name;
        uint8_t replyType;
        size_t replySize;
    };
    const Case cases[] = {
        {TINY_VER, "TINY_VER", RL_VERSION, 20},     {TINY_PING, "TINY_PING", RL_TINY, 4},
        {TINY_SST, "TINY_SST", RL_STATE, 28},       {TINY_GTH, "TINY_GTH", RL_SMALL, 8},
        {TINY_ISM, "TINY_ISM", RL_MULTIPLAYER, 40},
    };
    for (const Case& c : cases) {
        const auto replies = Ask(Tiny(c.subtype, 42));
        ASSERT_EQ(replies.size(), 1u) << c.name;
        EXPECT_EQ(replies[0].size(), c.replySize) << c.name;
        EXPECT_EQ(replies[0][0], c.replySize) << c.name;
        EXPECT_EQ(replies[0][1], c.replyType) << c.name;
        EXPECT_EQ(replies[0][2], 42) << c.name;

        EXPECT_TRUE(Ask(Tiny(c.subtype, 0)).empty()) << c.name;
        EXPECT_TRUE(Shown(std::string("RaceLink : ") + c.name + " with no ReqI - asker")) << c.name;
    }
    // Alone and without a race: no multiplayer, game time 0.
    const auto game = Ask(Tiny(TINY_GTH, 1));
    EXPECT_EQ(game[0][3], SMALL_GAME_TIME);
    EXPECT_EQ(game[0][4] | game[0][5] | game[0][6] | game[0][7], 0);
    const auto multiplayer = Ask(Tiny(TINY_ISM, 1));
    EXPECT_EQ(multiplayer[0], Packet(RL_MULTIPLAYER, 40, 1));
}

TEST_F(RaceLinkPackets, TheConnectionsAreListedOnRequest) {
    const int32_t count = g_connections.count, ownIndex = g_connections.ownIndex;
    g_connections.count = 2;
    g_connections.ownIndex = 0;
    std::snprintf(g_connections.connections[0].userName, kUserNameSize, "host user");
    std::snprintf(g_connections.connections[1].playerName, kPlayerNameSize, "Guest Driver");
    g_connections.connections[1].id = 7;
    g_connections.connections[1].admin = 1;
    const auto replies = Ask(Tiny(TINY_NCN, 2));
    g_connections.count = count;
    g_connections.ownIndex = ownIndex;
    g_connections.connections[0] = {};
    g_connections.connections[1] = {};
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].size(), 56u);
    EXPECT_EQ(replies[0][1], RL_NEW_CONNECTION);
    EXPECT_EQ(replies[0][2], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(replies[0].data() + 4), "host user");
    EXPECT_EQ(replies[0][54], 0);
    EXPECT_EQ(replies[1][3], 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(replies[1].data() + 28), "Guest Driver");
    EXPECT_EQ(replies[1][52], 1);
    EXPECT_EQ(replies[1][53], 2);
    EXPECT_EQ(replies[1][54], 4);
}

// A reply goes to the program that asked, never to the others.
TEST_F(RaceLinkPackets, RepliesGoOnlyToTheAskingProgram) {
    const int32_t other = TcpProgram();
    const int32_t udp = UdpProgram();
    EXPECT_EQ(Ask(Tiny(TINY_PING, 5)).size(), 1u);
    EXPECT_TRUE(TcpPackets(other).empty());
    EXPECT_TRUE(UdpPackets(udp).empty());
}

TEST_F(RaceLinkPackets, TheReportIntervalComesInMillisecondsAndIsClamped) {
    const struct {
        uint32_t ms;
        int32_t steps;
    } cases[] = {{30, 5}, {0, 0}, {1234, 123}, {100000, 800}};
    for (const auto& c : cases) {
        Ask(Small(SMALL_INTERVAL, 0, c.ms));
        EXPECT_EQ(g_raceLink.slots[0].interval, c.steps) << c.ms;
    }
}

TEST_F(RaceLinkPackets, AProgramStopsGameTimeAndStepsItAtMostOneHundredSecondsAPacket) {
    const uint32_t start = g_gameClock.gameMs;
    Ask(Small(SMALL_TIME_STEP, 0, 300)); // time runs: a step is not taken
    EXPECT_EQ(g_gameClock.gameMs, start);
    Ask(Small(SMALL_TIME_STOP, 0, 1));
    EXPECT_TRUE(RaceLinkStopsTime());
    Ask(Small(SMALL_TIME_STEP, 0, 300));
    EXPECT_EQ(g_gameClock.gameMs, start + 3000);
    Ask(Small(SMALL_TIME_STEP, 0, 0xFFFFFFFFu));
    EXPECT_EQ(g_gameClock.gameMs, start + 3000 + 100000);
    Ask(Small(SMALL_TIME_STOP, 0, 0));
    EXPECT_FALSE(RaceLinkStopsTime());
    g_gameClock.gameMs = start;
    g_gameClock.frameGameMs = 0;
}

// A program's line runs as a typed line of RaceLink origin.
TEST_F(RaceLinkPackets, TextsRunAsTypedLinesOfTheirOrigin) {
    Ask(TextPacket(RL_MST, 68, "/hidetext yes"));
    EXPECT_EQ(HudTextMode(), HUD_TEXT_HIDDEN);

    ClearCommandReply();
    Ask(TextPacket(RL_MST, 68, "/exec touch started"));
    EXPECT_STREQ(CommandReply(), "Command is for local use only");

    struct Case {
        RaceLinkBytes packet;
        const char* line;
    };
    const Case refused[] = {
        {TextPacket(RL_MST, 68, std::string(64, 'x')), "RL_MST - last byte must be zero"},
        {TextPacket(RL_MST, 68, ""), "RL_MST - first byte must not be zero"},
        {TextPacket(RL_MSX, 100, "/hidetext no"), "RL_MSX - for commands use RL_MST"},
        {TextPacket(RL_MSX, 100, std::string(96, 'y')), "RL_MSX - last byte must be zero"},
        {TextPacket(RL_MSL, 132, std::string(128, 'z')), "RL_MSL - last byte must be zero"},
        {TextPacket(RL_MST, 64, "/hidetext no"), "RL_MST - wrong size"},
    };
    for (const Case& c : refused) {
        Ask(c.packet);
        EXPECT_TRUE(Shown(c.line)) << c.line;
    }
    EXPECT_EQ(HudTextMode(), HUD_TEXT_HIDDEN);
}

TEST_F(RaceLinkPackets, ALocalLineIsShownAndNotHeardByThePrograms) {
    Ask(TextPacket(RL_MSL, 132, "pit window open"));
    EXPECT_TRUE(Shown("pit window open"));
    EXPECT_TRUE(TcpPackets(program).empty());
}

// A state change is sent once it held for a frame; a state that changes every frame never.
TEST_F(RaceLinkPackets, TheStateIsSentAfterAChangeThatLastsTwoFrames) {
    SetHudTextMode(HUD_TEXT_HIDDEN);
    Poll(10);
    EXPECT_TRUE(TcpPackets(program).empty());
    Poll(10);
    const auto sent = TcpPackets(program);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1], RL_STATE);
    EXPECT_EQ(sent[0][2], 0);
    EXPECT_TRUE((sent[0][8] | sent[0][9] << 8) & 0x0080);
    Poll(10);
    EXPECT_TRUE(TcpPackets(program).empty());

    for (int32_t frame = 0; frame < 4; ++frame) {
        SetHudTextMode(frame % 2 == 0 ? HUD_TEXT_SHOWN : HUD_TEXT_HIDDEN);
        Poll(10);
        EXPECT_TRUE(TcpPackets(program).empty()) << frame;
    }
    Poll(10); // settled: the state goes out
    ASSERT_EQ(TcpPackets(program).size(), 1u);

    // The asked-for state is the last one sent, with the request id.
    const auto asked = Ask(Tiny(TINY_SST, 8));
    ASSERT_EQ(asked.size(), 1u);
    RaceLinkBytes expected = sent[0];
    expected[2] = 8;
    EXPECT_EQ(asked[0], expected);
}

TEST_F(RaceLinkPackets, OptionFlagsAndTheirRefusals) {
    auto flag = [](uint16_t which, bool on) {
        return Packet(
            RL_SFP, 8, 0,
            {0, static_cast<uint8_t>(which), static_cast<uint8_t>(which >> 8), static_cast<uint8_t>(on)});
    };
    Ask(flag(128, true));
    EXPECT_EQ(HudTextMode(), HUD_TEXT_HIDDEN);
    Ask(flag(128, false));
    EXPECT_EQ(HudTextMode(), HUD_TEXT_SHOWN);

    // The free view's following and interface flags, as the state reports them.
    auto stateFlags = [&] {
        const auto state = Ask(Tiny(TINY_SST, 5));
        return state.empty() ? -1 : state.back()[8] | state.back()[9] << 8;
    };
    const int32_t screenFlags = g_settings.screenFlags, editorFlags = g_editorView.flags;
    const struct { uint16_t flag, reported; } freeViewFlags[] = {{32, 0x0020}, {64, 0x0040}};
    for (const auto& c : freeViewFlags) {
        Ask(flag(c.flag, true));
        Poll(2);
        EXPECT_EQ(stateFlags() & c.reported, c.reported) << c.flag;
        Ask(flag(c.flag, false));
        Poll(2);
        EXPECT_EQ(stateFlags() & c.reported, 0) << c.flag;
    }
    Ask(flag(64, true));
    EXPECT_NE(g_editorView.flags & kEditorHideInterface, 0);
    Ask(flag(32, true));
    EXPECT_NE(g_settings.screenFlags & kEditorFollowCar, 0);
    g_settings.screenFlags = screenFlags;
    g_editorView.flags = editorFlags;

    // (The speed-up flag keeps the user's value aside for the next cfg.txt
    // written, in the process: not changed here.)
    Ask(flag(2, true));
    EXPECT_TRUE(Shown("Unknown RL_SFP"));
    // A message to a connection is for the host of a live session only.
    Ask(TextPacket(RL_MTC, 72, "hello", 8));
    EXPECT_TRUE(Shown("RL_MTC - only for multiplayer hosts"));
}

TEST_F(RaceLinkPackets, TheCameraRequestsFieldOfViewIsClampedToTenAndOneHundredAndTwenty) {
    const int32_t graphics = g_graphicsOn;
    g_graphicsOn = 1;
    const struct { float asked, kept; } cases[] = {{5, 10}, {200, 120}, {75, 75}, {std::nanf(""), 10}};
    for (const auto& c : cases) {
        RaceLinkBytes camera = Packet(RL_CPP, 32, 0, {0});
        camera[22] = camera[23] = 255;
        std::memcpy(camera.data() + 24, &c.asked, sizeof c.asked);
        Ask(camera);
        float kept = 0;
        std::memcpy(&kept, g_raceLink.cameraRequest.data() + 24, sizeof kept);
        EXPECT_EQ(kept, c.kept) << c.asked;
    }
    g_graphicsOn = graphics;
}

TEST_F(RaceLinkPackets, ScreenshotRequestsAreAnsweredWithTheirResult) {
    auto shot = [](const std::string& name, uint8_t byte4 = 0) {
        RaceLinkBytes packet = TextPacket(RL_SSH, 40, name, 8);
        packet[2] = 6;
        packet[4] = byte4;
        return packet;
    };
    const int32_t graphics = g_graphicsOn;
    g_graphicsOn = 0;
    const auto windowless = Ask(shot("pic"));
    ASSERT_EQ(windowless.size(), 1u);
    EXPECT_EQ(windowless[0][1], RL_SSH);
    EXPECT_EQ(windowless[0][2], 6);
    EXPECT_EQ(windowless[0][3], 1);

    g_graphicsOn = 1;
    EXPECT_EQ(Ask(shot("pic", 1)).at(0)[3], 2);
    // A name the file-name check refuses writes nothing and answers 3, after the frame.
    // (a state report may go out in the same poll: only the shot's answer waits)
    const auto beforeFrame = Ask(shot("../x"));
    EXPECT_TRUE(std::none_of(beforeFrame.begin(), beforeFrame.end(), [](const RaceLinkBytes& p) { return p[1] == RL_SSH; }));
    ASSERT_NE(PendingRaceLinkShot(), nullptr);
    const ScreenshotResult result = TakeScreenshot(PendingRaceLinkShot());
    EXPECT_FALSE(result.saved);
    AnswerRaceLinkShot(result.saved, result.name.c_str());
    const auto refused = TcpPackets(program);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0][3], 3);
    EXPECT_EQ(PendingRaceLinkShot(), nullptr);
    g_graphicsOn = graphics;
}

// A replay request answers with its result code: the packet's checks, the
// screen, the file-name check, the file's header and the replay's length come
// before the start. A request that passes them sets the pending replay for the
// entry screen, and is answered when the start fails.
TEST_F(RaceLinkPackets, ReplayRequestsAnswerWithTheirResultCode) {
    // A folder of its own: other test programs running beside this one record
    // their races into the shared folder's temp_spr.spr.
    test::GameFolder folder;
    { // a short race leaves its replay in data/spr/temp_spr.spr
        test::TestRace race;
        ASSERT_TRUE(race.error.empty()) << race.error;
        race.RunSteps(50);
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile("data/spr/temp_spr.spr", bytes));
    bytes[8] = 99; // a format from a later version
    std::ofstream("data/spr/later_spr.spr", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    program = TcpProgram({.name = "asker"}); // the race's clock outlived the first one's slot

    auto request = [](uint8_t kind, uint8_t paused, uint32_t position, const std::string& name, uint8_t options = 0) {
        RaceLinkBytes p = TextPacket(RL_RIP, 80, name, 16);
        p[2] = 4;
        p[4] = kind;
        p[5] = paused;
        p[6] = options;
        std::memcpy(p.data() + 8, &position, 4);
        return p;
    };
    auto answer = [this](const RaceLinkBytes& packet) {
        const auto replies = Ask(packet);
        EXPECT_EQ(replies.size(), 1u);
        if (replies.empty()) return -1;
        EXPECT_EQ(replies[0].size(), 80u);
        EXPECT_EQ(replies[0][1], RL_RIP);
        EXPECT_EQ(replies[0][2], 4);
        return int{replies[0][3]};
    };
    EXPECT_EQ(answer(request(0, 0, 0, "temp_spr")), 3) << "no screen that may start a replay";

    CreateEntryScreen(nullptr);
    struct Case {
        RaceLinkBytes packet;
        int result;
    };
    const Case cases[] = {
        {request(2, 0, 0, "temp_spr"), 5},
        {request(0, 2, 0, "temp_spr"), 5},
        {request(0, 0, 0, std::string(64, 'r')), 5},
        {request(0, 0, 0, ""), 4},
        {request(0, 0, 0, "../spr/temp_spr"), 6},
        {request(0, 0, 0, "missing"), 6},
        {request(1, 0, 0, "../x"), 6},
        {request(1, 0, 0, "temp_spr"), 6}, // no such multiplayer replay
        {request(0, 0, 0, "later_spr"), 7},
        {request(0, 1, 1000000, "temp_spr"), 8},
        {Tiny(TINY_RIP, 4), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(answer(c.packet), c.result) << c.result;
    EXPECT_EQ(g_pendingReplay.kind, PENDING_NONE);

    // The replay is pending for the entry screen, its skins decided by the
    // request's bit 1 and its end by bit 0; the answer waits for the start.
    for (const uint8_t options : {0, 1, 2, 3}) {
        EXPECT_TRUE(Ask(request(0, 1, 10, "temp_spr", options)).empty());
        EXPECT_EQ(g_pendingReplay.kind, PENDING_SINGLE_REPLAY);
        EXPECT_STREQ(g_pendingReplay.name, "temp_spr");
        EXPECT_EQ(g_pendingReplay.fromCommand, (options & 1) == 0 ? 1 : 0) << int{options};
        EXPECT_EQ(g_pendingReplay.skinDecider, (options & 2) != 0 ? REPLAY_SKINS_PROGRAM_YES : REPLAY_SKINS_PROGRAM_NO);
    }
    RaceLinkReplayFailed();
    const auto failed = TcpPackets(program);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0][2], 4);
    EXPECT_EQ(failed[0][3], RIP_START_FAILED);
    RaceLinkReplayFailed();
    EXPECT_TRUE(TcpPackets(program).empty()) << "answered once";

    RaceLinkBytes unasked = request(0, 0, 0, "temp_spr");
    unasked[2] = 0;
    for (const RaceLinkBytes& reply : Ask(unasked)) EXPECT_NE(reply[1], RL_RIP);
    EXPECT_TRUE(Shown("RaceLink : RL_RIP with no ReqI - asker"));
}

// The camera as asked for comes back on request: in the cockpit views the
// offset from the car, 16.16 metres and 65536 a turn; without a window nothing.
TEST_F(RaceLinkPackets, TheCameraIsReportedOnRequest) {
    test::TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    program = TcpProgram({.name = "camera"});
    const int32_t graphics = g_graphicsOn;
    g_graphicsOn = 0;
    EXPECT_TRUE(Ask(Tiny(TINY_SCP, 3)).empty());
    g_graphicsOn = 1;
    RaceLinkBytes camera = Packet(RL_CPP, 32, 0, {0});
    const int32_t x = 98304; // 1.5 m
    const int16_t heading = 5215, pitch = -1000;
    const float fov = 75;
    std::memcpy(camera.data() + 4, &x, 4);
    std::memcpy(camera.data() + 16, &heading, 2);
    std::memcpy(camera.data() + 18, &pitch, 2);
    camera[22] = 255;
    camera[23] = VIEW_CUSTOM;
    std::memcpy(camera.data() + 24, &fov, 4);
    camera[31] = 0x20; // 0x2000: an offset from the car
    Ask(camera);
    const auto replies = Ask(Tiny(TINY_SCP, 3));
    g_graphicsOn = graphics;
    ASSERT_EQ(replies.size(), 1u);
    const RaceLinkBytes& reply = replies[0];
    ASSERT_EQ(reply.size(), 32u);
    EXPECT_EQ(reply[1], RL_CPP);
    EXPECT_EQ(reply[2], 3);
    EXPECT_EQ(reply[23], VIEW_CUSTOM);
    int32_t xBack = 0;
    int16_t headingBack = 0, pitchBack = 0;
    std::memcpy(&xBack, reply.data() + 4, 4);
    std::memcpy(&headingBack, reply.data() + 16, 2);
    std::memcpy(&pitchBack, reply.data() + 18, 2);
    EXPECT_EQ(xBack, x);
    EXPECT_NEAR(headingBack, heading, 1);
    EXPECT_NEAR(pitchBack, pitch, 1);
    EXPECT_EQ(reply[31] & 0x20, 0x20); // the state's custom offsets flag

    // In the free view: the free camera's eye and the editor's field of view;
    // a camera request without the free-view flag leaves it.
    g_graphicsOn = 1;
    g_gameSession->freeView = true;
    const int32_t screenFlags = g_settings.screenFlags, editorMode = g_editorView.mode;
    g_editorView.mode = EDITOR_VIEW_LOW; // whatever an earlier test left
    g_settings.screenFlags &= ~kEditorFollowCar;
    g_camera.position = {65536, -131072, 196608};
    g_settings.editorFov = 55;
    const auto free = Ask(Tiny(TINY_SCP, 4));
    ASSERT_EQ(free.size(), 1u);
    int32_t eye[3] = {};
    float freeFov = 0;
    std::memcpy(eye, free[0].data() + 4, sizeof eye);
    std::memcpy(&freeFov, free[0].data() + 24, sizeof freeFov);
    EXPECT_EQ(eye[0], 65536);
    EXPECT_EQ(eye[1], -131072);
    EXPECT_EQ(eye[2], 196608);
    EXPECT_EQ(freeFov, 55);
    EXPECT_EQ(free[0][30] & 0x08, 0x08);
    EXPECT_EQ(free[0][30] & 0x10, 0); // the low view

    // Following the viewed car, in the high view: the eye is given from the car.
    g_settings.screenFlags |= kEditorFollowCar;
    g_editorView.mode = EDITOR_VIEW_HIGH;
    const CarObject* viewed = GetViewedCar();
    ASSERT_NE(viewed, nullptr);
    g_camera.position = {viewed->position.x + 65536, viewed->position.y - 131072, viewed->position.z + 196608};
    const auto followed = Ask(Tiny(TINY_SCP, 5));
    g_settings.screenFlags = screenFlags;
    g_editorView.mode = editorMode;
    ASSERT_EQ(followed.size(), 1u);
    std::memcpy(eye, followed[0].data() + 4, sizeof eye);
    EXPECT_EQ(eye[0], 65536);
    EXPECT_EQ(eye[1], -131072);
    EXPECT_EQ(eye[2], 196608);
    EXPECT_EQ(followed[0][30] & 0x30, 0x30);
    camera[31] = 0;
    Ask(camera);
    EXPECT_FALSE(g_gameSession->freeView);
    g_graphicsOn = graphics;
}

// In the free view the camera asked for goes to the editor, field by field:
// the position and angles as sent, high view 0x0010, following 0x0020.
TEST_F(RaceLinkPackets, TheFreeViewsCameraRequestGoesToTheEditor) {
    test::TestRace race;
    ASSERT_TRUE(race.error.empty()) << race.error;
    program = TcpProgram({.name = "free view"});
    const int32_t graphics = g_graphicsOn;
    g_graphicsOn = 1;
    LayoutEditor editor;
    g_layoutEditor = &editor;
    g_gameSession->freeView = true;
    RaceLinkBytes camera = Packet(RL_CPP, 32, 0, {0});
    const int32_t position[3] = {-98304, 655360, 196608};
    const uint16_t heading = 40000, pitch = static_cast<uint16_t>(-1200), roll = 300, milliseconds = 1500;
    const float fov = 150;
    std::memcpy(camera.data() + 4, position, sizeof position);
    std::memcpy(camera.data() + 16, &heading, 2);
    std::memcpy(camera.data() + 18, &pitch, 2);
    std::memcpy(camera.data() + 20, &roll, 2);
    camera[22] = camera[23] = 255;
    std::memcpy(camera.data() + 24, &fov, 4);
    std::memcpy(camera.data() + 28, &milliseconds, 2);
    camera[30] = 0x08 | 0x10 | 0x20;
    Ask(camera);
    g_layoutEditor = nullptr;
    g_gameSession->freeView = false;
    g_graphicsOn = graphics;
    ASSERT_TRUE(editor.cameraRequest.has_value());
    const EditorCameraRequest& asked = *editor.cameraRequest;
    EXPECT_EQ(asked.position.x, position[0]);
    EXPECT_EQ(asked.position.y, position[1]);
    EXPECT_EQ(asked.position.z, position[2]);
    EXPECT_EQ(asked.heading, heading);
    EXPECT_EQ(asked.pitch, -1200);
    EXPECT_EQ(asked.roll, 300);
    EXPECT_EQ(asked.fieldOfView, 120) << "clamped";
    EXPECT_EQ(asked.milliseconds, milliseconds);
    EXPECT_TRUE(asked.highView);
    EXPECT_TRUE(asked.follow);
}

// A screen mode no adapter offers is refused with a line; a window (width
// and height 0) asks for nothing that is missing.
TEST_F(RaceLinkPackets, ScreenModesNoAdapterOffersAreRefused) {
    auto mode = [](int32_t bits, int32_t refresh, int32_t width, int32_t height) {
        RaceLinkBytes p = Packet(RL_MOD, 20, 0, {0});
        for (const auto& [at, value] : {std::pair{4, bits}, {8, refresh}, {12, width}, {16, height}})
            std::memcpy(p.data() + at, &value, 4);
        return p;
    };
    Ask(mode(0, 0, 0, 0));
    EXPECT_FALSE(Shown("RaceLink : unavailable screen mode"));
    Ask(mode(32, 60, 123, 45));
    EXPECT_TRUE(Shown("RaceLink : unavailable screen mode"));
    Ask(Packet(RL_MOD, 16, 0, {0}));
    EXPECT_TRUE(Shown("RL_MOD - wrong size"));
}

} // namespace
} // namespace qv
