// The host list against a scripted master and scripted hosts on the
// in-memory network, with the time given by the test.
#include "core/settings.h"
#include "net/host_list.h"
#include "net/master_link.h"
#include "net/net_session.h"
#include "net/wire_bytes.h"
#include "tests/support/net_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace {

using platform::kLoopbackAddress;
using platform::NetEndpoint;
using platform::NetError;
using ListFrames = std::vector<std::vector<uint8_t>>;

// Connects run on real threads while the list's time is scripted, so the tests look at the slots
// to learn when no connect is under way.
bool AnyConnectRunning() {
    for (int32_t c = 0; c < kConnectSlots; ++c)
        if (ReadConnectSlot(c).run == CONNECT_RUNNING) return true;
    return false;
}

// Answers replies to both requests, Silent takes the link but sends nothing back, and Rejects
// meets either request with a refusal text.
enum class HostAnswer { Answers, Silent, Rejects };

// A host on the memory network that answers the name and ping requests.
struct ScriptedHost {
    // The fields from here to allowedCars are what the host tells the list. The two sockets are
    // the test's ends: the listener from the start, the link once the list has connected.
    HostAnswer answer = HostAnswer::Answers;
    std::string name;
    uint16_t port = 0;
    uint8_t connections = 0;
    uint16_t raceFlags = 0;
    // One bit for each car, bit 0 being car 0. The default sets the lowest 20 bits.
    uint32_t allowedCars = 0xFFFFF;
    int32_t listener = platform::kNoSocket;
    int32_t link = platform::kNoSocket;
};

// One page of the master's list: `count` hosts from here on, then entries.
std::vector<uint8_t> ListPage(int32_t count, const std::vector<NetEndpoint>& hosts, const std::vector<uint8_t>& flags = {}) {
    std::vector<uint8_t> page(kHostListPageSize, 0);
    // The count is given apart from the entries, so a test can claim more hosts than the page
    // carries.
    PutU16(page.data(), static_cast<uint16_t>(count));
    page[2] = 3; // users in the room
    for (size_t i = 0; i < hosts.size() && i < 16; ++i) {
        page[4 + i] = i < flags.size() ? flags[i] : 0;
        const uint32_t a = hosts[i].address;
        // The address is written highest byte first by shifting, whatever the machine's byte
        // order: 0x7F000001 becomes 127, 0, 0, 1.
        const uint8_t dotted[4] = {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16),
                                   static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
        std::memcpy(page.data() + 20 + 4 * i, dotted, 4);
        PutU16(page.data() + 84 + 2 * i, hosts[i].port);
    }
    return page;
}

