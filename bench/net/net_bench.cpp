// quivra-net-bench: the host's receive path under guests' traffic, on the
// system's sockets at 127.0.0.1.
//
//   quivra-net-bench /guests=<n> /frames=<n> /load=lobby|flood
//
// The host runs in this thread as the program runs it in the lobby (one
// poll, its own block, the store frames processed, once per pass). Each
// guest is a thread with its own TCP connection that sends a store block
// every 10 ms frame (empty in the lobby; 49 four-byte packets in a flood)
// and reads everything the host sends it (the host's blocks and the other
// guests' blocks forwarded). Sync checks are suspended. One line a run:
//
//   net-bench: guests=<n> load=<l> frames=<n> admitted_s=<f> store_packets_per_s=<f>
//     blocks_in_per_s=<f> blocks_forwarded_per_s=<f> host_cpu_s=<f>
//     cpu_pct_per_guest=<f> max_frame_lag=<n>
//
// store_packets_per_s and blocks_in_per_s count what the guests got through
// to the host's socket; a link the host closes (its store ring overflowed, a
// refused frame) stops its guest, and the error stream names the failed
// links. host_cpu_s is the host thread's CPU time over the frames;
// max_frame_lag the largest distance, in frames, between the host's frame
// and a guest's last block it took. The host's memory allocations during the frames are
// counted and shown on the error stream (only emergency-store nodes may
// allocate).
#include "app/subsystem_wiring.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/net_framing.h"
#include "net/net_session.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/sync_check.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "platform/net.h"
#include "race/race_control.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <thread>
#include <vector>

// The replaced allocation functions below pair malloc with free; the
// compiler's check cannot see that once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The replaced allocation functions below pair malloc with free; the
// compiler's check cannot see that once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations of the host thread while it is counted.
thread_local bool t_countAllocations = false;
std::atomic<int64_t> g_hostAllocations{0};

} // namespace

void* operator new(std::size_t size) {
    if (t_countAllocations) g_hostAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    std::abort();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kFrameMs = 10;
constexpr int32_t kFloodPackets = 49; // four-byte store packets a frame per guest
constexpr int32_t kMaxGuests = 47;

struct Options {
    int32_t guests = 8;
    int32_t frames = 1000;
    bool flood = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* key) -> const char* {
            const size_t n = std::strlen(key);
            return arg.compare(0, n, key) == 0 ? arg.c_str() + n : nullptr;
        };
        if (const char* v = value("/guests=")) {
            options.guests = std::atoi(v);
        } else if (const char* v = value("/frames=")) {
            options.frames = std::atoi(v);
        } else if (const char* v = value("/load=")) {
            if (std::strcmp(v, "flood") != 0 && std::strcmp(v, "lobby") != 0) return false;
            options.flood = std::strcmp(v, "flood") == 0;
        } else {
            return false;
        }
    }
    return options.guests >= 1 && options.guests <= kMaxGuests && options.frames >= 1;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Shared {
    Clock::time_point start;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocksSent{0};
    std::atomic<int64_t> packetsSent{0};
    std::atomic<int64_t> forwardsReceived{0};
};

// A guest: connects, then sends a block every frame and reads what comes.
class Guest {
public:
    Guest(Shared& shared, uint16_t port, bool flood) : shared_(shared), port_(port), flood_(flood) {}

    bool Connect() {
        platform::NetError error = platform::NETERR_NONE;
        socket_ = platform::Net().Connect({platform::kLoopbackAddress, port_}, error);
        return socket_ != platform::kNoSocket && platform::Net().FinishConnect(socket_, 2000, error) == 1;
    }

