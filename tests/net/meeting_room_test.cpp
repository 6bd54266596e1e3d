// The meeting room against a scripted master on the in-memory network, and
// the user-name cache's file.
#include "core/settings.h"
#include "net/host_list.h"
#include "net/master_link.h"
#include "net/meeting_room.h"
#include "net/user_name_cache.h"
#include "net/wire_bytes.h"
#include "tests/support/game_folder.h"
#include "tests/support/net_fixture.h"
#include "world/interface_sound_listener.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

using platform::kLoopbackAddress;
using platform::NetEndpoint;
using platform::NetError;
using RoomFrames = std::vector<std::vector<uint8_t>>;

std::vector<uint8_t> RoomWords(uint8_t code, uint32_t id) {
    std::vector<uint8_t> frame(8, 0);
    frame[0] = code;
    PutU32(frame.data() + 4, id);
    return frame;
}

std::vector<uint8_t> RoomChat(uint32_t id, const std::string& text) {
    std::vector<uint8_t> frame(28, 0);
    PutU32(frame.data(), id);
    std::memcpy(frame.data() + 4, text.data(), std::min<size_t>(text.size(), 23));
    return frame;
}

std::vector<uint8_t> RoomUserList(const std::vector<uint32_t>& ids) {
    std::vector<uint8_t> frame(132, 0);
    for (size_t i = 0; i < ids.size(); ++i) PutU32(frame.data() + 4 + 4 * i, ids[i]);
    return frame;
}

std::vector<uint8_t> RoomName(uint32_t id, const char* name) {
    std::vector<uint8_t> frame(32, 0);
    frame[0] = 7;
    PutU32(frame.data() + 4, id);
    std::memcpy(frame.data() + 8, name, std::strlen(name));
    return frame;
}

class MeetingRoomTest : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        NetEndpoint bound;
        NetError error;
        listener = net.Listen({kLoopbackAddress, 0}, bound, error);
        std::strcpy(g_settings.masterServer, "127.0.0.1");
        g_settings.masterPort = bound.port;
        std::strcpy(g_settings.onlineName, "Browser");
    }
    void TearDown() override {
        CloseHostList();
        net.Close(listener);
        net.Close(master);
        g_settings.masterServer[0] = 0;
        g_settings.onlineName[0] = 0;
        MemoryNetTest::TearDown();
    }
    // The room opened: its login read, the users list sent.
    std::vector<uint8_t> OpenRoom(const std::vector<uint32_t>& users) {
        EXPECT_TRUE(StartHostList(nowMs, 1));
        SpinUntil([] { return g_hostList.state == HOSTLIST_WAIT_LIST; }, [&] { RunHostList(nowMs); });
        NetEndpoint from;
        NetError error;
        master = net.Accept(listener, from, error);
        RoomFrames login = Received();
        MasterSends(RoomUserList(users));
        Run(10);
        return login.empty() ? std::vector<uint8_t>() : login[0];
    }
    void MasterSends(const std::vector<uint8_t>& frame) { PeerSend(master, test::Framed(frame)); }
    RoomFrames Received() {
        RoomFrames frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(master), frames));
        return frames;
    }
    void Run(uint32_t ms) {
        nowMs += ms;
        RunHostList(nowMs);
    }
    const RoomLine& Line(int32_t fromNewest) const { return g_meetingRoom.lines[static_cast<size_t>(kRoomLines - 1 - fromNewest)]; }

    test::GameFolder gameFolder; // usr.bin goes here
    int32_t listener = platform::kNoSocket;
    int32_t master = platform::kNoSocket;
};

TEST_F(MeetingRoomTest, TheRoomWelcomesAndAsksEachUnknownNameOnce) {
    AddUserName(501, "Known"); // in usr.bin, which the room loads
    ASSERT_TRUE(SaveUserNameCache());
    const std::vector<uint8_t> login = OpenRoom({501, 502, 503});
    ASSERT_EQ(static_cast<size_t>(kMasterLoginSize), login.size());
    EXPECT_EQ(MASTER_MEETING_ROOM | 0x80, login[6]);
    EXPECT_EQ(1, login[65]);
    EXPECT_EQ(HOSTLIST_SHOWN, g_hostList.state);
    EXPECT_TRUE(g_masterLink.open.load()); // the room keeps its link
    EXPECT_STREQ("Welcome!  There are 3 racers in the room", Line(0).text);
    EXPECT_STREQ("Known", g_meetingRoom.users[0].name);
    EXPECT_EQ((RoomFrames{RoomWords(1, 502)}), Received()); // one request a time

    MasterSends(RoomChat(502, "hello"));
    MasterSends(RoomName(502, "Sec\x1b" "ond"));
    Run(10);
    EXPECT_STREQ("Sec?ond", g_meetingRoom.users[1].name);
    EXPECT_STREQ("Sec?ond", Line(0).name); // the earlier line takes the name too
    EXPECT_EQ((RoomFrames{RoomWords(1, 503)}), Received());
    MasterSends(RoomUserList({503})); // no answer for 503, and a user list again: not asked twice
    Run(10);
    EXPECT_TRUE(Received().empty());
    EXPECT_STREQ("Sec?ond", FindUserName(502));
}

