// Runs arbitrary store frames through the dispatcher of a three-machine
// session with players and cars, as the host's and as a guest's machine: no
// packet crashes a handler, the race keeps at most 32 players with distinct
// ids, and both machines refuse the same packets (until the guest is told to
// leave: its session ends there).
//
// Input: frames of [sender index byte][length byte][packets ...].
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void StartSession(int32_t own) {
    qv::g_multiplayer = {};
    qv::g_multiplayer.hosting = own == 0;
    qv::g_multiplayer.gameActive = true;
    qv::g_racePath = {};
    qv::g_racePath.worldLoaded = true;
    qv::ResetNetGame(3, own);
    for (int32_t i = 0; i < 3; ++i) qv::g_connections.connections[i].id = static_cast<uint8_t>(100 + i);
    qv::RaceState& race = qv::CreateRaceState();
    for (int32_t i = 0; i < 3; ++i) {
        qv::RacePlayer& player = race.players[race.playerCount++];
        player.join.playerId = static_cast<uint8_t>(1 + i);
        player.join.connectionIndex = static_cast<uint8_t>(i);
        player.join.kind = i == own ? qv::PLAYER_LOCAL_HUMAN : qv::PLAYER_REMOTE_HUMAN;
        player.car = new qv::CarObject;
        player.car->isRemote = i != own;
    }
}

std::vector<bool> Run(int32_t own, const uint8_t* data, size_t size) {
    StartSession(own);
    std::vector<bool> verdicts;
    size_t at = 0;
    for (int32_t frames = 0; at + 2 <= size && frames < 64; ++frames) {
        const int32_t sender = data[at] % 3;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* frame = data + at + 2;
        at += 2 + length;
        // The gate's verdicts of this frame's packets, before they run.
        for (size_t p = 0; p < length;) {
            const size_t n = frame[p];
            if (n == 0 || p + 1 + n > length) break;
            const uint8_t* packet = frame + p + 1;
            verdicts.push_back(qv::StorePacketSize(packet[0]) == n && qv::StorePacketAllowed(sender, packet));
            p += 1 + n;
        }
        for (int32_t i = 0; i < qv::g_connections.count; ++i) {
            qv::Conn& conn = qv::g_connections.connections[i];
            while (conn.storeFrameCount <= qv::g_netFrames.processedFrame)
                qv::PushStoreFrame(conn, i == sender ? frame : nullptr,
                                   i == sender ? static_cast<uint32_t>(length) : 0);
        }
        qv::ProcessStoreFrame();
        qv::ResetStoreBlock();
        // A machine whose own connection was told to leave ends its session there.
        if (qv::OwnConn() == nullptr || qv::OwnConn()->remove) break;
        qv::Conn& ownConn = *qv::OwnConn();
        ownConn.readPosition = ownConn.writePosition;
        ownConn.storeFrameCount = qv::g_netFrames.processedFrame;
        const qv::RaceState& race = *qv::g_raceState;
        Check(race.playerCount >= 0 && race.playerCount <= qv::kMaxRacePlayers);
        for (int32_t i = 0; i < race.playerCount; ++i)
            Check(race.FindSlotIndexById(race.players[i].join.playerId) == i);
    }
    // A ready packet may have started a race: it ends as the program ends one.
    if (qv::g_gameSession != nullptr) {
        qv::RequestGameExit();
        qv::RunGameSessionFrame();
    }
    qv::DeleteRaceState();
    qv::g_sessionState = qv::SESSION_STATE_IDLE;
    qv::g_sessionKind = qv::SESSION_NONE;
    return verdicts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<bool> host = Run(0, data, size);
    const std::vector<bool> guest = Run(1, data, size);
    // The guest may have left earlier; until then both saw the same.
    const size_t common = std::min(host.size(), guest.size());
    Check(std::equal(host.begin(), host.begin() + static_cast<long>(common), guest.begin()));
    return 0;
}
