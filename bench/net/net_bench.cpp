// quivra-net-bench: the host's receive path under guests' traffic, on the
// system's sockets at 127.0.0.1.
//
//   quivra-net-bench /guests=<n> /frames=<n> /load=lobby|flood
//   quivra-net-bench /load=race /guests=<n> /cars=<1..3> /pps=<n> /frames=<n>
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
//
// The race load runs in a game folder (build/game, entered from build/): the
// program's dedicated host (no graphics) starts up in this thread on track
// CO3 with no lap limit and the given positions a second, and runs its main
// loop. At most 8 guests join at once; each then takes its cars (a join
// request each, the car choice once the host's player packet names it),
// sends its ready mark once every guest has its cars, binds its UDP path,
// sends an empty store block a frame and, once the race ran 100 steps, each
// car's state every 100 / pps frames (the rate while the controls move), the
// car driven along the track's path at 40 m/s. A guest's frame is the host's
// on a clock in step with it, as a joined guest's clock is kept: the frame
// the host is in at that moment, not the one of its last finished pass. One
// line a run:
//
//   net-bench: guests=<n> load=race cars=<n> pps=<n> frames=<n> host_cpu_s=<f>
//     cpu_pct_per_guest=<f> bytes_to_guest_per_s=<f> bytes_from_guest_per_s=<f>
//     records_relayed_per_s=<f> relay_frames_max=<n> max_frame_lag=<n>
//
// The bytes are a guest's socket bytes plus 40 per TCP send or read with data
// (the headers a segment carries) and 28 per datagram, averaged over the
// guests; records_relayed_per_s counts the states all guests got from the
// host; relay_frames_max is the most host frames between a state's frame and
// its arrival at another guest. The error stream adds the longest time
// between two of the host's passes (a host thread the system kept waiting
// delays every state and block of that pass) and how many states took 0, 1,
// 2 and 3 or more frames.
#include "app/command_line.h"
#include "app/main_loop.h"
#include "app/start_up.h"
#include "app/subsystem_wiring.h"
#include "bench/game_folder.h"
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
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/program_folder.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "vehicle/car_state_record.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <semaphore>
#include <span>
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
constexpr int32_t kMaxRaceCars = 32;
constexpr int32_t kMaxJoining = 8; // guests in the handshake at once (race)
constexpr float kRaceSpeed = 40.0f; // m/s along the path
constexpr int32_t kRaceWarmUpFrames = 100; // states flow before the measured frames
constexpr auto kRaceStartLimit = std::chrono::seconds(120); // start-up, and cars to the race's start
constexpr int32_t kTcpOverhead = 40;
constexpr int32_t kUdpOverhead = 28;
constexpr char kRaceCarName[] = "Vortex V8";
constexpr auto kAskAgain = std::chrono::seconds(3); // a queued guest's next type-0 request
constexpr auto kProbeAgain = std::chrono::milliseconds(200);
constexpr auto kAdmissionLimit = std::chrono::seconds(5); // per guest, beside its place in the queue
// A guest's connect waits as long as the program's connect threads do: the
// host's listen queue is short, and a connect it drops is tried again.
constexpr uint32_t kConnectMs = 8000;

enum class Load { LOBBY, FLOOD, RACE };
constexpr const char* kLoadNames[] = {"lobby", "flood", "race"};

struct Options {
    int32_t guests = 8;
    int32_t frames = 1000;
    Load load = Load::LOBBY;
    int32_t cars = 1; // per guest (race)
    int32_t pps = 6;  // car states a second (race)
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
            const auto* name = std::find_if(std::begin(kLoadNames), std::end(kLoadNames),
                                            [v](const char* n) { return std::strcmp(n, v) == 0; });
            if (name == std::end(kLoadNames)) return false;
            options.load = static_cast<Load>(name - std::begin(kLoadNames));
        } else if (const char* v = value("/cars=")) {
            options.cars = std::atoi(v);
        } else if (const char* v = value("/pps=")) {
            options.pps = std::atoi(v);
        } else {
            return false;
        }
    }
    const bool raceFits = options.load != Load::RACE ||
                          (options.cars >= 1 && options.cars <= 3 && options.pps >= 3 && options.pps <= 12 &&
                           options.guests * options.cars <= kMaxRaceCars);
    return options.guests >= 1 && options.guests <= kMaxGuests && options.frames >= 1 && raceFits;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The race's track and car, read by the guests: fixed before they start.
