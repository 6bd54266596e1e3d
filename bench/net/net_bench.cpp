// quivra-net-bench: the host's receive path under guests' traffic, on the
// system's sockets at 127.0.0.1.
//
//   quivra-net-bench /guests=<n> /frames=<n> /load=lobby|flood
//
// The host runs in this thread as a windowless host runs its lobby (the
// session's frame: one poll, the blocks forwarded, its own block, the store
// frames processed; 10 ms passes with at least 1 ms asleep). Each guest is a
// thread with its own TCP connection that joins through the host's real
// handshake (join request, queue, UDP probe, car-data check, session info,
// join data, name, clock) as a guest queued behind others does, asking again
// every 3 s. Once every guest is in, each sends a store block every 10 ms
// frame (empty in the lobby; 49 four-byte packets in a flood) and reads
// everything the host sends it (the host's blocks and the other guests'
// blocks forwarded). Sync checks are suspended. One line a run:
//
//   net-bench: guests=<n> load=<l> frames=<n> admitted_s=<f> store_packets_per_s=<f>
//     blocks_in_per_s=<f> blocks_forwarded_per_s=<f> host_cpu_s=<f>
//     cpu_pct_per_guest=<f> max_frame_lag=<n>
//
// admitted_s is the time until the last guest got its clock. The other
// figures cover the measured frames: store_packets_per_s and blocks_in_per_s
// count what the guests got through to the host's socket; a link the host
// closes (its store ring overflowed, a refused frame) stops its guest, and
// the error stream names the failed links. host_cpu_s is the host thread's
// CPU time; max_frame_lag the largest distance, in frames, between the
// host's frame and a guest's last block it took. The host's memory
// allocations during the frames are counted and shown on the error stream
// (only emergency-store nodes may allocate). The host's status file goes to
// a folder of its own under the system's temporary folder, removed at the end.
#include "app/subsystem_wiring.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "net/car_data_checks.h"
#include "net/connections.h"
#include "net/guest_admission.h"
#include "net/immediate_packets.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/sync_check.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "platform/net.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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
using Frame = std::vector<uint8_t>;

constexpr int32_t kFrameMs = 10;
constexpr int32_t kFloodPackets = 49; // four-byte store packets a frame per guest
constexpr int32_t kMaxGuests = 47;
constexpr auto kAskAgain = std::chrono::seconds(3); // a queued guest's next type-0 request
constexpr auto kProbeAgain = std::chrono::milliseconds(200);
constexpr auto kAdmissionLimit = std::chrono::seconds(5); // per guest, beside its place in the queue
// A guest's connect waits as long as the program's connect threads do: the
// host's listen queue is short, and a connect it drops is tried again.
constexpr uint32_t kConnectMs = 8000;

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
    Clock::time_point start; // frame 0 of the host and of every guest
    uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::atomic<int32_t> admitted{0};
    std::atomic<int32_t> refused{0};
    std::atomic<int64_t> blocksSent{0}; // the counters restart when the measured frames begin
    std::atomic<int64_t> packetsSent{0};
    std::atomic<int64_t> forwardsReceived{0};
};

// The guest's requests, as the packet tables give them: {protocol, version,
// 'Z', 18, protocol number, type, game code}, the password answer, the name.
Frame JoinRequest(uint8_t type, size_t size, const char* name) {
    Frame packet(size, 0);
    const uint8_t head[] = {2, 5, 'Z', 18, 29, type, 0x37, 0x4E};
    std::memcpy(packet.data(), head, sizeof head);
    if (size == 52) std::memcpy(packet.data() + 12, name, strnlen(name, 23));
    return packet;
}

Frame Immediate(const Frame& packet) {
    Frame payload = {NETCH_IMMEDIATE};
    payload.insert(payload.end(), packet.begin(), packet.end());
    return payload;
}

// A guest: joins, then sends a block every frame and reads what comes.
class Guest {
public:
    Guest(Shared& shared, int32_t number, bool flood) : shared_(shared), flood_(flood) {
        std::snprintf(name_, sizeof name_, "Guest%d", number);
    }

    void Run() {
        if (!Join()) {
            if (!shared_.stop)
                std::fprintf(stderr, "net-bench: %s was not admitted (step %d)\n", name_, step_);
            shared_.refused.fetch_add(1);
            return;
        }
        shared_.admitted.fetch_add(1);
        SendBlocks();
    }