TEST_F(MeetingRoomTest, UsersComeSpeakActAndLeave) {
    OpenRoom({7});
    MasterSends(RoomWords(3, 8));
    MasterSends(RoomName(8, "Eight"));
    MasterSends(RoomChat(8, "/ME waves"));
    MasterSends(RoomChat(0, "Server \x07going down"));
    Run(10);
    EXPECT_STREQ("entered the room", Line(2).text);
    EXPECT_EQ(ROOMLINE_ACTION, Line(1).kind);
    EXPECT_STREQ("waves", Line(1).text);
    EXPECT_STREQ("Eight", Line(1).name);
    EXPECT_EQ(ROOMLINE_MASTER, Line(0).kind);
    EXPECT_STREQ("Server ?going down", Line(0).text);

    std::vector<uint8_t> goes(12, 0);
    goes[0] = 6;
    PutU16(goes.data() + 2, 63392);
    goes[4] = 127, goes[7] = 1;
    PutU32(goes.data() + 8, 8);
    MasterSends(goes);
    Run(10);
    EXPECT_STREQ("is making his way to ^La host^8", Line(0).text);
    EXPECT_EQ(1, g_meetingRoom.userCount);

    // The 33rd user takes the place of the oldest, who leaves with a line.
    for (uint32_t id = 100; id < 132; ++id) MasterSends(RoomWords(3, id));
    Run(10);
    EXPECT_EQ(kRoomUsers, g_meetingRoom.userCount);
    EXPECT_EQ(100u, g_meetingRoom.users[0].id);
    EXPECT_EQ(7u, Line(1).id);
    EXPECT_STREQ("left the room", Line(1).text);
    MasterSends(RoomWords(2, 131));
    Run(10);
    EXPECT_EQ(kRoomUsers - 1, g_meetingRoom.userCount);
    MasterSends(RoomWords(9, 1)); // no such event
    Run(10);
    EXPECT_TRUE(g_hostList.stopped);
    EXPECT_EQ("Unexpected reply", g_hostList.message);
}

TEST_F(MeetingRoomTest, LinesGoOutSizedAndNoFasterThanOneASecond) {
    OpenRoom({7});
    Received();
    const std::string long64(64, 'x');
    EXPECT_TRUE(SendLobbyChat("  hi  ", nowMs));
    EXPECT_FALSE(SendLobbyChat("again", nowMs + kRoomLineGapMs)); // dropped
    EXPECT_TRUE(SendLobbyChat(std::string(23, 'y').c_str(), nowMs + kRoomLineGapMs + 1));
    EXPECT_TRUE(SendLobbyChat(long64.c_str(), nowMs + 3 * kRoomLineGapMs));
    const RoomFrames frames = Received();
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(28u, frames[0].size());
    EXPECT_STREQ("hi", reinterpret_cast<const char*>(frames[0].data() + 4));
    EXPECT_EQ(28u, frames[1].size());
    EXPECT_EQ(100u, frames[2].size());
    // A minute without a line: the keep-alive.
    nowMs += 3 * kRoomLineGapMs + kRoomKeepAliveMs;
    Run(0);
    EXPECT_EQ((RoomFrames{{11, 0, 0, 0}}), Received());
}

// The room's interface sounds: a user entering (2), leaving or going to a
// host (0), another user's line (1) but not the user's own; none once the
// setting turns them off.
TEST_F(MeetingRoomTest, SoundsTellOfOthersUnlessTurnedOff) {
    struct Recorder : InterfaceSoundListener {
        std::vector<int32_t> played;
        void Play(int32_t sound) override { played.push_back(sound); }
    } sounds;
    SetInterfaceSoundListener(&sounds);
    const int32_t savedOptions = g_settings.editorOptions;
    OpenRoom({7});
    MasterSends(RoomName(7, "Browser")); // the user of this copy
    const auto visit = [&](uint32_t id) {
        MasterSends(RoomWords(3, id));
        MasterSends(RoomChat(id, "hi"));
        MasterSends(RoomChat(7, "mine"));
        MasterSends(RoomWords(2, id));
        Run(10);
    };
    visit(8);
    EXPECT_EQ((std::vector<int32_t>{SMP_SYS_MESSAGE, SMP_MESSAGE, SMP_BUTTON_CLICK}), sounds.played);
    g_settings.editorOptions |= kEditorNoRoomSounds;
    sounds.played.clear();
    visit(9);
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_STREQ("left the room", Line(0).text);
    g_settings.editorOptions = savedOptions;
    SetInterfaceSoundListener(nullptr);
}