struct RaceCourse {
    struct Point {
        FloatVec3 position; // metres
        FloatVec3 direction;
        float distance = 0; // metres from the first point
    };
    std::vector<Point> points; // the driven run
    float length = 0;
    PlayerCarChoice choice;
    int32_t cars = 1;
    int32_t recordInterval = 100 / 6; // frames between a car's states
};

struct Shared {
    Clock::time_point start; // frame 0 of the host and of every guest (lobby, flood)
    uint16_t port = 0;
    Load load = Load::LOBBY;
    int32_t guests = 0;
    const RaceCourse* course = nullptr; // the race load's
    std::counting_semaphore<kMaxJoining> joining{kMaxJoining};
    std::atomic<bool> stop{false};
    std::atomic<int32_t> admitted{0};
    std::atomic<int32_t> refused{0};
    std::atomic<int32_t> withCars{0};      // guests whose cars all joined
    // The real millisecond of the host's frame 0 (race): a guest's clock runs
    // in step with the host's, as a joined guest's does once adjusted.
    std::atomic<uint32_t> hostFrameZeroMs{0};
    std::atomic<bool> statesDue{false};    // the race ran its first steps: states are taken
    std::atomic<int64_t> blocksSent{0}; // the counters restart when the measured frames begin
    std::atomic<int64_t> packetsSent{0};
    std::atomic<int64_t> forwardsReceived{0};
    std::atomic<int64_t> bytesToGuests{0};
    std::atomic<int64_t> bytesFromGuests{0};
    std::atomic<int64_t> recordsReceived{0};
    std::atomic<int32_t> relayFramesMax{0};
    std::array<std::atomic<int64_t>, 4> relayFrames{}; // states that took 0, 1, 2, 3 or more frames

    void ResetCounters() {
        blocksSent = 0;
        packetsSent = 0;
        forwardsReceived = 0;
        bytesToGuests = 0;
        bytesFromGuests = 0;
        recordsReceived = 0;
        relayFramesMax = 0;
        for (auto& count : relayFrames) count = 0;
    }
};

// A state of a car `distance` metres along the course, in the record's layout
// (vehicle/car_state_record.h): second gear, engine running, the car moving.
void PackCourseState(const RaceCourse& course, float distance, uint32_t frame, uint8_t playerId,
                     uint8_t* record) {
    const float along = std::fmod(distance, course.length);
    const auto next = std::upper_bound(course.points.begin(), course.points.end(), along,
                                       [](float d, const RaceCourse::Point& p) { return d < p.distance; });
    const RaceCourse::Point& at = next == course.points.begin() ? *next : *(next - 1);
    const FloatVec3 forward = at.direction;
    const FloatVec3 left = {-forward.y, forward.x, 0.0f};
    const auto axis = [](float v) { return static_cast<uint16_t>(static_cast<int16_t>(v * 32767.0f)); };
    std::memset(record, 0, kCarStateRecordSize);
    PutU16(record, static_cast<uint16_t>(frame));
    record[2] = playerId;
    record[6] = 200;        // throttle
    record[8] = 3 | 0x40;   // second gear, moving
    record[10] = 0x04;      // engine running
    const FloatVec3 position = at.position;
    PutU32(record + 12, static_cast<uint32_t>(static_cast<int32_t>(position.x * 65536.0f)));
    PutU32(record + 16, static_cast<uint32_t>(static_cast<int32_t>(position.y * 65536.0f)));
    PutU32(record + 20, static_cast<uint32_t>(static_cast<int32_t>(position.z * 65536.0f)));
    const float columns[6] = {forward.x, forward.y, forward.z, left.x, left.y, left.z};
    for (int32_t i = 0; i < 6; ++i) PutU16(record + 24 + 2 * i, axis(columns[i]));
    const float speed = kRaceSpeed;
    const float momentum = 0.01f;
    std::memcpy(record + 36, &speed, 4);
    PutU32(record + 40, PackDirection(forward, 1.0f));
    std::memcpy(record + 44, &momentum, 4);
    PutU32(record + 48, PackDirection({0.0f, 0.0f, 1.0f}, 1.0f));
    PutU16(record + 52, 20000); // engine speed
}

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

