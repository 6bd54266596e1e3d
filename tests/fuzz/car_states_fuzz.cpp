// Arbitrary car states into a live race of three machines: as the host
// (byte 0 bit 0 clear; its second guest asked for TCP positions when bit 1
// is set) or as the guest of connection 1. The rest is steps of
// [kind][length][bytes]: kind % 4 is 0 a datagram (on the host from guest
// kind/4 % 2, or from an endpoint no guest has when kind & 8), 1 a TCP
// positions frame from connection kind/4 % 3, 2 kind/4 network frames on,
// 3 the due states handed to their cars. A car without a body model cannot
// step, so the host runs without a window (it reckons remote cars on) and
// the guest takes the states as a replay would, without contacts.
// No player of a machine's own takes a state, the host takes a player's
// only from its own machine and at its rate, and no car is left with motion
// that is not finite.
#include "core/program_state.h"
#include "net/car_states.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/store_ring.h"
#include "net/tcp_link.h"
#include "platform/net_memory.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

qv::platform::MemoryNetTransport g_net;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr uint32_t kBaseFrame = 5000;
constexpr int32_t kStartStep = 3000;
constexpr qv::platform::NetEndpoint kGuestUdp[2] = {{0x0A000002, 5002}, {0x0A000003, 5003}};

qv::RaceState& StartRace(int32_t own, bool tcpPositions) {
    using namespace qv;
    g_multiplayer = {};
    g_multiplayer.hosting = own == 0;
    g_multiplayer.gameActive = true;
    g_netTransport.isHost = own == 0;
    ResetNetGame(3, own);
    for (int32_t i = 0; i < 3; ++i) g_connections.connections[i].id = static_cast<uint8_t>(100 + i);
    if (own == 0) {
        for (int32_t i = 0; i < 2; ++i) {
            NetClient& link = g_netClients.slots[static_cast<size_t>(i)];
            link = {};
            link.connId = static_cast<uint8_t>(101 + i);
            link.udpAddress = kGuestUdp[i];
        }
        g_netClients.slots[1].tcpPositions = tcpPositions ? 1 : 0;
        g_netClients.established = 2;
    }
    g_netFrames.sessionBaseFrame = kBaseFrame;
    g_netFrames.sendFrame = kBaseFrame + kStartStep;
    RaceState& race = CreateRaceState();
    race.step = kStartStep;
    // Players 1-3 of connections 0-2, and player 4 of connection 1 too.
    for (int32_t i = 0; i < 4; ++i) {
        RacePlayer& player = race.players[race.playerCount++];
        const int32_t connection = i == 3 ? 1 : i;
        player.join.playerId = static_cast<uint8_t>(1 + i);
        player.join.connectionIndex = static_cast<uint8_t>(connection);
        player.join.kind = connection == own ? PLAYER_LOCAL_HUMAN : PLAYER_REMOTE_HUMAN;
        player.car = new CarObject;
        player.car->isRemote = connection != own;
        player.car->gearCount = 7;
        player.car->stepCount = static_cast<uint32_t>(kStartStep);
    }
    g_sessionState = SESSION_STATE_LIVE;
    g_hostLevel = own == 0 ? HOST_LEVEL_INVISIBLE : HOST_LEVEL_ORDINARY;
    g_multiplayer.replayPlaying = own != 0;
    return race;
}

bool Finite(const qv::FloatVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    using namespace qv;
    platform::SetNetTransport(&g_net);
    const int32_t own = data[0] & 1;
    RaceState& race = StartRace(own, (data[0] & 2) != 0);
    ResetCarStates();
    bool sent[3] = {};
    for (size_t at = 1; at + 2 <= size;) {
        const uint8_t kind = data[at];
        const int32_t length = static_cast<int32_t>(std::min<size_t>(data[at + 1], size - at - 2));
        const uint8_t* bytes = data + at + 2;
        at += 2 + static_cast<size_t>(length);
        switch (kind % 4) {
        case 0:
            if (own != 0) {
                sent[0] = true;
                ReceiveGuestCarStates(bytes, length);
            } else if ((kind & 8) != 0) {
                ReceiveHostCarStates({0x0A000009, 5009}, bytes, length);
            } else {
                const int32_t link = kind / 4 % 2;
                sent[1 + link] = true;
                ReceiveHostCarStates(kGuestUdp[link], bytes, length);
            }
            break;
        case 1: {
            const int32_t sender = kind / 4 % 3;
            sent[sender] = true;
            ReceiveTcpPositions(sender, bytes, length);
            break;
        }
        case 2:
            g_netFrames.sendFrame += kind / 4u;
            race.step += kind / 4;
            for (int32_t i = 0; i < race.playerCount; ++i)
                if (race.players[i].car != nullptr) race.players[i].car->stepCount = static_cast<uint32_t>(race.step);
            break;
        default:
            ApplyDueCarStates();
            break;
        }
        for (int32_t i = 0; i < race.playerCount; ++i) {
            const RacePlayer& player = race.players[i];
            // The host relays every machine's states to a guest: the guest
            // takes none for its own players, the host only the sender's.
            if (player.stateWaiting != 0)
                Check(player.join.connectionIndex != own && (own != 0 || sent[player.join.connectionIndex]));
            Check(player.stateRateCount <= kMaxCarStatesPerSecond);
            if (player.car != nullptr) Check(Finite(player.car->velocity) && Finite(player.car->angularMomentum));
        }
    }
    RelayCarStates();
    ResetCarStates();
    DeleteRaceState();
    g_sessionState = SESSION_STATE_IDLE;
    g_netClients.established = 0;
    for (int32_t i = 0; i < 2; ++i) g_netClients.slots[static_cast<size_t>(i)] = {};
    ResetNetGame(0, 0);
    g_multiplayer = {};
    g_netTransport.isHost = true;
    g_hostLevel = HOST_LEVEL_ORDINARY;
    platform::SetNetTransport(nullptr);
    return 0;
}
