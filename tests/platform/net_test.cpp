// The system's sockets, on 127.0.0.1 only and with ports the system picks.
#include "platform/net.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace qv::platform {
namespace {

// Sockets given to Keep are closed after the test, also when an assertion ends it early.
class PosixNet : public testing::Test {
protected:
    void TearDown() override {
        for (const int32_t socket : opened) Net().Close(socket);
    }
    // A failed open passes through unchanged and is not stored, so the call can wrap an open
    // directly and the caller still tests the result.
    int32_t Keep(int32_t socket) {
        if (socket != kNoSocket) opened.push_back(socket);
        return socket;
    }
    // Polls one socket until a bit of `want` is set (the kernel delivers at
    // once on the loopback; the bound only ends a broken run).
    uint8_t WaitReady(int32_t socket, uint8_t want) {
        // The result may hold other bits than the wanted one, and lacks it when the tries run out,
        // so callers mask it.
        NetPollEntry entry{socket, want, 0};
        for (int i = 0; i < 100000 && !(entry.ready & want); ++i) {
            NetError error;
            Net().Poll({&entry, 1}, error);
        }
        return entry.ready;
    }
    // A connected pair: the client's end and the accepted end.
    void MakePair(int32_t& client, int32_t& server) {
        NetError error;
        NetEndpoint bound;
        // Port 0 lets the system choose; bound receives the real port, which the client then
        // connects to.
        const int32_t listener = Keep(Net().Listen({kLoopbackAddress, 0}, bound, error));
        ASSERT_NE(listener, kNoSocket);
        client = Keep(Net().Connect(bound, error));
        ASSERT_NE(client, kNoSocket);
        int32_t finished = 0;
        // FinishConnect gives 0 while the connection is pending, 1 once it stands and -1 when it
        // failed.
        for (int i = 0; i < 50 && finished == 0; ++i) finished = Net().FinishConnect(client, 100, error);
        ASSERT_EQ(finished, 1);
        // A listener becomes readable when a connection waits to be accepted; accepting earlier
        // could find none.
        ASSERT_TRUE(WaitReady(listener, NETREADY_READ) & NETREADY_READ);
        NetEndpoint peer;
        server = Keep(Net().Accept(listener, peer, error));
        ASSERT_NE(server, kNoSocket);
        EXPECT_EQ(peer.address, kLoopbackAddress);
    }