    void Run() {
        std::vector<uint8_t> block(1 + 5 + (flood_ ? kFloodPackets * 5 : 0), 0);
        block[0] = static_cast<uint8_t>(block.size() - 1);
        block[1] = NETCH_STORE;
        for (int32_t i = 0; flood_ && i < kFloodPackets; ++i) {
            uint8_t* packet = block.data() + 6 + i * 5;
            packet[0] = 4;
            packet[1] = MPS_LAG_REPORT;
        }
        uint32_t nextFrame = 1;
        while (!shared_.stop.load(std::memory_order_relaxed)) {
            Drain();
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shared_.start);
            const auto frame = static_cast<uint32_t>(elapsed.count() / kFrameMs);
            if (frame < nextFrame) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            PutU16(block.data() + 2, static_cast<uint16_t>(frame));
            if (!SendAll(block)) return;
            shared_.blocksSent.fetch_add(1, std::memory_order_relaxed);
            shared_.packetsSent.fetch_add(flood_ ? kFloodPackets : 0, std::memory_order_relaxed);
            nextFrame = frame + 1;
        }
    }

    void Close() { platform::Net().Close(socket_); }

private:
    bool SendAll(const std::vector<uint8_t>& bytes) {
        size_t sent = 0;
        while (sent < bytes.size() && !shared_.stop.load(std::memory_order_relaxed)) {
            platform::NetError error = platform::NETERR_NONE;
            const int32_t n = platform::Net().Send(socket_, bytes.data() + sent, bytes.size() - sent, error);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (error == platform::NETERR_WOULDBLOCK) {
                Drain();
                std::this_thread::yield();
            } else {
                return false;
            }
        }
        return true;
    }

    // Reads every byte waiting and counts the forwarded blocks among the frames.
    void Drain() {
        for (;;) {
            platform::NetError error = platform::NETERR_NONE;
            const int32_t n =
                platform::Net().Receive(socket_, buffer_.data() + held_, buffer_.size() - held_, error);
            if (n <= 0) return;
            held_ += static_cast<size_t>(n);
            size_t at = 0;
            while (at < held_ && at + 1 + buffer_[at] <= held_) {
                if (buffer_[at] >= 3 && buffer_[at + 1] == NETCH_FORWARD && buffer_[at + 3] == NETCH_STORE)
                    shared_.forwardsReceived.fetch_add(1, std::memory_order_relaxed);
                at += 1 + buffer_[at];
            }
            std::memmove(buffer_.data(), buffer_.data() + at, held_ - at);
            held_ -= at;
        }
    }

    Shared& shared_;
    uint16_t port_;
    bool flood_;
    int32_t socket_ = platform::kNoSocket;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
    size_t held_ = 0;
};

