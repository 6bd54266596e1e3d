// The host's watch on a driver going the wrong way round: a counter that
// grows faster with the throttle open, warnings as it passes 15 and 45, and
// the host's automatic action (kick, ban or spectate) at 60.
#include "core/settings.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/session_links.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"

namespace qv {
namespace {

constexpr int32_t kWarnAt = 15;
constexpr int32_t kSecondWarnAt = 45;
constexpr int32_t kActAt = 60;

enum WrongWayActionKind : uint8_t {
    WRONG_WAY_WARNING = 0,
    WRONG_WAY_KICK = 1,
    WRONG_WAY_BAN = 2,
    WRONG_WAY_SPECTATE = 3,
};

// A player the computer drives is sent to the spectators; a person gets the host's choice.
uint8_t AutomaticAction(const RacePlayer& player) {
    if (player.join.kind == PLAYER_LOCAL_AI || player.join.kind == PLAYER_REMOTE_AI) return WRONG_WAY_SPECTATE;
    return static_cast<uint8_t>(g_settings.autoKick);
}

bool Crossed(int32_t before, int32_t after, int32_t mark) {
    return before < mark && mark <= after;
}

} // namespace

int32_t CarObject::CountWrongWay() {
    // 1, 2.
    if (g_multiplayer.raceFlags & kRaceFlagWrongWayAllowed) return 0;
    const int32_t before = wrongWayCounter;
    if (gear == 1)
        wrongWayCounter += 1;
    else
        wrongWayCounter += controls[CTRL_THROTTLE] > 0x4000 ? 6 : controls[CTRL_THROTTLE] > 0x800 ? 3 : 1;

    // 3.
    const int32_t level = Crossed(before, wrongWayCounter, kActAt)         ? 3
                          : Crossed(before, wrongWayCounter, kSecondWarnAt) ? 2
                          : Crossed(before, wrongWayCounter, kWarnAt)       ? 1
                                                                            : 0;
    if (level == 0) return 0;

    // 4.
    const RacePlayer* player = qv::FindRacePlayer(this);
    if (!player) return 0;
    if (level == 3) {
        WrongWayAction();
        return level;
    }
    const uint8_t action = level == 1 ? uint8_t{WRONG_WAY_WARNING} : AutomaticAction(*player);
    const uint8_t packet[4] = {MPI_AUTO_ACTION, player->join.playerId, action, 2};
    const int32_t connection = player->join.connectionIndex;
    if (connection >= 0 && connection < g_connections.count)
        SendImmediateToConn(packet, sizeof packet, g_connections.connections[static_cast<size_t>(connection)].id);
    return level;
}

void CarObject::WrongWayAction() {
    const RacePlayer* player = qv::FindRacePlayer(this);
    if (!player) return;
    const uint8_t action = AutomaticAction(*player);
    const uint8_t packet[4] = {MPI_AUTO_ACTION, player->join.playerId, action, 2};
    // The guests act on it; the host's own player is never kicked.
    SendImmediateToGuestLinks(packet, sizeof packet);
    if (action == WRONG_WAY_SPECTATE) {
        const uint8_t leave[4] = {MPS_RACE_CONTROL, 9, player->join.playerId, RACE_EXIT_SILENT};
        AddStorePacket(leave, sizeof leave);
        SendStoreFrame();
        return;
    }
    // The host's own connection is never kicked.
    const int32_t index = player->join.connectionIndex;
    if (action != WRONG_WAY_KICK && action != WRONG_WAY_BAN) return;
    if (index <= 0 || index >= g_connections.count || index == g_connections.ownIndex) return;
    Conn& connection = g_connections.connections[static_cast<size_t>(index)];
    connection.fatalState = 1;
    connection.leaveReason = action == WRONG_WAY_KICK ? CONN_LEAVE_KICKED : CONN_LEAVE_BANNED;
    if (action == WRONG_WAY_BAN) BanUserByName(connection.userName);
}

} // namespace qv
