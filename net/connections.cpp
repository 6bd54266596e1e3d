#include "net/connections.h"

namespace qv {

ConnectionTable g_connections;

void RemoveGuestConns() {
    for (int32_t i = 1; i < g_connections.count && i < kMaxConnections; ++i) g_connections.connections[i] = {};
    if (g_connections.count > 1) g_connections.count = 1;
}

} // namespace qv