// A guest: joins, then sends a block every frame and reads what comes; in
// a race it takes its cars, gets ready and sends their states.
class Guest {
public:
    Guest(Shared& shared, int32_t number)
        : shared_(shared), number_(number), flood_(shared.load == Load::FLOOD), race_(shared.load == Load::RACE) {
        std::snprintf(name_, sizeof name_, "Guest%d", number);
    }

    void Run() {
        if (race_) shared_.joining.acquire();
        const bool joined = Join();
        if (race_) shared_.joining.release();
        if (!joined) {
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
            uint8_t probe[4];
            PutU32(probe, kUdpProbeWord);
            platform::Net().SendTo(udp_, {platform::kLoopbackAddress, shared_.port}, probe, sizeof probe,
                                   error);
            if (Wait(kProbeAgain, frame)) break;
        } while (Clock::now() < deadline && !shared_.stop);
        if (frame.size() != 16) return false;
        udpChallenge_ = GetU32(frame.data() + 12);
        std::array<uint32_t, 3> words{};
        ComputeCarDataChecks(udpChallenge_, words);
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
            if (!Drain() || (race_ && !RaceSteps())) return;
            const uint32_t frame = FrameNow();
            if (frame < nextFrame) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            Frame& sent = race_ ? RaceBlock(block) : block;
            PutU16(sent.data() + 2, static_cast<uint16_t>(frame));
            if (!SendAll(sent)) return;
            shared_.blocksSent.fetch_add(1, std::memory_order_relaxed);
            shared_.packetsSent.fetch_add(flood_ ? kFloodPackets : 0, std::memory_order_relaxed);
            if (race_) SendStates(frame);
            nextFrame = frame + 1;
        }
    }

    // The host's frame in a race, on a clock in step with the host's (the
    // frame the host is in now, not the one of its last pass); else the
    // frames since the shared start.
    uint32_t FrameNow() const {
        if (race_)
            return (platform::Milliseconds() - shared_.hostFrameZeroMs.load(std::memory_order_relaxed)) /
                   static_cast<uint32_t>(kFrameMs);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shared_.start);
        return static_cast<uint32_t>(elapsed.count() / kFrameMs);
    }

    void CarName(int32_t car, char* name, size_t size) const {
        std::snprintf(name, size, "G%dcar%d", number_, car + 1);
    }

    // The race's steps before the frame's block: the UDP path, then each car's
    // join request in turn, then the ready mark once every guest has its cars.
    bool RaceSteps() {
        ReceiveStates();
        BindUdp();
        const int32_t cars = shared_.course->cars;
        if (carsJoined_ < cars) {
            if (joinAsked_) return true;
            joinAsked_ = true;
            PlayerJoinInfo join;
            CarName(carsJoined_, join.name.data(), join.name.size());
            join.kind = carsJoined_ == 0 ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI;
            Frame request(4 + sizeof join, 0);
            request[0] = MPI_JOIN_REQUEST;
            std::memcpy(request.data() + 4, &join, sizeof join);
            return Send(Immediate(request));
        }
        if (!withCars_) {
            withCars_ = true;
            shared_.withCars.fetch_add(1);
        }
        if (!readySent_ && shared_.withCars.load() == shared_.guests) {
            readySent_ = true;
            pending_.push_back({MPS_READY, 1, 0, 0});
        }
        return true;
    }

    // The host's player packet for the car asked for: its car choice goes next.
    void TakeHostBlock(const uint8_t* payload, size_t size) {
        for (size_t at = 5; at < size && payload[at] != 0 && at + 1 + payload[at] <= size; at += 1 + payload[at]) {
            const uint8_t* packet = payload + at + 1;
            if (payload[at] != 4 + sizeof(PlayerJoinInfo) || packet[0] != MPS_PLAYER_JOIN) continue;
            if (carsJoined_ >= shared_.course->cars) continue;
            RacePlayer player;
            std::memcpy(&player.join, packet + 4, sizeof player.join);
            char name[24];
            CarName(carsJoined_, name, sizeof name);
            if (std::strncmp(player.join.name.data(), name, sizeof name) != 0) continue;
            Frame info(kCarInfoSize, 0);
            player.BuildCarChange(info.data(), shared_.course->choice);
            pending_.push_back(std::move(info));
            playerIds_[static_cast<size_t>(carsJoined_++)] = player.join.playerId;
            joinAsked_ = false;
        }
    }

    // The empty block, or one with the next waiting store packet.
    Frame& RaceBlock(Frame& empty) {
        if (pending_.empty()) return empty;
        const Frame& packet = pending_.front();
        raceBlock_.assign(empty.begin(), empty.end());
        raceBlock_.push_back(static_cast<uint8_t>(packet.size()));
        raceBlock_.insert(raceBlock_.end(), packet.begin(), packet.end());
        raceBlock_[0] = static_cast<uint8_t>(raceBlock_.size() - 1);
        pending_.erase(pending_.begin());
        return raceBlock_;
    }

    // The check packet's challenge every 200 ms until the host answers.
    void BindUdp() {
        if (udpBound_ || Clock::now() - lastBindSend_ < kProbeAgain) return;
        lastBindSend_ = Clock::now();
        uint8_t word[4];
        PutU32(word, udpChallenge_);
        SendDatagram(word, sizeof word);
    }

    void SendDatagram(const uint8_t* data, size_t size) {
        platform::NetError error = platform::NETERR_NONE;
        if (platform::Net().SendTo(udp_, {platform::kLoopbackAddress, shared_.port}, data, size, error) > 0)
            shared_.bytesFromGuests.fetch_add(static_cast<int64_t>(size) + kUdpOverhead, std::memory_order_relaxed);
    }

    // Each car's state at its interval, once the race takes states.
    void SendStates(uint32_t frame) {
        if (!udpBound_ || !shared_.statesDue.load(std::memory_order_relaxed)) return;
        const RaceCourse& course = *shared_.course;
        if (firstStateFrame_ == 0) {
            firstStateFrame_ = frame;
            for (int32_t car = 0; car < course.cars; ++car)
                nextState_[static_cast<size_t>(car)] = frame + static_cast<uint32_t>(
                    (number_ * course.cars + car) % course.recordInterval);
        }
        for (int32_t car = 0; car < course.cars; ++car) {
            uint32_t& next = nextState_[static_cast<size_t>(car)];
            if (frame < next) continue;
            next = frame + static_cast<uint32_t>(course.recordInterval);
            const float start = static_cast<float>((number_ * course.cars + car) * 20);
            const float distance = start + kRaceSpeed * static_cast<float>(frame - firstStateFrame_) / 100.0f;
            uint8_t record[kCarStateRecordSize];
            PackCourseState(course, distance, frame, playerIds_[static_cast<size_t>(car)], record);
            SendDatagram(record, sizeof record);
        }
    }

    // The host's answer to the challenge and the other cars' states.
    void ReceiveStates() {
        for (;;) {
            uint8_t data[512];
            platform::NetEndpoint from;
            platform::NetError error = platform::NETERR_NONE;
            const int32_t n = platform::Net().ReceiveFrom(udp_, from, data, sizeof data, error);
            if (n <= 0) return;
            shared_.bytesToGuests.fetch_add(n + kUdpOverhead, std::memory_order_relaxed);
            if (n == 4 && GetU32(data) == kUdpProbeWord) udpBound_ = true;
            if (n % static_cast<int32_t>(kCarStateRecordSize) != 0) continue;
            const auto hostFrame = static_cast<uint16_t>(FrameNow());
            for (int32_t at = 0; at < n; at += static_cast<int32_t>(kCarStateRecordSize)) {
                const int32_t relay = static_cast<int16_t>(hostFrame - GetU16(data + at));
                shared_.relayFrames[static_cast<size_t>(std::clamp(relay, 0, 3))].fetch_add(
                    1, std::memory_order_relaxed);
                int32_t most = shared_.relayFramesMax.load(std::memory_order_relaxed);
                while (relay > most && !shared_.relayFramesMax.compare_exchange_weak(most, relay)) {
                }
            }
            shared_.recordsReceived.fetch_add(n / static_cast<int32_t>(kCarStateRecordSize),
                                              std::memory_order_relaxed);
        }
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
                shared_.bytesFromGuests.fetch_add(n + kTcpOverhead, std::memory_order_relaxed);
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
            shared_.bytesToGuests.fetch_add(n + kTcpOverhead, std::memory_order_relaxed);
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
                if (race_ && buffer_[at] >= 5 && buffer_[at + 1] == NETCH_STORE)
                    TakeHostBlock(buffer_.data() + at + 1, buffer_[at]);
                at += 1 + buffer_[at];
            }
            std::memmove(buffer_.data(), buffer_.data() + at, held_ - at);
            held_ -= at;
            if (!open) return false;
            if (!full) return true;
        }
    }

    Shared& shared_;
    int32_t number_;
    bool flood_;
    bool race_;
    char name_[24] = {};
    int32_t step_ = 0;
    int32_t socket_ = platform::kNoSocket;
    int32_t udp_ = platform::kNoSocket;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
    size_t held_ = 0;
    // The race's.
    uint32_t udpChallenge_ = 0;
    bool udpBound_ = false;
    Clock::time_point lastBindSend_;
    int32_t carsJoined_ = 0;
    bool joinAsked_ = false;
    bool withCars_ = false;
    bool readySent_ = false;
    std::array<uint8_t, 3> playerIds_{};
    std::array<uint32_t, 3> nextState_{};
    uint32_t firstStateFrame_ = 0;
    std::vector<Frame> pending_; // store packets for the next blocks, one a block
    Frame raceBlock_;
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

