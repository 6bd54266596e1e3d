/*
 * Writes a plain-text trace of a race to one file: car positions, player setup checksums and
 * per-car state. StartCarTrace opens the file, and until it succeeds the trace calls return
 * without writing. Position and state lines share one handle and one flush timer without a lock,
 * so their callers must not overlap.
 */
#include "race/car_trace.h"

#include "core/crc32.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace qv {

namespace {

constexpr int32_t kTraceEverySteps = 10;
constexpr uint32_t kFlushMs = 1000;

std::FILE* g_trace = nullptr;
uint32_t g_lastFlushMs = 0;

// The last traced setup checksum of each player id.
struct TracedSetups {
    std::array<uint32_t, 256> checksum{};
    // Kept apart from the checksum because 0 is a possible CRC and could not mark an id as new.
    std::array<bool, 256> seen{};
};
TracedSetups g_tracedSetups;

void TraceSetupWhenChanged(int32_t raceStep, const RacePlayer& player) {
    const uint8_t id = player.join.playerId;
    const uint32_t checksum = CrcAddBytes(0, &player.carChoice.setup, sizeof player.carChoice.setup);
    if (g_tracedSetups.seen[id] && g_tracedSetups.checksum[id] == checksum) return;
    g_tracedSetups.seen[id] = true;
    g_tracedSetups.checksum[id] = checksum;
    std::fprintf(g_trace, "setup %d %u %08x\n", raceStep, id, checksum);
}

void FlushWhenDue() {
    const uint32_t now = platform::Milliseconds();
    // Unsigned subtraction survives the counter wrapping: from 0xFFFFFF00 to 0x00000100 gives 512
    // ms, so not yet due.
    if (now - g_lastFlushMs < kFlushMs) return;
    g_lastFlushMs = now;
    std::fflush(g_trace);
}

} // namespace

bool StartCarTrace(const char* path) {
    StopCarTrace();
    g_trace = platform::OpenFile(path, "w");
    // Forgetting the old checksums makes each new file state every traced player's setup again,
    // even if unchanged.
    g_tracedSetups = {};
    g_lastFlushMs = platform::Milliseconds();
    return g_trace != nullptr;
}

void StopCarTrace() {
    if (g_trace != nullptr) std::fclose(g_trace);
    g_trace = nullptr;
}

void TraceCarPositions(int32_t raceStep) {
    if (g_trace == nullptr || g_raceState == nullptr || raceStep % kTraceEverySteps != 0) return;
    const RaceState& race = *g_raceState;
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        const RacePlayer& player = race.players[static_cast<size_t>(slot)];
        const CarObject* car = player.car;
        if (car == nullptr) continue;
        // Positions are 16.16 fixed point, so 98304 prints as 1.500; the last column is 1 for a
        // car that is not remote.
        std::fprintf(g_trace, "pos %d %u %.3f %.3f %.3f %.2f %d\n", raceStep, player.join.playerId,
                     car->position.x / 65536.0, car->position.y / 65536.0, car->position.z / 65536.0,
                     static_cast<double>(car->speed), car->isRemote ? 0 : 1);
        TraceSetupWhenChanged(raceStep, player);
    }
    FlushWhenDue();
}

// Unlike positions, these lines are not thinned to every tenth step.
void TraceCarState(uint8_t playerId, int32_t behind, float correction, bool contacts) {
    if (g_trace == nullptr) return;
    std::fprintf(g_trace, "state %d %u %d %.3f %d\n", RaceStepCount(), playerId, behind,
                 static_cast<double>(correction), contacts ? 1 : 0);
    FlushWhenDue();
}

} // namespace qv