// A page of a host's info: {kind, race length, qualifying minutes, more pages, 24 x {id, car, laps, 2 bytes}}.
std::vector<uint8_t> HostInfoPage(uint8_t kind, bool more, uint32_t firstId, int32_t players) {
    std::vector<uint8_t> page(kHostInfoPageSize, 0);
    page[0] = kind;
    page[1] = 3;
    page[3] = more ? 1 : 0;
    for (int32_t i = 0; i < players; ++i) {
        PutU32(page.data() + 4 + 8 * i, firstId + static_cast<uint32_t>(i));
        page[8 + 8 * i] = 2;
        page[9 + 8 * i] = 1;
    }
    return page;
}

TEST_F(MeetingRoomTest, AHostsInfoComesInPagesHoldsFortyEightPlayersAndAsksTheirNames) {
    AddUserName(1000, "First");
    ASSERT_TRUE(SaveUserNameCache()); // the room loads usr.bin
    OpenRoom({7});
    Received(); // user 7's name request
    EXPECT_TRUE(RequestHostInfo("Far", 0x7F000001, 63392, nowMs));
    EXPECT_FALSE(RequestHostInfo("Near", 0x7F000002, 63392, nowMs + kRoomLineGapMs)); // too soon
    EXPECT_EQ((RoomFrames{{8, 0, 0xA0, 0xF7, 127, 0, 0, 1}}), Received());

    MasterSends(HostInfoPage(9, true, 1000, 24));
    MasterSends(HostInfoPage(0, true, 2000, 24));
    MasterSends(HostInfoPage(0, false, 3000, 24)); // beyond the 48 a host can have: dropped
    Run(10);
    const HostInfoPanel& panel = g_meetingRoom.panel;
    EXPECT_TRUE(panel.complete);
    EXPECT_STREQ("Far", panel.hostName);
    EXPECT_EQ(3, panel.raceLength);
    ASSERT_EQ(kHostInfoPlayers, panel.count);
    EXPECT_STREQ("First", panel.players[0].name);
    EXPECT_EQ(2023u, panel.players[47].id); // the third page's are not kept
    EXPECT_EQ((RoomFrames{RoomWords(1, 1001)}), Received()); // the first player without a name
    MasterSends(RoomName(1001, "Second"));
    Run(10);
    EXPECT_STREQ("Second", panel.players[1].name);

    // A first page again starts the list afresh; "?" on the host shown closes the panel.
    MasterSends(HostInfoPage(9, false, 4000, 2));
    Run(10);
    EXPECT_EQ(2, panel.count);
    EXPECT_FALSE(RequestHostInfo("Far", 0x7F000001, 63392, nowMs + 2 * kRoomLineGapMs));
    EXPECT_EQ(0, panel.hostName[0]);
}

TEST_F(MeetingRoomTest, TheNameFileKeepsOrderAndRefusesALyingOne) {
    ClearUserNameCache();
    AddUserName(900, "Nine");
    AddUserName(0x80000000u, "Lowest"); // ids are compared as signed
    AddUserName(5, "Five");
    ASSERT_TRUE(SaveUserNameCache());
    LoadUserNameCache();
    EXPECT_EQ(3, UserNameCount());
    EXPECT_STREQ("Lowest", FindUserName(0x80000000u));
    EXPECT_STREQ("Nine", FindUserName(900));
    EXPECT_EQ(nullptr, FindUserName(6));

    std::FILE* file = std::fopen((gameFolder / "data/misc/usr.bin").c_str(), "r+b");
    ASSERT_NE(nullptr, file);
    std::fseek(file, 8, SEEK_SET);
    const uint8_t lie[4] = {0xFF, 0xFF, 0, 0}; // 65535 records in a file of three
    std::fwrite(lie, 1, 4, file);
    std::fclose(file);
    LoadUserNameCache();
    EXPECT_EQ(0, UserNameCount());
    EXPECT_EQ(1, CountLines("File is corrupted :"));
}

} // namespace
} // namespace qv