// The guests' threads.
class GuestThreads {
public:
    GuestThreads(Shared& shared, int32_t count) : shared_(shared) {
        guests_.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) guests_.emplace_back(shared, i + 1);
        for (Guest& guest : guests_) threads_.emplace_back([&guest] { guest.Run(); });
    }
    GuestThreads(const GuestThreads&) = delete;
    GuestThreads& operator=(const GuestThreads&) = delete;
    ~GuestThreads() { Stop(); }

    void Stop() {
        shared_.stop = true;
        for (std::thread& thread : threads_)
            if (thread.joinable()) thread.join();
        for (Guest& guest : guests_) guest.Close();
    }

private:
    Shared& shared_;
    std::vector<Guest> guests_;
    std::vector<std::thread> threads_;
};

// Links the host closed or marked failed; a closed link leaves the table.
int32_t FailedLinks(int32_t guests) {
    int32_t failed = guests - g_netClients.established;
    for (int32_t i = 0; i < g_netClients.established; ++i) failed += g_netClients.slots[static_cast<size_t>(i)].failed;
    return failed;
}

int32_t MaxBlockFrameLag() {
    int32_t lag = 0;
    for (int32_t i = 1; i < g_connections.count; ++i)
        lag = std::max<int32_t>(lag, g_connections.connections[static_cast<size_t>(i)].blockFrameLag);
    return lag;
}