// Everything but the connects runs on the test's own thread: RunHostList advances the list to
// nowMs, and the helpers act as the master and the hosts between those calls.
class HostListTest : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        NetEndpoint bound;
        NetError error;
        // Port 0 lets the network choose a port, which comes back in bound. The master must
        // therefore be listening before the settings are filled and the list is started.
        masterListener = net.Listen({kLoopbackAddress, 0}, bound, error);
        std::strcpy(g_settings.masterServer, "127.0.0.1");
        g_settings.masterPort = bound.port;
        std::strcpy(g_settings.onlineName, "Browser");
        g_settings.mpFilter = 0;
        g_settings.carsY = 0;
        g_settings.carsN = 0;
        ASSERT_TRUE(StartHostList(nowMs));
    }
    void TearDown() override {
        // The list lets go of its links first, then the far ends are closed.
        CloseHostList();
        for (ScriptedHost& host : hosts) {
            net.Close(host.listener);
            net.Close(host.link);
        }
        net.Close(masterListener);
        net.Close(master);
        g_settings.masterServer[0] = 0;
        g_settings.onlineName[0] = 0;
        g_settings.mpFilter = 0;
        MemoryNetTest::TearDown();
    }

    ScriptedHost& AddHost(HostAnswer answer, const std::string& name, uint8_t connections = 1) {
        // The returned reference points into the vector, so it holds only until the next AddHost,
        // which may move the hosts.
        ScriptedHost& host = hosts.emplace_back();
        host.answer = answer;
        host.name = name;
        host.connections = connections;
        NetEndpoint bound;
        NetError error;
        host.listener = net.Listen({kLoopbackAddress, 0}, bound, error);
        host.port = bound.port;
        return host;
    }
    std::vector<NetEndpoint> Endpoints(size_t from, size_t count) const {
        std::vector<NetEndpoint> endpoints;
        // The range is cut at the last host, so asking for more than there are gives a shorter
        // page.
        for (size_t i = from; i < from + count && i < hosts.size(); ++i) endpoints.push_back({kLoopbackAddress, hosts[i].port});
        return endpoints;
    }

    // The list's frames until its master link is open and its first login read.
    ListFrames OpenMaster() {
        NetEndpoint from;
        NetError error;
        // The connect ends on another thread after an unknown number of frames, so the list is run
        // until it waits. nowMs stands still meanwhile, which keeps the list's time limits from
        // advancing.
        SpinUntil([&] { return g_hostList.state == HOSTLIST_WAIT_LIST; }, [&] { RunHostList(nowMs); });
        master = net.Accept(masterListener, from, error);
        EXPECT_NE(platform::kNoSocket, master);
        return MasterReceived();
    }
    ListFrames MasterReceived() {
        ListFrames frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(master), frames));
        return frames;
    }
    void MasterSends(const std::vector<uint8_t>& frame) { PeerSend(master, test::Framed(frame)); }

    // A host's answer; the list may have closed the link already.
    void HostSends(int32_t link, const std::vector<uint8_t>& frame) {
        NetError error;
        const std::vector<uint8_t> bytes = test::Framed(frame);
        net.Send(link, bytes.data(), bytes.size(), error);
    }
    // The hosts' side of the checks.
    void ServeHosts() {
        for (ScriptedHost& host : hosts) {
            NetEndpoint from;
            NetError error;
            // The list contacts hosts when it has slots for them, so a host that has no link yet
            // simply tries again in the next frame.
            if (host.link == platform::kNoSocket) host.link = net.Accept(host.listener, from, error);
            if (host.link == platform::kNoSocket) continue;
            ListFrames requests;
            SplitFrames(PeerReceive(host.link), requests);
            for (const auto& request : requests) {
                // Requests are 12 bytes long with their kind at byte 5: 1 asks for the name, 2 is
                // the ping. A silent host has read the request by now, so it does not pile up.
                if (request.size() != 12 || host.answer == HostAnswer::Silent) continue;
                if (host.answer == HostAnswer::Rejects) {
                    // The refusal is 32 bytes of text. Its length sets it apart from the name
                    // reply of 36 and the ping reply of 12.
                    std::vector<uint8_t> refusal(32, 0);
                    std::memcpy(refusal.data(), host.name.data(), host.name.size());
                    HostSends(host.link, refusal);
                } else if (request[5] == 1) {
                    // Name reply: connections at byte 0, race flags at 2 and the name from 4 on,
                    // which leaves 32 bytes for the name.
                    std::vector<uint8_t> reply(36, 0);
                    reply[0] = host.connections;
                    reply[1] = 16;
                    PutU16(reply.data() + 2, host.raceFlags);
                    std::memcpy(reply.data() + 4, host.name.data(), host.name.size());
                    HostSends(host.link, reply);
                } else if (request[5] == 2) {
                    // The list turns these bytes into text: 'Z' and 18 show as "Z18", and the
                    // track code with its R as the reversed track. The 2 at byte 6 is the number
                    // of free admin slots, and the car bits start at byte 8.
                    std::vector<uint8_t> reply = {'P', 'I', '1', 'R', 'Z', 18, 2, 0, 0, 0, 0, 0};
                    PutU32(reply.data() + 8, host.allowedCars);
                    HostSends(host.link, reply);
                }
            }
        }
    }
    // Frames of `ms` each until the list is shown (at most `limit` frames).
    void RunUntilShown(uint32_t ms = 20, int32_t limit = 100000) {
        // The loop also ends when the list stops or the frame limit is reached, so callers check
        // the state they need afterwards.
        for (int32_t n = 0; n < limit && g_hostList.state != HOSTLIST_SHOWN && !g_hostList.stopped; ++n) {
            // The order within a frame matters: the time moves, the list sends its requests, the
            // hosts answer, and the answers are read in the next frame.
            nowMs += ms;
            RunHostList(nowMs);
            ServeHosts();
            // The connect threads end at once on this network: the test's time waits for them.
            SpinUntil([] { return !AnyConnectRunning(); }, [] {});
        }
    }
    std::string LogText() const {
        std::ifstream file(logPath);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    int32_t masterListener = platform::kNoSocket;
    int32_t master = platform::kNoSocket;
    std::vector<ScriptedHost> hosts;
};