    void Close() {
        platform::Net().Close(socket_);
        platform::Net().Close(udp_);
    }

private:
    // The guest's side of the handshake, up to the clock that makes it a
    // connection.
    bool Join() {
        platform::NetError error = platform::NETERR_NONE;
        socket_ = platform::Net().Connect({platform::kLoopbackAddress, shared_.port}, error);
        if (socket_ == platform::kNoSocket || platform::Net().FinishConnect(socket_, kConnectMs, error) != 1)
            return false;
        platform::NetEndpoint bound;
        udp_ = platform::Net().OpenUdp({platform::kLoopbackAddress, 0}, bound, error);
        if (udp_ == platform::kNoSocket) return false;

        Frame frame;
        step_ = 1; // the track packet
        if (!Send(JoinRequest(5, 52, name_)) || !Next(frame) || (frame.size() != 44 && frame.size() != 244))
            return false;
        step_ = 2; // our turn in the queue
        for (;;) {
            if (!Send(JoinRequest(0, 20, name_)) || !Next(frame) || frame.size() != 2) return false;
            if (frame[1] == 0) break;
            if (Wait(kAskAgain, frame) || shared_.stop) return false; // nothing comes while queued
        }
        step_ = 3; // the probe answered by the check packet
        const Clock::time_point deadline = Clock::now() + kAdmissionLimit;
        do {
            const uint8_t probe[4] = {};
            platform::Net().SendTo(udp_, {platform::kLoopbackAddress, shared_.port}, probe, sizeof probe,
                                   error);
            if (Wait(kProbeAgain, frame)) break;
        } while (Clock::now() < deadline && !shared_.stop);
        if (frame.size() != 16) return false;
        std::array<uint32_t, 3> words{};
        ComputeCarDataChecks(GetU32(frame.data() + 12), words);
        Frame answer(16, 0);
        for (size_t i = 0; i < words.size(); ++i) PutU32(answer.data() + 4 * i, words[i]);
        if (!Send(answer)) return false;

        step_ = 4; // the session info, the join data, the clock
        while (Next(frame)) {
            if (frame.size() == size_t{kSessionInfoSize} && step_ == 4) {
                step_ = 5;
                if (!Send(Immediate({MPI_JOIN_READY, 0, 0, 0}))) return false;
                continue;
            }
            const uint8_t type = frame.empty() ? 0 : frame[0];
            const bool asksReady = type == MPS_LAYOUT_CHUNK || type == MPS_PLAYER_JOIN ||
                                   (type == 49 && frame.size() > 1 && frame[1] == 1);
            if (asksReady && !Send(Immediate({MPI_JOIN_READY, 0, 0, 0}))) return false;
            if (type == 19 && frame.size() == size_t{kGameStatePacketSize}) {
                Frame name(kJoinNameSize, 0);
                name[0] = MPI_JOIN_NAME;
                name[1] = frame[1]; // the id the host gave
                std::memcpy(name.data() + 4, name_, strnlen(name_, 23));
                if (!Send(Immediate(name))) return false;
            }
            if (type == NETCH_IMMEDIATE && frame.size() > 1 && frame[1] == MPI_CLOCK_SYNC) return true;
        }
        return false;
    }