// What the measured frames cost the host thread.
struct Measure {
    Clock::time_point start = Clock::now();
    double cpuStart = ThreadCpuSeconds();
    double wall = 0;
    double hostCpu = 0;

    Measure() { t_countAllocations = true; }
    void End() {
        t_countAllocations = false;
        hostCpu = ThreadCpuSeconds() - cpuStart;
        wall = std::chrono::duration<double>(Clock::now() - start).count();
    }
};

int Run(const Options& options) {
    SetLogFileName(std::getenv("QV_NET_BENCH_LOG") != nullptr ? std::getenv("QV_NET_BENCH_LOG") : "");
    if (!StartHost()) {
        std::fprintf(stderr, "net-bench: could not open the host's sockets\n");
        return 1;
    }
    Shared shared;
    shared.start = Clock::now();
    shared.port = HostPort();
    shared.load = options.load;
    shared.guests = options.guests;

    GuestThreads guests(shared, options.guests);
    const auto admissionLimit = (kAskAgain + kAdmissionLimit) * options.guests;
    while (shared.admitted + shared.refused < options.guests && Clock::now() - shared.start < admissionLimit)
        HostPass(shared);
    const double admittedS = std::chrono::duration<double>(Clock::now() - shared.start).count();
    const bool allIn = shared.admitted == options.guests;

    int32_t maxLag = 0;
    const uint32_t firstProcessed = g_netFrames.processedFrame;
    const uint32_t lastFrame = g_netFrames.sendFrame + static_cast<uint32_t>(options.frames);
    shared.ResetCounters();
    Measure measure;
    while (allIn && g_netFrames.sendFrame < lastFrame) {
        HostPass(shared);
        maxLag = std::max(maxLag, MaxBlockFrameLag());
    }
    measure.End();
    const uint32_t processed = g_netFrames.processedFrame - firstProcessed;
    // The counters stop with the measured frames, before the guests see the stop.
    const auto storePackets = static_cast<double>(shared.packetsSent.load());
    const auto blocksIn = static_cast<double>(shared.blocksSent.load());
    const auto forwarded = static_cast<double>(shared.forwardsReceived.load());
    guests.Stop();
    const int32_t failed = FailedLinks(options.guests);
    LeaveMultiplayer();
    if (!allIn) {
        std::fprintf(stderr, "net-bench: %d of %d guests admitted in %.1f s\n", shared.admitted.load(),
                     options.guests, admittedS);
        return 1;
    }

    const double wall = measure.wall;
    std::printf("net-bench: guests=%d load=%s frames=%d admitted_s=%.3f store_packets_per_s=%.0f "
                "blocks_in_per_s=%.0f blocks_forwarded_per_s=%.0f host_cpu_s=%.3f cpu_pct_per_guest=%.4f "
                "max_frame_lag=%d\n",
                options.guests, kLoadNames[static_cast<int>(options.load)], options.frames, admittedS,
                storePackets / wall, blocksIn / wall, forwarded / wall, measure.hostCpu,
                measure.hostCpu / wall * 100.0 / options.guests, maxLag);
    std::fprintf(stderr,
                 "net-bench: processed frames %u, failed links %d, host allocations during frames %lld\n",
                 processed, failed, static_cast<long long>(g_hostAllocations.load()));
    return failed == 0 ? 0 : 1;
}

