// A multiplayer session on the in-memory network with an injected clock:
// tests drive one engine (host or guest) against peers they script
// through the same transport. No sockets, no sleeps.
#pragma once

#include "platform/net_memory.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// A joiner's request of `size` bytes: version 0.5Z18, protocol 29, `type`,
// the game code, `answer`, and in a 52-byte one the user name.
std::vector<uint8_t> RequestBytes(uint8_t type, size_t size, const char* name = "guest", uint32_t answer = 0);
// [n][payload]: one frame on a link.
std::vector<uint8_t> Framed(const std::vector<uint8_t>& payload);

class MemoryNetTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Live message lines that contain `text`.
    static int32_t CountLines(const std::string& text);
    // A peer's TCP connect to the host's port, from `address`.
    int32_t ConnectPeer(uint32_t address = platform::kLoopbackAddress);
    // A peer connected to the host and made established link of `connId`
    // at once, as the join handshake would leave it; returns the peer's socket.
    int32_t EstablishPeer(uint8_t connId);
    // Sends raw bytes from a peer socket; all of them must go.
    void PeerSend(int32_t socket, const std::vector<uint8_t>& bytes);
    // Everything waiting for a peer socket.
    std::vector<uint8_t> PeerReceive(int32_t socket);
    // Splits bytes into frames' payloads; false when a frame is cut short.
    static bool SplitFrames(const std::vector<uint8_t>& bytes, std::vector<std::vector<uint8_t>>& frames);
    // Runs `step` and yields until `done` holds, for at most 30 s of real time:
    // a worker thread (a connect slot, the master registration) has to be
    // scheduled, which a busy machine does late.
    template <typename Done, typename Step> static void SpinUntil(Done done, Step step) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            step();
            std::this_thread::yield();
        }
    }

    platform::MemoryNetTransport net;
    TempFolder folder; // holds the log
    std::string logPath;
    uint32_t nowMs = 100000;
};

} // namespace qv::test