TEST_F(HostListTest, PagesOfTheMasterAreCheckedHostByHost) {
    for (int32_t i = 0; i < 17; ++i) AddHost(HostAnswer::Answers, "Host" + std::to_string(i), static_cast<uint8_t>(i % 3));
    AddHost(HostAnswer::Silent, "Quiet");
    AddHost(HostAnswer::Rejects, "BarOld");
    AddHost(HostAnswer::Rejects, "BarOld");
    const ListFrames login = OpenMaster();
    ASSERT_EQ(1u, login.size());
    ASSERT_EQ(static_cast<size_t>(kMasterLoginSize), login[0].size());
    EXPECT_EQ(MASTER_HOST_LIST | 0x80, login[0][6]);
    EXPECT_STREQ("Browser", reinterpret_cast<const char*>(login[0].data() + 40));

    // 20 listed hosts and one at 0.0.0.0: pages of 16 and 5, the second asked on the same link.
    std::vector<NetEndpoint> second = Endpoints(16, 4);
    second.push_back({0, 63392});
    // The page claims 21 hosts and carries 16, so 5 are still due and the list asks again instead
    // of finishing.
    MasterSends(ListPage(21, Endpoints(0, 16)));
    RunHostList(nowMs);
    EXPECT_EQ(HOSTLIST_WAIT_PAGE, g_hostList.state);
    const ListFrames again = MasterReceived();
    ASSERT_EQ(1u, again.size());
    EXPECT_EQ(MASTER_HOST_LIST | 0x80, again[0][6]);
    // The count on a later page covers only what is left from there on: 21 - 16 = 5.
    MasterSends(ListPage(5, second));
    RunHostList(nowMs);
    EXPECT_EQ(HOSTLIST_LIST_DONE, g_hostList.state);
    EXPECT_EQ(3, g_hostList.roomUsers);

    RunUntilShown();
    ASSERT_EQ(HOSTLIST_SHOWN, g_hostList.state);
    EXPECT_FALSE(g_masterLink.open.load()); // the exchange ended with the list
    EXPECT_EQ(17, g_hostList.canJoin);
    EXPECT_EQ(2, g_hostList.noReply); // the silent host after 4 s, and 0.0.0.0 never contacted
    EXPECT_EQ(2, g_hostList.wrongVersion);
    // The 17 joinable hosts take a row each and the two rejecting ones share one. Hosts without a
    // reply get no row.
    ASSERT_EQ(18u, g_hostList.shown.size()); // one row for both rejecting hosts
    EXPECT_STREQ("BarOld", g_hostList.shown[0].name);
    // In the shared row the port field holds how many hosts stand behind it.
    EXPECT_EQ(2, g_hostList.shown[0].port);
    const HostListEntry& first = g_hostList.shown[1];
    EXPECT_STREQ("Z18", first.versionText);
    EXPECT_STREQ("^LPinecrest Classic REV", first.trackText);
    EXPECT_EQ(2, first.freeAdminSlots);
    EXPECT_EQ("Hosts : Can join 17 - [No reply 2] - [Wrong version 2] - CLICK name to join", HostListStatusText());
    EXPECT_NE(std::string::npos,
              LogText().find("host list : checked 21 hosts in "));
    EXPECT_NE(std::string::npos, LogText().find("can join 17, no reply 2, wrong version 2"));
}

TEST_F(HostListTest, AMasterWithNoHostsGoesStraightToTheFinishedList) {
    OpenMaster();
    MasterSends(ListPage(0, {}));
    RunUntilShown();
    EXPECT_EQ(HOSTLIST_SHOWN, g_hostList.state);
    // With nothing to join, the line ends without the hint to click a name.
    EXPECT_EQ("Hosts : Can join 0 - [No reply 0] - [Wrong version 0] ", HostListStatusText());
    EXPECT_NE(std::string::npos, LogText().find("can join 0, no reply 0, wrong version 0"));
}

