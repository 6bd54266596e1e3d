// The connections list over the race on the quiet recording device, in
// microseconds of processor time: BM_ConnectionsList/48 is one frame of the
// list of a host with 47 guests, its kick, ban and options buttons, the
// setups', take-over and status columns built, then drawn with the
// interface. Run from the build folder. Figures only; docs/interface.md
// keeps them.
#include "bench/quiet_interface.h"
#include "core/screen.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "ui/connections_list.h"
#include "ui/control_list.h"
#include "ui/interface_drawing.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace qv;

void BM_ConnectionsList(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    const auto count = static_cast<int32_t>(state.range(0));
    g_connections = {};
    g_connections.count = count;
    for (int32_t i = 0; i < count; ++i) {
        Conn& conn = g_connections.connections[static_cast<size_t>(i)];
        conn.id = static_cast<uint8_t>(i + 1);
        conn.admin = i == 0 ? 1 : 0;
        std::snprintf(conn.playerName, sizeof conn.playerName, "^%dDriver %d", i % 8, count - i);
        std::snprintf(conn.userName, sizeof conn.userName, "user%d", i);
    }
    SortConnNames();
    g_multiplayer.gameActive = true;
    g_multiplayer.hosting = true;
    Screen owner;
    for (auto _ : state) {
        ResetControlList();
        DrawConnectionList(&owner, CONN_LIST_BUTTONS, true, true);
        DrawInterface();
    }
    g_multiplayer = {};
    g_connections = {};
}
BENCHMARK(BM_ConnectionsList)->Arg(48)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