// The program's dedicated host in this thread, started up in the game folder
// and listening on track CO3; null when it could not start.
Screen* StartRaceHost(const Options& options) {
    if (!bench::EnterGameFolder()) {
        std::fprintf(stderr, "net-bench: no game folder here (run from the build folder or its game/)\n");
        return nullptr;
    }
    platform::SetProgramFolderOverride(platform::AbsolutePath("."));
    const std::vector<std::string> words = {
        "/host=net-bench", "/ip=127.0.0.1", "/port=0", "/dedicated=nogfx", "/track=CO3", "/laps=0",
        "/pps=" + std::to_string(options.pps), "/maxguests=" + std::to_string(options.guests),
        "/carsmax=" + std::to_string(options.guests * options.cars), "/carsguest=" + std::to_string(options.cars)};
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    StartUpArguments arguments;
    CommandLineFromArguments(argv, arguments.options, arguments.fileArgument);
    arguments.startFolder = platform::AbsolutePath(".");
    Screen* top = StartUp(arguments);
    const Clock::time_point deadline = Clock::now() + kRaceStartLimit;
    while (top != nullptr && (HostPort() == 0 || !g_racePath.worldLoaded)) {
        if (g_quitFlag != 0 || Clock::now() > deadline) return nullptr;
        RunMainLoopPass(top);
    }
    return top;
}

// The real millisecond of the host's network frame 0: its frames count the
// game time since the session started, which keeps pace with real time.
uint32_t HostFrameZeroMs() {
    return g_gameClock.realMs - (g_gameClock.gameMs - g_netFrames.sessionStartTime);
}

