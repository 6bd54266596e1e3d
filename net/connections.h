// The connection table: one record per machine in the multiplayer session.
//
// Until the multiplayer session exists nothing fills it, so it holds no
// connection; tests fill it to stand for connected players.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr int32_t kMaxConnections = 48;
inline constexpr size_t kPlayerNameSize = 24;

struct Connection {
    uint8_t id = 0; // the connection id that peers and RaceLink programs know it by
    char playerName[kPlayerNameSize] = {};
};

struct ConnectionTable {
    int32_t count = 0; // connections in use, from index 0
    std::array<Connection, kMaxConnections> connections;
};

extern ConnectionTable g_connections;

// A host drops every guest: only its own connection (index 0) stays.
void RemoveGuestConns();

} // namespace qv