    void SendBlocks() {
        Frame block(1 + 5 + (flood_ ? kFloodPackets * 5 : 0), 0);
        block[0] = static_cast<uint8_t>(block.size() - 1);
        block[1] = NETCH_STORE;
        for (int32_t i = 0; flood_ && i < kFloodPackets; ++i) {
            uint8_t* packet = block.data() + 6 + i * 5;
            packet[0] = 4;
            packet[1] = MPS_LAG_REPORT;
        }
        uint32_t nextFrame = 0;
        while (!shared_.stop.load(std::memory_order_relaxed)) {
            if (!Drain()) return;
            const uint32_t frame = FrameNow();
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

    uint32_t FrameNow() const {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shared_.start);
        return static_cast<uint32_t>(elapsed.count() / kFrameMs);
    }

    bool Send(const Frame& payload) {
        Frame frame = {static_cast<uint8_t>(payload.size())};
        frame.insert(frame.end(), payload.begin(), payload.end());
        return SendAll(frame);
    }

    bool SendAll(const Frame& bytes) {
        size_t sent = 0;
        while (sent < bytes.size() && !shared_.stop.load(std::memory_order_relaxed)) {
            platform::NetError error = platform::NETERR_NONE;
            const int32_t n = platform::Net().Send(socket_, bytes.data() + sent, bytes.size() - sent, error);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (error == platform::NETERR_WOULDBLOCK) {
                if (!Drain()) return false;
                std::this_thread::yield();
            } else {
                return false;
            }
        }
        return sent == bytes.size();
    }

    // Reads every byte waiting; false once the host closed the link.
    bool Receive() {
        for (;;) {
            if (held_ == buffer_.size()) return true; // full: the frames are taken first
            platform::NetError error = platform::NETERR_NONE;
            const int32_t n =
                platform::Net().Receive(socket_, buffer_.data() + held_, buffer_.size() - held_, error);
            if (n == 0) return false;
            if (n < 0) return error == platform::NETERR_WOULDBLOCK;
            held_ += static_cast<size_t>(n);
        }
    }

    // The oldest complete frame's payload, taken from the buffer.
    bool TakeFrame(Frame& frame) {
        if (held_ == 0 || held_ < size_t{buffer_[0]} + 1) return false;
        const size_t size = buffer_[0];
        frame.assign(buffer_.begin() + 1, buffer_.begin() + 1 + static_cast<std::ptrdiff_t>(size));
        std::memmove(buffer_.data(), buffer_.data() + size + 1, held_ - size - 1);
        held_ -= size + 1;
        return true;
    }

    // The next frame within `limit`; false when none came or the link closed.
    bool Wait(Clock::duration limit, Frame& frame) {
        const Clock::time_point deadline = Clock::now() + limit;
        while (!shared_.stop.load(std::memory_order_relaxed)) {
            if (TakeFrame(frame)) return true;
            if (!Receive()) return false;
            if (TakeFrame(frame)) return true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    bool Next(Frame& frame) { return Wait(kAdmissionLimit, frame); }

    // Reads what waits and counts the forwarded blocks among the frames.
    bool Drain() {
        for (;;) {
            const bool open = Receive();
            const bool full = held_ == buffer_.size();
            size_t at = 0;
            while (at < held_ && at + 1 + buffer_[at] <= held_) {
                if (buffer_[at] >= 3 && buffer_[at + 1] == NETCH_FORWARD && buffer_[at + 3] == NETCH_STORE)
                    shared_.forwardsReceived.fetch_add(1, std::memory_order_relaxed);
                at += 1 + buffer_[at];
            }
            std::memmove(buffer_.data(), buffer_.data() + at, held_ - at);
            held_ -= at;
            if (!open) return false;
            if (!full) return true;
        }
    }

    Shared& shared_;
    bool flood_;
    char name_[24] = {};
    int32_t step_ = 0;
    int32_t socket_ = platform::kNoSocket;
    int32_t udp_ = platform::kNoSocket;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
    size_t held_ = 0;
};

// A windowless host's pass: the session's frame at the shared frame clock,
// then "Min Frame Time " 10 ms with "Min Sleep " 1 ms.
void HostPass(const Shared& shared) {
    const Clock::time_point passStart = Clock::now();
    g_gameClock.gameMs = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(passStart - shared.start).count());
    g_syncCheck.suspended = true;
    RunMultiplayerFrame();
    std::this_thread::sleep_until(std::max(passStart + std::chrono::milliseconds(kFrameMs),
                                           Clock::now() + std::chrono::milliseconds(1)));
}

bool StartHost() {
    ConfigSettings& s = g_settings;
    std::snprintf(s.gameName, sizeof s.gameName, "net-bench");
    std::snprintf(s.gameIp, sizeof s.gameIp, "127.0.0.1");
    std::snprintf(s.gamePort, sizeof s.gamePort, "0");
    s.gamePass[0] = 0;
    s.gameAdmin[0] = 0;
    s.maxConns = kMaxConnections;
    s.adminSlots = 0;
    g_hostLevel = HOST_LEVEL_NO_GRAPHICS;
    g_gameClock.gameMs = 0;
    return StartHosting();
}

int Run(const Options& options) {
    SetLogFileName(std::getenv("QV_NET_BENCH_LOG") != nullptr ? std::getenv("QV_NET_BENCH_LOG") : "");
    if (!StartHost()) {
        std::fprintf(stderr, "net-bench: could not open the host's sockets\n");
        return 1;
    }
    Shared shared;
    shared.start = Clock::now();
    shared.port = HostPort();

    std::vector<Guest> guests;
    guests.reserve(static_cast<size_t>(options.guests));
    for (int32_t i = 0; i < options.guests; ++i) guests.emplace_back(shared, i + 1, options.flood);
    std::vector<std::thread> threads;
    for (Guest& guest : guests) threads.emplace_back([&guest] { guest.Run(); });
    const auto admissionLimit = (kAskAgain + kAdmissionLimit) * options.guests;
    while (shared.admitted + shared.refused < options.guests && Clock::now() - shared.start < admissionLimit)
        HostPass(shared);
    const double admittedS = std::chrono::duration<double>(Clock::now() - shared.start).count();
    const bool allIn = shared.admitted == options.guests;

    int32_t maxLag = 0;
    const uint32_t firstProcessed = g_netFrames.processedFrame;
    const uint32_t lastFrame = g_netFrames.sendFrame + static_cast<uint32_t>(options.frames);
    const Clock::time_point measureStart = Clock::now();
    shared.blocksSent = 0;
    shared.packetsSent = 0;
    shared.forwardsReceived = 0;
    const double cpuStart = ThreadCpuSeconds();
    t_countAllocations = true;
    while (allIn && g_netFrames.sendFrame < lastFrame) {
        HostPass(shared);
        for (int32_t i = 1; i < g_connections.count; ++i)
            maxLag =
                std::max<int32_t>(maxLag, g_connections.connections[static_cast<size_t>(i)].blockFrameLag);
    }
    t_countAllocations = false;
    const double hostCpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - measureStart).count();
    const uint32_t processed = g_netFrames.processedFrame - firstProcessed;
    // The counters stop with the measured frames, before the guests see the stop.
    const auto storePackets = static_cast<double>(shared.packetsSent.load());
    const auto blocksIn = static_cast<double>(shared.blocksSent.load());
    const auto forwarded = static_cast<double>(shared.forwardsReceived.load());
    shared.stop = true;
    for (std::thread& thread : threads) thread.join();
    for (Guest& guest : guests) guest.Close();
    // A closed link leaves the table: what is missing failed too.
    int32_t failed = options.guests - g_netClients.established;
    for (int32_t i = 0; i < g_netClients.established; ++i)
        failed += g_netClients.slots[static_cast<size_t>(i)].failed;
    LeaveMultiplayer();
    if (!allIn) {
        std::fprintf(stderr, "net-bench: %d of %d guests admitted in %.1f s\n", shared.admitted.load(),
                     options.guests, admittedS);
        return 1;
    }

    std::printf("net-bench: guests=%d load=%s frames=%d admitted_s=%.3f store_packets_per_s=%.0f "
                "blocks_in_per_s=%.0f blocks_forwarded_per_s=%.0f host_cpu_s=%.3f cpu_pct_per_guest=%.4f "
                "max_frame_lag=%d\n",
                options.guests, options.flood ? "flood" : "lobby", options.frames, admittedS,
                storePackets / wall, blocksIn / wall, forwarded / wall, hostCpu,
                hostCpu / wall * 100.0 / options.guests, maxLag);
    std::fprintf(stderr,
                 "net-bench: processed frames %u, failed links %d, host allocations during frames %lld\n",
                 processed, failed, static_cast<long long>(g_hostAllocations.load()));
    return failed == 0 ? 0 : 1;
}

// The host writes its status file into the working folder: a folder of the
// bench's own.
int RunInOwnFolder(const Options& options) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error) / ("quivra-net-bench-" + std::to_string(getpid()));
    if (error || !fs::create_directories(folder, error)) {
        std::fprintf(stderr, "net-bench: could not make %s\n", folder.c_str());
        return 1;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const int result = Run(options);
    fs::current_path(previous);
    fs::remove_all(folder, error);
    return result;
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
    return qv::RunInOwnFolder(options);
}