TEST_F(HostListTest, AMasterClaimingEndlessHostsIsCutAt1024) {
    OpenMaster();
    int32_t pages = 0;
    // The limit of 100 only keeps a failing test finite. At 16 hosts a page, 1024 hosts are
    // reached after 1024 / 16 = 64 pages.
    for (; pages < 100 && g_hostList.state != HOSTLIST_LIST_DONE; ++pages) {
        // Only three of the 16 places are filled. The other 13 stay zero and still count towards
        // the 1024.
        MasterSends(ListPage(65535, {{0xFFFFFFFFu, 1}, {0xE0000001u, 80}, {kLoopbackAddress, 0}}));
        RunHostList(nowMs);
        // Reads away the request for the next page, so requests do not pile up on the link.
        MasterReceived();
    }
    EXPECT_EQ(64, pages);
    EXPECT_EQ(1024u, g_hostList.received.size());
    EXPECT_NE(std::string::npos, LogText().find("the master lists 65535 hosts, the first 1024 are checked"));
    RunUntilShown();
    EXPECT_EQ(1024, g_hostList.noReply); // broadcast, multicast, port 0 and empty entries: never contacted
    EXPECT_EQ(0, net.Pending(masterListener));
}

TEST_F(HostListTest, FramesTheListDoesNotExpect) {
    struct Case {
        std::vector<uint8_t> frame;
        const char* message;
        bool stops;
    };
    std::vector<uint8_t> refusal(32, 0);
    // The 11 bytes include an escape character, which must not reach the screen: it is shown as
    // '?' while the rest of the text stays.
    std::memcpy(refusal.data(), "Go\x1b[2J away", 11);
    // A frame of unknown size leaves a message and the list goes on; a meeting packet or a refusal
    // from the master stops it.
    const Case cases[] = {
        {std::vector<uint8_t>(50, 1), "Unexpected size packet", false},
        {{3, 0, 0, 0, 9, 0, 0, 0}, "Unexpected meeting packet", true}, // the room's, outside the room
        {refusal, "Go?[2J away", true},
    };
    OpenMaster();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A stopping case would leave its mark on the next one, so the message and both flags are
        // set back each time.
        g_hostList.message.clear();
        g_hostList.active = true;
        g_hostList.stopped = false;
        HandleHostListPacket(static_cast<int32_t>(c.frame.size()), c.frame.data());
        EXPECT_EQ(c.message, g_hostList.message);
        EXPECT_EQ(c.stops, g_hostList.stopped);
    }
}

TEST_F(HostListTest, AMasterThatNeverAnswersIsNoReplyAfter20Seconds) {
    OpenMaster();
    // The wait began at the present nowMs, since OpenMaster does not move it. A wait of exactly
    // kMasterListWaitMs is still allowed; one millisecond more ends it.
    nowMs += kMasterListWaitMs;
    RunHostList(nowMs);
    EXPECT_FALSE(g_hostList.stopped);
    nowMs += 1;
    RunHostList(nowMs);
    EXPECT_TRUE(g_hostList.stopped);
    EXPECT_EQ("No reply from master server", g_hostList.message);

    // No master set: the list ends at once.
    CloseHostList();
    g_settings.masterServer[0] = 0;
    ASSERT_TRUE(StartHostList(nowMs));
    SpinUntil([] { return g_hostList.stopped; }, [&] { RunHostList(nowMs); });
    EXPECT_EQ("Could not resolve address of master server", g_hostList.message);
}

