#include "net/connections.h"

#include "core/message_lines.h"
#include "net/store_ring.h"
#include "race/race_state.h"

#include <algorithm>
#include <cstring>

namespace qv {

ConnectionTable g_connections;

Conn* FindConnById(uint8_t id) {
    const int32_t index = FindConnIndexById(id);
    return index < 0 ? nullptr : &g_connections.connections[index];
}

int32_t FindConnIndexById(uint8_t id) {
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (g_connections.connections[i].id == id) return i;
    return -1;
}

int32_t FindGuestConnIndex(uint8_t id) {
    for (int32_t i = 1; i < g_connections.count; ++i)
        if (g_connections.connections[i].id == id) return i;
    return 0;
}

Conn* OwnConn() {
    if (g_connections.ownIndex < 0 || g_connections.ownIndex >= g_connections.count) return nullptr;
    return &g_connections.connections[g_connections.ownIndex];
}

void RemoveGuestConns() {
    for (int32_t i = g_connections.count - 1; i >= 1; --i) RemoveConn(i);
}

static_assert(kSenderNameSize == kPlayerNameSize);

bool FindConnectionSender(int32_t source, MessageLineSender& sender) {
    if (source < 0 || source >= std::min(g_connections.count, kMaxConnections)) return false;
    const Connection& connection = g_connections.connections[source];
    std::memcpy(sender.name, connection.playerName, sizeof sender.name);
    sender.name[kSenderNameSize - 1] = '\0';
    sender.connectionId = connection.id;
    const RacePlayer* player = FindConnectionPlayer(connection);
    sender.playerId = player ? player->join.playerId : 0;
    return true;
}

} // namespace qv
