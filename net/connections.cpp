/*
 * Looks up, orders and labels the records of g_connections, which the rest of the program shares.
 * Lookups go by id or index and scan only the slots in use. The display order is a separate list
 * of indexes, so sorting by name never moves a record; it has to be rebuilt with SortConnNames
 * after names or connections change.
 */
#include "net/connections.h"

#include "core/message_lines.h"
#include "net/store_ring.h"
#include "race/race_state.h"

#include "core/text_codes.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qv {

ConnectionTable g_connections;

// The pointer leads into the table itself, not to a copy.
Conn* FindConnById(uint8_t id) {
    const int32_t index = FindConnIndexById(id);
    return index < 0 ? nullptr : &g_connections.connections[index];
}

int32_t FindConnIndexById(uint8_t id) {
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (g_connections.connections[i].id == id) return i;
    return -1;
}

// The search starts at 1, so the host's id also gives 0, which can mean "none" because slot 0 is
// never a guest.
int32_t FindGuestConnIndex(uint8_t id) {
    for (int32_t i = 1; i < g_connections.count; ++i)
        if (g_connections.connections[i].id == id) return i;
    return 0;
}

Conn* OwnConn() {
    // Also covers a joining guest, whose index is still kNoOwnConnection (-1).
    if (g_connections.ownIndex < 0 || g_connections.ownIndex >= g_connections.count) return nullptr;
    return &g_connections.connections[g_connections.ownIndex];
}

void RemoveGuestConns() {
    // Runs from the last down, so a removal cannot shift a record that is still to be visited.
    for (int32_t i = g_connections.count - 1; i >= 1; --i) RemoveConn(i);
}

void SortConnNames() {
    ConnectionTable& table = g_connections;
    const int32_t count = std::clamp(table.count, 0, kMaxConnections);
    // Each name once without its colour codes, in lower case, for the comparisons.
    char keys[kMaxConnections][kPlayerNameSize + 1];
    for (int32_t i = 0; i < count; ++i) {
        char* key = keys[i];
        StripColourCodes(key, table.connections[static_cast<size_t>(i)].playerName, kPlayerNameSize, 0);
        key[kPlayerNameSize] = '\0';
        for (char* c = key; *c != '\0'; ++c)
            *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    table.order[0] = 0;
    // An insertion sort that stops at position 1, which keeps the host first. With guests "bob",
    // "Al" and "BOB" in slots 1 to 3 the order becomes 0, 2, 1, 3: equal names stay in slot order.
    for (int32_t i = 1; i < count; ++i) {
        int32_t j = i;
        for (; j > 1 && std::strcmp(keys[table.order[static_cast<size_t>(j - 1)]], keys[i]) > 0; --j)
            table.order[static_cast<size_t>(j)] = table.order[static_cast<size_t>(j - 1)];
        table.order[static_cast<size_t>(j)] = static_cast<uint8_t>(i);
    }
    for (int32_t i = count; i < kMaxConnections; ++i) table.order[static_cast<size_t>(i)] = 0;
}

int32_t ConnAtDisplayPosition(int32_t position) {
    if (position < 0 || position >= kMaxConnections) return 0;
    const int32_t index = g_connections.order[static_cast<size_t>(position)];
    // The order can be older than the table, so an index past the count falls back to 0.
    return index < g_connections.count ? index : 0;
}

void SetConnControlLabel(const RacePlayer& player) {
    const int32_t index = player.join.connectionIndex;
    if (player.join.kind > PLAYER_REMOTE_HUMAN || index >= g_connections.count) return;
    const uint16_t flags = player.join.flags;
    const char* label = kControlLabelWheel;
    // The first matching flag wins, mouse before keys; a player with none of them counts as
    // steering by wheel.
    if ((flags & kPlayerFlagMouse) != 0)
        label = kControlLabelMouse;
    else if ((flags & kPlayerFlagKeysPlain) != 0)
        label = kControlLabelKeysPlain;
    else if ((flags & kPlayerFlagKeysHelped) != 0)
        label = kControlLabelKeysHelped;
    g_connections.connections[static_cast<size_t>(index)].controlLabel = label;
}

// FindConnectionSender copies as many bytes as the sender's name holds; a larger one would read
// past playerName.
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