    std::vector<int32_t> opened;
};

TEST_F(PosixNet, DottedAddressesParseStrictly) {
    uint32_t address = 0;
    EXPECT_TRUE(ParseDottedAddress("127.0.0.1", address));
    EXPECT_EQ(address, kLoopbackAddress);
    EXPECT_TRUE(ParseDottedAddress("192.168.1.255", address));
    // The first number is the highest byte: 192, 168, 1, 255 are C0, A8, 01, FF.
    EXPECT_EQ(address, 0xC0A801FFu);
    // Refused are too few or too many numbers, one above 255, an empty one, letters, a trailing
    // space and a number of four digits.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 ", "0001.2.3.4"})
        EXPECT_FALSE(ParseDottedAddress(bad, address)) << bad;
    char text[16];
    FormatDottedAddress(0xC0A801FF, text);
    EXPECT_STREQ(text, "192.168.1.255");
}

TEST_F(PosixNet, ReadinessFollowsDataAndTheEndOfTheLink) {
    int32_t client, server;
    MakePair(client, server);
    NetError error;
    uint8_t buffer[64];
    // An open link without data gives -1 and would-block; 0 is kept for the end of the link, as
    // seen below.
    EXPECT_EQ(Net().Receive(server, buffer, sizeof buffer, error), -1);
    EXPECT_EQ(error, NETERR_WOULDBLOCK);
    NetPollEntry entry{server, NETREADY_READ, 0};
    Net().Poll({&entry, 1}, error);
    EXPECT_EQ(entry.ready & NETREADY_READ, 0);

    const uint8_t bytes[] = {3, 1, 2, 3};
    EXPECT_EQ(Net().Send(client, bytes, sizeof bytes, error), 4);
    EXPECT_TRUE(WaitReady(server, NETREADY_READ) & NETREADY_READ);
    EXPECT_EQ(Net().Receive(server, buffer, sizeof buffer, error), 4);

    Net().Close(client);
    // The system may hand the same number out again, so a socket closed here must not be closed a
    // second time in TearDown.
    opened.erase(std::find(opened.begin(), opened.end(), client));
    // The end of the link counts as readable too, and the read then returns 0 bytes.
    EXPECT_TRUE(WaitReady(server, NETREADY_READ) & NETREADY_READ);
    EXPECT_EQ(Net().Receive(server, buffer, sizeof buffer, error), 0);
    // Sending to a closed peer fails, without a signal that would end the program.
    int32_t sent = 0;
    // The first send may still succeed, because the kernel accepts the bytes before the peer's
    // reset comes back. The loop repeats until the failure shows.
    for (int i = 0; i < 100 && sent >= 0; ++i) sent = Net().Send(server, bytes, sizeof bytes, error);
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(error, NETERR_CONNRESET);
}

TEST_F(PosixNet, AFullSocketWouldBlock) {
    int32_t client, server;
    MakePair(client, server);
    std::vector<uint8_t> block(65536, 7);
    NetError error = NETERR_NONE;
    int64_t total = 0;
    // The server never reads, so the buffers on both ends fill up. A send may take only part of
    // the block, hence the sum. The bound of 10000 blocks, about 655 MB, only ends a run that
    // never blocks.
    for (int i = 0; i < 10000; ++i) {
        const int32_t sent = Net().Send(client, block.data(), block.size(), error);
        if (sent < 0) break;
        total += sent;
    }
    EXPECT_EQ(error, NETERR_WOULDBLOCK);
    EXPECT_GT(total, 0);
    NetPollEntry entry{client, NETREADY_WRITE, 0};
    Net().Poll({&entry, 1}, error);
    EXPECT_EQ(entry.ready & NETREADY_WRITE, 0);
}

TEST_F(PosixNet, AConnectToAClosedPortIsRefused) {
    NetError error;
    NetEndpoint bound;
    // Not given to Keep, since it is closed at once and must not be closed again later.
    const int32_t listener = Net().Listen({kLoopbackAddress, 0}, bound, error);
    Net().Close(listener); // the port is free again, nobody listens
    const int32_t client = Keep(Net().Connect(bound, error));
    ASSERT_NE(client, kNoSocket);
    int32_t finished = 0;
    // Connect still returns a socket here; the refusal only arrives when the connection is
    // finished.
    for (int i = 0; i < 50 && finished == 0; ++i) finished = Net().FinishConnect(client, 100, error);
    EXPECT_EQ(finished, -1);
    EXPECT_EQ(error, NETERR_CONNREFUSED);
}

TEST_F(PosixNet, DatagramsCarryTheirSourceAndTooLongOnesAreDropped) {
    NetError error;
    NetEndpoint a, b;
    const int32_t first = Keep(Net().OpenUdp({kLoopbackAddress, 0}, a, error));
    const int32_t second = Keep(Net().OpenUdp({kLoopbackAddress, 0}, b, error));
    ASSERT_NE(first, kNoSocket);
    ASSERT_NE(second, kNoSocket);
    EXPECT_TRUE(Net().SetSendBufferSize(first, 0x3000));
    // 300 bytes are more than the 256 of the receiving buffer, and the probe is queued behind
    // them.
    std::vector<uint8_t> big(300, 1);
    EXPECT_EQ(Net().SendTo(first, b, big.data(), big.size(), error), 300);
    const uint8_t probe[] = {'Q', 'V', 'R', 0};
    EXPECT_EQ(Net().SendTo(first, b, probe, 4, error), 4);
    ASSERT_TRUE(WaitReady(second, NETREADY_READ) & NETREADY_READ);
    uint8_t buffer[256];
    NetEndpoint from;
    EXPECT_EQ(Net().ReceiveFrom(second, from, buffer, sizeof buffer, error), -1);
    EXPECT_EQ(error, NETERR_MSGSIZE);
    // The long datagram was taken off the queue whole by the failed read, so the next one gives
    // the probe and not the remaining 44 bytes.
    EXPECT_EQ(Net().ReceiveFrom(second, from, buffer, sizeof buffer, error), 4);
    EXPECT_EQ(from, a);
    EXPECT_EQ(Net().ReceiveFrom(second, from, buffer, sizeof buffer, error), -1);
    EXPECT_EQ(error, NETERR_WOULDBLOCK);
}

TEST_F(PosixNet, ATakenPortCannotBeBoundTwice) {
    NetError error;
    NetEndpoint bound, again;
    // The socket stays open until TearDown, which keeps the port taken while the second bind asks
    // for the same endpoint.
    Keep(Net().OpenUdp({kLoopbackAddress, 0}, bound, error));
    EXPECT_EQ(Net().OpenUdp(bound, again, error), kNoSocket);
    EXPECT_EQ(error, NETERR_ADDRINUSE);
}

} // namespace
} // namespace qv::platform
