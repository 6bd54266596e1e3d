// The list of hosts and the meeting room on the quiet recording device, in
// microseconds of processor time: BM_HostListFrame/1000 is one frame of the
// list's controls with 1000 shown hosts scrolled to the middle, drawn with the
// interface; BM_RefilterHostList/1000 builds the shown list of 1000 checked
// hosts again (sorted by ping); BM_MeetingRoomFrame is a frame of the room
// with 32 users and 60 lines. Run from the build folder. Figures only;
// docs/interface.md keeps them.
#include "bench/quiet_interface.h"
#include "net/host_list.h"
#include "net/meeting_room.h"
#include "ui/control_list.h"
#include "ui/host_list_screen.h"
#include "ui/interface_drawing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace qv;

void FillCheckedHosts(int32_t count) {
    g_hostList = {};
    g_hostList.state = HOSTLIST_SHOWN;
    for (int32_t i = 0; i < count; ++i) {
        HostListEntry e;
        std::snprintf(e.name, sizeof e.name, "^%dHost number %d", i % 8, (i * 7919) % count);
        std::snprintf(e.versionText, sizeof e.versionText, "Z18");
        std::snprintf(e.trackText, sizeof e.trackText, "^LPinecrest Classic");
        e.ping = static_cast<uint16_t>((i * 37) % 300);
        e.connections = static_cast<uint8_t>(i % 17);
        e.connectionLimit = 16;
        e.raceFlags = static_cast<uint16_t>(i % 0x400);
        e.allowedCars = 0xFFFFF;
        e.checkState = i % 50 == 0 ? HOSTCHECK_REJECTED : HOSTCHECK_DONE;
        g_hostList.stored.push_back(e);
    }
}

void BM_HostListFrame(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    const auto count = static_cast<int32_t>(state.range(0));
    FillCheckedHosts(count);
    RefilterHostList();
    g_hostList.scroll = count / 2;
    const auto screen = std::make_unique<HostListScreen>();
    for (auto _ : state) {
        ResetControlList();
        AddHostListControls(screen.get());
        DrawInterface();
    }
    g_hostList = {};
}
BENCHMARK(BM_HostListFrame)->Arg(1000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_RefilterHostList(benchmark::State& state) {
    FillCheckedHosts(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        RefilterHostList();
        benchmark::DoNotOptimize(g_hostList.shown.data());
    }
    g_hostList = {};
}
BENCHMARK(BM_RefilterHostList)->Arg(1000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_MeetingRoomFrame(benchmark::State& state) {
    const bench::QuietScreen quiet;
    if (!quiet.Ready(state)) return;
    FillCheckedHosts(40);
    RefilterHostList();
    ClearMeetingRoom(1, 0);
    for (uint32_t id = 1; id <= kRoomUsers; ++id) {
        char name[24];
        std::snprintf(name, sizeof name, "^%uRacer %u", id % 8, id);
        AddRoomUser(id, name);
    }
    for (int32_t i = 0; i < kRoomLines; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, i % 5 == 0 ? "/me waves %d" : "line %d of the room", i);
        AddRoomChatLine(static_cast<uint32_t>(i % kRoomUsers + 1), ROOMLINE_CHAT, text);
    }
    const auto screen = std::make_unique<HostListScreen>();
    for (auto _ : state) {
        ResetControlList();
        AddHostListControls(screen.get());
        DrawInterface();
    }
    ClearMeetingRoom(0, 0);
    g_hostList = {};
}
BENCHMARK(BM_MeetingRoomFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
