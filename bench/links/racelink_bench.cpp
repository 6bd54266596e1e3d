// quivra-racelink-bench: the RaceLink server's cost on the main thread, in one line.
//
//   racelink-bench: programs=<n> cars=<n> interval_ms=<n> frames=<n> poll_us=<f> report_us=<f>
//                   packets_per_s=<f> cpu_pct=<f>
//
// The server runs in-process on 127.0.0.1 with <programs> outside programs
// as threads (each a TCP connection asking for NODE_LAP and CAR_INFO every
// <interval> ms) and a race of <cars> cars stepped on a virtual clock, one
// race step a frame. poll_us: a frame's poll (the programs idle between
// reports); report_us: a frame's periodic reports; cpu_pct: both against the
// frames' game time; packets_per_s: what the programs received, in real time.
// Run from the game folder (build/game: its track, Harbour Ring, is loaded).
//   /programs=<n> (8) /cars=<n> (32) /interval=<ms> (50) /frames=<n> (20000)
#include "app/subsystem_wiring.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_protocol.h"
#include "links/racelink/race_link_reports.h"
#include "platform/clock.h"
#include "core/settings.h"
#include "core/trig_tables.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "ui/selected_track.h"
#include "world/world.h"
#include "vehicle/car_object.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int32_t programs = 8;
    int32_t cars = 32;
    int32_t intervalMs = 50;
    int32_t frames = 20000;
};

Options ReadOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const size_t equals = word.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = word.substr(0, equals);
        const int32_t value = std::max(0, std::atoi(word.c_str() + equals + 1));
        if (key == "/programs") options.programs = std::clamp(value, 1, 8);
        if (key == "/cars") options.cars = std::clamp(value, 1, qv::kMaxRacePlayers);
        if (key == "/interval") options.intervalMs = value;
        if (key == "/frames") options.frames = std::max(value, 1);
    }
    return options;
}

// One outside program: its RLI, then every packet counted until the end.
void RunProgram(uint16_t port, int32_t index, uint16_t intervalMs, std::atomic<bool>& stop,
                std::atomic<int64_t>& packets) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "racelink-bench: program %d could not connect\n", index);
        if (fd >= 0) close(fd);
        return;
    }
    uint8_t init[qv::kRaceLinkInitSize] = {qv::kRaceLinkInitSize, qv::RL_INIT, 1};
    const uint16_t flags = qv::RLF_NODE_LAP | qv::RLF_CAR_INFO;
    std::memcpy(init + 6, &flags, 2);
    std::memcpy(init + 10, &intervalMs, 2);
    std::snprintf(reinterpret_cast<char*>(init + 28), 16, "bench %d", index);
    send(fd, init, sizeof init, 0);
    timeval wait{0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::vector<uint8_t> pending;
    uint8_t buffer[65536];
    while (!stop) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got == 0) break;
        if (got < 0) continue;
        pending.insert(pending.end(), buffer, buffer + got);
        size_t at = 0;
        while (at < pending.size() && pending[at] != 0 && at + pending[at] <= pending.size()) {
            at += pending[at];
            ++packets;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
    }
    close(fd);
}

} // namespace

int main(int argc, char** argv) {
    using namespace qv;
    const Options options = ReadOptions(argc, argv);
    ConnectSubsystems();
    uint32_t virtualMs = 1000;
    platform::SetClockSource([&virtualMs] { return virtualMs; });

    // The reports need a game on a track with its path.
    BuildTrigTables();
    std::snprintf(g_settings.mapName, sizeof g_settings.mapName, "Harbour Ring");
    g_settings.config = 0;
    g_settings.flip = 0;
    const World* world = LoadSelectedTrackToEnd();
    if (world == nullptr) {
        std::fprintf(stderr, "racelink-bench: no track (run from the game folder)\n");
        return 1;
    }
    TakeRacePathInfo(*world);
    GameSession session;
    g_gameSession = &session;
    g_sessionKind = SESSION_RACE;
    RaceState& race = g_raceState != nullptr ? *g_raceState : CreateRaceState();
    std::vector<std::unique_ptr<CarObject>> cars;
    for (int32_t i = 0; i < options.cars; ++i) {
        cars.push_back(std::make_unique<CarObject>());
        RacePlayer& player = race.players[static_cast<size_t>(i)];
        player.car = cars.back().get();
        player.join.playerId = static_cast<uint8_t>(i + 1);
        race.raceOrder[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    race.playerCount = options.cars;
    race.orderLength = static_cast<uint8_t>(options.cars);

    if (!OpenRaceLink(0)) return 1;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> packets{0};
    std::vector<std::thread> programs;
    for (int32_t i = 0; i < options.programs; ++i)
        programs.emplace_back(RunProgram, static_cast<uint16_t>(RaceLinkPort()), i,
                              static_cast<uint16_t>(options.intervalMs), std::ref(stop), std::ref(packets));
    const auto joinBy = Clock::now() + std::chrono::seconds(20);
    while (RaceLinkProgramsAccepted() < options.programs && Clock::now() < joinBy) {
        PollRaceLink();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    packets = 0;

    Clock::duration polling{}, reporting{};
    const auto start = Clock::now();
    for (int32_t frame = 0; frame < options.frames; ++frame) {
        virtualMs += 10;
        ++race.step;
        auto before = Clock::now();
        PollRaceLink();
        polling += Clock::now() - before;
        before = Clock::now();
        SendRaceLinkPeriodic();
        reporting += Clock::now() - before;
    }
    const double wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last reports arrive
    stop = true;
    for (std::thread& program : programs) program.join();
    CloseRaceLink();
    for (RacePlayer& player : race.players) player.car = nullptr;
    g_gameSession = nullptr;

    const double pollUs = std::chrono::duration<double, std::micro>(polling).count() / options.frames;
    const double reportUs = std::chrono::duration<double, std::micro>(reporting).count() / options.frames;
    const double cpuPct = (pollUs + reportUs) / 10000.0 * 100.0;
    std::printf("racelink-bench: programs=%d cars=%d interval_ms=%d frames=%d poll_us=%.3f report_us=%.3f "
                "packets_per_s=%.1f cpu_pct=%.3f\n",
                options.programs, options.cars, options.intervalMs, options.frames, pollUs, reportUs,
                static_cast<double>(packets.load()) / wallSeconds, cpuPct);
    return 0;
}