// The loaded track's driven run and the race's car.
bool ReadCourse(const Options& options, RaceCourse& course) {
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    if (path == nullptr || path->loopNodeCount < 2) return false;
    const auto metres = [](const FixedVec3& v) {
        return FloatVec3{static_cast<float>(v.x) / 65536.0f, static_cast<float>(v.y) / 65536.0f,
                         static_cast<float>(v.z) / 65536.0f};
    };
    const auto apart = [](const FloatVec3& a, const FloatVec3& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    float distance = 0;
    for (int32_t i = 0; i < path->loopNodeCount; ++i) {
        const PathNode& node = path->nodes[static_cast<size_t>(i)];
        const FloatVec3 position = metres(node.position);
        if (!course.points.empty()) distance += apart(course.points.back().position, position);
        course.points.push_back({position, node.direction, distance});
    }
    course.length = distance + apart(course.points.back().position, course.points.front().position);
    course.cars = options.cars;
    course.recordInterval = 100 / options.pps;
    course.choice.Fill(kRaceCarName);
    return course.length > 0 && course.choice.carName[0] != '\0';
}

int RunRace(const Options& options) {
    Screen* top = StartRaceHost(options);
    if (top == nullptr) {
        std::fprintf(stderr, "net-bench: the dedicated host did not start on CO3\n");
        return 1;
    }
    RaceCourse course;
    if (!ReadCourse(options, course)) {
        std::fprintf(stderr, "net-bench: no driven path on CO3 or no car %s\n", kRaceCarName);
        LeaveMultiplayer(); // the status file goes with the session
        return 1;
    }
    Shared shared;
    shared.port = HostPort();
    shared.load = Load::RACE;
    shared.guests = options.guests;
    shared.course = &course;
    bool measuring = false;
    Clock::time_point lastPass = Clock::now();
    Clock::duration longestPass{}; // between two passes' ends, over the measured frames
    const auto pass = [&] {
        g_syncCheck.suspended = true;
        RunMainLoopPass(top);
        shared.hostFrameZeroMs.store(HostFrameZeroMs(), std::memory_order_relaxed);
        const Clock::time_point now = Clock::now();
        if (measuring) longestPass = std::max(longestPass, now - lastPass);
        lastPass = now;
        if (g_sessionState == SESSION_STATE_LIVE && RaceStepCount() >= 100) shared.statesDue = true;
        return g_quitFlag == 0;
    };

    shared.hostFrameZeroMs = HostFrameZeroMs();
    GuestThreads guests(shared, options.guests);
    const Clock::time_point deadline =
        Clock::now() + (kAskAgain + kAdmissionLimit) * options.guests + kRaceStartLimit;
    bool running = true;
    while (running && !shared.statesDue && shared.refused == 0 && Clock::now() < deadline) running = pass();
    const uint32_t measureFrom = g_netFrames.sendFrame + kRaceWarmUpFrames;
    while (running && shared.statesDue && g_netFrames.sendFrame < measureFrom) running = pass();
    if (!running || !shared.statesDue) {
        std::fprintf(stderr, "net-bench: the race did not start (%d of %d guests admitted, %d with their cars)\n",
                     shared.admitted.load(), options.guests, shared.withCars.load());
        guests.Stop();
        LeaveMultiplayer();
        return 1;
    }

    int32_t maxLag = 0;
    const uint32_t lastFrame = g_netFrames.sendFrame + static_cast<uint32_t>(options.frames);
    shared.ResetCounters();
    g_hostAllocations = 0;
    Measure measure;
    measuring = true;
    while (running && g_netFrames.sendFrame < lastFrame) {
        running = pass();
        maxLag = std::max(maxLag, MaxBlockFrameLag());
    }
    measure.End();
    const auto toGuests = static_cast<double>(shared.bytesToGuests.load());
    const auto fromGuests = static_cast<double>(shared.bytesFromGuests.load());
    const auto records = static_cast<double>(shared.recordsReceived.load());
    guests.Stop();
    const int32_t failed = FailedLinks(options.guests);
    LeaveMultiplayer();

    const double wall = measure.wall;
    std::printf("net-bench: guests=%d load=race cars=%d pps=%d frames=%d host_cpu_s=%.3f cpu_pct_per_guest=%.4f "
                "bytes_to_guest_per_s=%.0f bytes_from_guest_per_s=%.0f records_relayed_per_s=%.0f "
                "relay_frames_max=%d max_frame_lag=%d\n",
                options.guests, options.cars, options.pps, options.frames, measure.hostCpu,
                measure.hostCpu / wall * 100.0 / options.guests, toGuests / wall / options.guests,
                fromGuests / wall / options.guests, records / wall, shared.relayFramesMax.load(), maxLag);
    std::fprintf(stderr,
                 "net-bench: failed links %d, host allocations during frames %lld, longest host pass %.1f ms, "
                 "states relayed in 0, 1, 2, 3+ frames: %lld %lld %lld %lld\n",
                 failed, static_cast<long long>(g_hostAllocations.load()),
                 std::chrono::duration<double, std::milli>(longestPass).count(),
                 static_cast<long long>(shared.relayFrames[0].load()),
                 static_cast<long long>(shared.relayFrames[1].load()),
                 static_cast<long long>(shared.relayFrames[2].load()),
                 static_cast<long long>(shared.relayFrames[3].load()));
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
        std::fprintf(stderr, "usage: quivra-net-bench /guests=<1..47> /frames=<n> /load=lobby|flood\n"
                             "       quivra-net-bench /load=race /guests=<n> /cars=<1..3> /pps=<3..12> "
                             "/frames=<n> (at most 32 cars)\n");
        return 2;
    }
    if (options.load == qv::Load::RACE) return qv::RunRace(options);
    return qv::RunInOwnFolder(options);
}