// The host with its guests' links established and their connections known,
// as a completed join leaves them.
bool AdmitGuests(std::vector<Guest>& guests) {
    for (size_t i = 0; i < guests.size(); ++i) {
        if (!guests[i].Connect()) return false;
        platform::NetError error = platform::NETERR_NONE;
        platform::NetEndpoint from;
        int32_t socket = platform::kNoSocket;
        for (int tries = 0; tries < 2000 && socket == platform::kNoSocket; ++tries) {
            socket = platform::Net().Accept(g_netTransport.listenSocket, from, error);
            if (socket == platform::kNoSocket) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (socket == platform::kNoSocket) return false;
        NetClient& link = g_netClients.slots[i];
        AcceptNetClient(link, socket, from);
        link.connId = static_cast<uint8_t>(i + 1);
        ++g_netClients.established;
        Conn& conn = g_connections.connections[i + 1];
        conn.id = static_cast<uint8_t>(i + 1);
        std::snprintf(conn.playerName, sizeof conn.playerName, "Guest%zu", i + 1);
    }
    for (int32_t i = 0; i < g_netClients.established; ++i)
        g_netClients.slots[static_cast<size_t>(i)].forwardCount = g_netClients.established;
    return true;
}

int Run(const Options& options) {
    SetLogFileName(std::getenv("QV_NET_BENCH_LOG") != nullptr ? std::getenv("QV_NET_BENCH_LOG") : "");
    if (!StartNetSession(true, "127.0.0.1", "0")) {
        std::fprintf(stderr, "net-bench: could not open the host's sockets\n");
        return 1;
    }
    ResetNetGame(1 + options.guests, 0);
    g_netFrames.storeLead = kSessionStoreLead;
    g_multiplayer.hosting = true;
    g_multiplayer.gameActive = true;
    g_syncCheck.suspended = true;

    Shared shared;
    std::vector<Guest> guests;
    guests.reserve(static_cast<size_t>(options.guests));
    for (int32_t i = 0; i < options.guests; ++i) guests.emplace_back(shared, HostPort(), options.flood);
    const Clock::time_point admitStart = Clock::now();
    if (!AdmitGuests(guests)) {
        std::fprintf(stderr, "net-bench: a guest could not connect\n");
        return 1;
    }
    const double admittedS = std::chrono::duration<double>(Clock::now() - admitStart).count();

    shared.start = Clock::now();
    g_gameClock.gameMs = 0;
    g_netFrames.sessionStartTime = 0;
    std::vector<std::thread> threads;
    for (Guest& guest : guests) threads.emplace_back([&guest] { guest.Run(); });

    int32_t maxLag = 0;
    const uint32_t firstProcessed = g_netFrames.processedFrame;
    const double cpuStart = ThreadCpuSeconds();
    t_countAllocations = true;
    for (uint32_t frame = 0; frame < static_cast<uint32_t>(options.frames);) {
        const Clock::time_point passStart = Clock::now();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(passStart - shared.start);
        g_gameClock.gameMs = static_cast<uint32_t>(elapsed.count());
        RunIdleFrameClock(g_gameClock.gameMs);
        for (int32_t i = 1; i < g_connections.count; ++i)
            maxLag =
                std::max<int32_t>(maxLag, g_connections.connections[static_cast<size_t>(i)].blockFrameLag);
        frame = g_netFrames.sendFrame;
        // A windowless host's pass: "Min Frame Time " 10 ms, "Min Sleep " 1 ms.
        std::this_thread::sleep_until(std::max(passStart + std::chrono::milliseconds(kFrameMs),
                                               Clock::now() + std::chrono::milliseconds(1)));
    }
    t_countAllocations = false;
    const double hostCpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - shared.start).count();
    const uint32_t processed = g_netFrames.processedFrame - firstProcessed;
    shared.stop = true;
    for (std::thread& thread : threads) thread.join();
    for (Guest& guest : guests) guest.Close();
    // A closed link leaves the table: what is missing failed too.
    int32_t failed = options.guests - g_netClients.established;
    for (int32_t i = 0; i < g_netClients.established; ++i)
        failed += g_netClients.slots[static_cast<size_t>(i)].failed;
    StopNetSession();

    // The packets of the blocks the guests got through to the host's socket.
    const auto storePackets = static_cast<double>(shared.packetsSent.load());
    std::printf("net-bench: guests=%d load=%s frames=%d admitted_s=%.3f store_packets_per_s=%.0f "
                "blocks_in_per_s=%.0f blocks_forwarded_per_s=%.0f host_cpu_s=%.3f cpu_pct_per_guest=%.4f "
                "max_frame_lag=%d\n",
                options.guests, options.flood ? "flood" : "lobby", options.frames, admittedS,
                storePackets / wall, static_cast<double>(shared.blocksSent.load()) / wall,
                static_cast<double>(shared.forwardsReceived.load()) / wall, hostCpu,
                hostCpu / wall * 100.0 / options.guests, maxLag);
    std::fprintf(stderr,
                 "net-bench: processed frames %u, failed links %d, host allocations during frames %lld\n",
                 processed, failed, static_cast<long long>(g_hostAllocations.load()));
    return failed == 0 ? 0 : 1;
}

} // namespace
} // namespace qv

int main(int argc, char** argv) {
    qv::ConnectSubsystems();
    qv::Options options;
    if (!qv::ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: quivra-net-bench /guests=<1..47> /frames=<n> /load=lobby|flood\n");
        return 2;
    }
    return qv::Run(options);
}