TEST_F(HostListTest, HostsThatAnswerOutOfTurnOrBeyondTheLimitsFail) {
    AddHost(HostAnswer::Answers, "Early");
    OpenMaster();
    MasterSends(ListPage(1, Endpoints(0, 1)));
    // The first run takes in the page and completes the list, the second goes on to checking the
    // host.
    RunHostList(nowMs);
    RunHostList(nowMs);
    // ServeHosts is not called here, so the host's side stays quiet and the replies below are the
    // first ones for this entry.
    SpinUntil([] { return g_hostList.slots[0].state == 2; }, [&] { RunHostList(nowMs); });
    struct Case {
        std::vector<uint8_t> reply;
        const char* line;
    };
    std::vector<uint8_t> tooMany(36, 0);
    // 49 connections are more than a name reply may state.
    tooMany[0] = 49;
    tooMany[1] = 16;
    const Case cases[] = {
        {{'P', 'I', '1', 0, 'Z', 18, 0, 0, 0, 0, 0, 0}, "Unexpected PingReply"}, // a ping before the name
        {tooMany, "Corrupted NameReply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The case before left the entry failed, so it is put back to where a name reply is
        // awaited.
        g_hostList.received[0].checkState = HOSTCHECK_NAME_ASKED;
        HandleHostCheckReply(0, static_cast<int32_t>(c.reply.size()), c.reply.data());
        EXPECT_EQ(HOSTCHECK_FAILED, g_hostList.received[0].checkState);
        EXPECT_EQ(1, CountLines(c.line));
    }
    // A failed check is final: the host would answer now, yet it is counted among those with no
    // reply.
    RunUntilShown();
    EXPECT_EQ(1, g_hostList.noReply);
    EXPECT_EQ(0, g_hostList.canJoin);
}

// The shown list from stored hosts: filters, required and excluded cars, sort columns.
TEST(HostList, FiltersAndSortColumnsChooseTheShownRows) {
    auto host = [](const char* name, uint16_t ping, uint8_t connections, uint8_t flags, uint16_t raceFlags,
                   uint32_t cars) {
        // Entries are built as if their check had just ended, so filtering and sorting can be
        // tried without a network.
        HostListEntry e;
        std::strcpy(e.name, name);
        e.ping = ping;
        e.connections = connections;
        e.masterFlags = flags;
        e.raceFlags = raceFlags;
        e.allowedCars = cars;
        e.checkState = HOSTCHECK_DONE;
        return e;
    };
    g_hostList = {};
    g_hostList.stored = {host("^1b", 90, 0, 0, 0, 0x3), host("a", 30, 5, kListedHostPrivate, 0x80, 0x1),
                         host("C", 60, 2, 0, 0x200, 0x2)};
    // The rejected entry passes through each filter below and stays the first row, whatever the
    // sort column.
    HostListEntry rejected;
    std::strcpy(rejected.name, "old");
    rejected.checkState = HOSTCHECK_REJECTED;
    g_hostList.stored.push_back(rejected);
    struct Case {
        int32_t filter;
        int32_t carsYes;
        int32_t carsNo;
        int32_t sort;
        const char* order;
    };
    // A filter bit hides the hosts it names: PRIVATE hides "a", PUBLIC leaves only "a", EMPTY
    // hides "^1b" with its 0 connections and CRUISE hides "C" with flag 0x200. Ping sorts upwards
    // (30, 60, 90), connections downwards (5, 2, 0). For the cars, requiring 0x2 drops "a", which
    // has only car 0, and excluding 0x1 then drops "^1b", which has both.
    const Case cases[] = {
        {0, 0, 0, HOSTSORT_PING, "old a C ^1b"},
        {0, 0, 0, HOSTSORT_NAME, "old a ^1b C"}, // colour codes and case ignored
        {0, 0, 0, HOSTSORT_CONNECTIONS, "old a C ^1b"},
        {HOSTFILTER_PRIVATE, 0, 0, HOSTSORT_PING, "old C ^1b"},
        {HOSTFILTER_PUBLIC, 0, 0, HOSTSORT_PING, "old a"},
        {HOSTFILTER_EMPTY | HOSTFILTER_CRUISE, 0, 0, HOSTSORT_PING, "old a"},
        {HOSTFILTER_CAN_RESET, 0, 0, HOSTSORT_PING, "old C ^1b"},
        {0, 0x2, 0, HOSTSORT_PING, "old C ^1b"}, // car 1 required
        {0, 0x2, 0x1, HOSTSORT_PING, "old C"},   // and car 0 excluded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        g_settings.mpFilter = c.filter;
        g_settings.carsY = c.carsYes;
        g_settings.carsN = c.carsNo;
        g_hostList.sortColumn = c.sort;
        RefilterHostList();
        std::string order;
        for (const HostListEntry& e : g_hostList.shown) order += (order.empty() ? "" : " ") + std::string(e.name);
        EXPECT_EQ(c.order, order);
        // The rejected row is shown but cannot be joined, hence one less.
        EXPECT_EQ(static_cast<int32_t>(g_hostList.shown.size()) - 1, g_hostList.canJoin);
    }
    // 0x284 is 0x200 + 0x80 + 0x4, and each of the three bits gives one letter, the lowest bit
    // first.
    EXPECT_EQ("QRC", FormatRuleLetters(0x284));
    // This test has no fixture to clean up after it, so it clears the global settings and the list
    // itself.
    g_settings.mpFilter = g_settings.carsY = g_settings.carsN = 0;
    g_hostList = {};
}

} // namespace
} // namespace qv
