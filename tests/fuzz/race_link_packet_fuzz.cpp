// One packet of any bytes into a RaceLink slot in each of its states, over
// TCP or UDP. Byte 0: bit 0 UDP, bit 1 the program sent its RLI first, bit 2
// an admin password is set; the rest is the packet, sent as it is (TCP: as
// stream bytes, so it may frame as several packets or none).
#include "core/game_clock.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "links/racelink/race_link.h"
#include "platform/clock.h"
#include "platform/net_memory.h"

#include <cstdio>
#include <vector>

namespace {

qv::platform::MemoryNetTransport g_raceLinkNet;

std::vector<uint8_t> InitBytes() {
    std::vector<uint8_t> init(44, 0);
    init[0] = 44;
    init[1] = 1;
    init[2] = 1;
    init[28] = 'f';
    return init;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    using qv::platform::kLoopbackAddress;
    qv::g_messageArea = {};
    qv::g_leaveRequest = {};
    qv::platform::SetNetTransport(&g_raceLinkNet);
    uint32_t now = 1000;
    qv::platform::SetClockSource([&now] { return now; });
    std::snprintf(qv::g_settings.gameAdmin, sizeof qv::g_settings.gameAdmin, "%s", data[0] & 4 ? "pw" : "");
    const qv::GameClock clock = qv::g_gameClock;
    if (!qv::OpenRaceLink(0)) __builtin_trap();
    const qv::platform::NetEndpoint server{kLoopbackAddress, static_cast<uint16_t>(qv::RaceLinkPort())};
    const std::vector<uint8_t> packet(data + 1, data + size);
    qv::platform::NetError error;
    int32_t program = qv::platform::kNoSocket;
    const bool udp = data[0] & 1;
    if (udp) {
        const qv::platform::NetEndpoint from{kLoopbackAddress, 50000};
        if (data[0] & 2) g_raceLinkNet.InjectDatagram(server, from, InitBytes());
        g_raceLinkNet.InjectDatagram(server, from, packet);
    } else {
        program = g_raceLinkNet.ConnectFrom({kLoopbackAddress, 0}, server, error);
        qv::PollRaceLink();
        if (data[0] & 2) g_raceLinkNet.Send(program, InitBytes().data(), 44, error);
        g_raceLinkNet.Send(program, packet.data(), packet.size(), error);
    }
    qv::PollRaceLink();
    now += 31000; // keep-alives, and a time-out for a TCP program that never sent its RLI
    qv::PollRaceLink();
    qv::CloseRaceLink();
    if (program != qv::platform::kNoSocket) g_raceLinkNet.Close(program);
    qv::g_gameClock = clock;
    qv::g_settings.gameAdmin[0] = '\0';
    qv::platform::SetClockSource({});
    qv::platform::SetNetTransport(nullptr);
    return 0;
}
