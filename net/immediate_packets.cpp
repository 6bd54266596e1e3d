/*
 * Checks, limits and dispatches packets by their leading type byte. HandleImmediatePacket asks
 * CheckImmediatePacket for a verdict from the type table, then drops repeated requests and calls
 * the entry in g_handlers. A rejected packet closes its sender's link through RejectInvalidPacket,
 * while an ignored one leaves no trace. The handlers for chat, host messages and prefixes live
 * here; the session's other handlers are installed beside them on first use. The per-id times and
 * the host's prefixes last for one session and are cleared by ResetImmediatePackets.
 */
#include "net/immediate_packets.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/text_codes.h"
#include "net/admin_commands.h"
#include "net/connections.h"
#include "net/messages.h"
#include "net/race_link_prefix.h"
#include "net/replay/mpr_recorder.h"
#include "net/session_immediates.h"
#include "net/session_links.h"
#include "net/tcp_link.h"
#include "platform/clock.h"
#include "world/interface_sound_listener.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

// A 0 entry is an unused slot; IsPrivateChat therefore tests for a 0 character before it searches,
// or an empty line would match.
std::array<char, 8> g_hostMessagePrefixes{};

namespace {

constexpr uint32_t kChatFloodMs = 500;
constexpr uint32_t kRequestFloodMs = 1000; // a track or race-seeds request
// Indexed by code page minus one: page 1 gives 'L', page 3 gives 'T', page 10 gives 'K'.
constexpr const char* kCodePageLetters = "LETBJCGHSK";

// Every handled type with its size and sender rule.
constexpr std::array<ImmediateTypeInfo, 27> kImmediateTypes{{
    {MPI_CHAT, 0, IMSIZE_CHAT, IMDIR_BOTH},
    {MPI_JOIN_REQUEST, 68, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_TRACK_REQUEST, 36, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_KICK_VOTE, 4, IMSIZE_FIXED, IMDIR_BOTH},
    {MPI_JOIN_READY, 4, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_TRACK_READY, 4, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_JOIN_NAME, 36, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_BYE, 4, IMSIZE_FIXED, IMDIR_BOTH}, // on a guest: from the host only (below)
    {MPI_CLOCK_SYNC, 12, IMSIZE_FIXED, IMDIR_FROM_HOST},
    {MPI_KICK_VOTE_STATE, 56, IMSIZE_FIXED, IMDIR_FROM_HOST},
    {MPI_RACE_SEEDS_REQUEST, 4, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_BUTTON_DEL, 8, IMSIZE_FIXED, IMDIR_BOTH},
    {MPI_MESSAGE, 68, IMSIZE_FIXED, IMDIR_FROM_HOST},
    {MPI_USE_TCP, 4, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_BUTTON, 0, IMSIZE_RACELINK, IMDIR_FROM_HOST},
    {MPI_BUTTON_CLICK, 8, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_BUTTON_TYPE, 104, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_MASTER_REPORT, 4, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_RESYNC, 132, IMSIZE_FIXED, IMDIR_FROM_HOST},
    {MPI_CODE_CHECK, 36, IMSIZE_FIXED, IMDIR_FROM_HOST},
    {MPI_CODE_CHECK_REPLY, 36, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_SKIN, 24, IMSIZE_FIXED, IMDIR_BOTH},
    {MPI_AUTO_ACTION, 4, IMSIZE_FIXED, IMDIR_FROM_HOST},
    {MPI_CAR_RESET, 24, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_ADMIN_BAN, 4, IMSIZE_FIXED, IMDIR_TO_HOST},
    {MPI_PREFIXES, 12, IMSIZE_FIXED, IMDIR_FROM_HOST},
    {MPI_HOST_LIMITS, 8, IMSIZE_FIXED, IMDIR_FROM_HOST},
}};

// Sized for every uint8_t value, so a type byte can index it unchecked. The MPI_CHAT entry doubles
// as the mark that the built-in handlers are installed.
std::array<ImmediateHandler, 256> g_handlers{};

// The last time each connection id did something it may do only so often;
// by id, since an index moves when an earlier connection leaves.
class PerIdTimes {
public:
    // True when id's last time is closer than `gapMs`; otherwise now becomes its time.
    bool TooSoon(uint8_t id, uint32_t gapMs) {
        const uint32_t now = platform::Milliseconds();
        // Unsigned subtraction keeps the gap right when the clock wraps. A refused try does not
        // move the time: with a 500 ms gap and a try every 200 ms, those at 0, 600 and 1200 pass.
        if (seen_[id] && now - lastMs_[id] < gapMs) return true;
        seen_[id] = true;
        lastMs_[id] = now;
        return false;
    }
    void Forget(uint8_t id) { seen_[id] = false; }
    void Clear() { seen_.fill(false); }

private:
    std::array<uint32_t, 256> lastMs_{};
    // Kept apart from the times because 0 is a valid clock reading; lastMs_ means something only
    // where this is true.
    std::array<bool, 256> seen_{};
};

PerIdTimes g_chatTimes;
// Separate from the chat times, so a chat line does not hold back a request that follows it.
PerIdTimes g_requestTimes;

bool ChatShapeValid(const uint8_t* packet, int32_t size) {
    // The lower bound comes first so that bytes 1 and size - 1 exist when read. The upper bound is
    // what lets HandleChat and ForwardChat use buffers with room for 100 packet bytes.
    return size >= 8 && size <= 100 && size % 4 == 0 && packet[1] == size && packet[size - 1] == 0;
}

bool SizeValid(const ImmediateTypeInfo& info, const uint8_t* packet, int32_t size) {
    switch (info.sizeRule) {
    case IMSIZE_FIXED: return size == info.size;
    // 252 is the largest multiple of 4 that byte 1 can hold.
    case IMSIZE_RACELINK: return size >= 12 && size <= 252 && size % 4 == 0 && packet[1] == size;
    case IMSIZE_CHAT: return true; // its own rule: out of shape is ignored, never rejected
    }
    return false;
}

bool IsPrivateChat(const uint8_t* packet, bool isHost) {
    const char first = static_cast<char>(packet[4]);
    if (IsRaceLinkPrefix(first)) return true;
    // The host's prefix list counts on a guest only; the host itself goes by IsRaceLinkPrefix
    // alone.
    return !isHost && first != 0 &&
           std::find(g_hostMessagePrefixes.begin(), g_hostMessagePrefixes.end(), first) != g_hostMessagePrefixes.end();
}

uint8_t ConnectionId(int32_t index) {
    return index >= 0 && index < g_connections.count ? g_connections.connections[static_cast<size_t>(index)].id : 0;
}

// The chat packet [size][2][sender id][1][packet] to every other guest link.
void ForwardChat(const uint8_t* packet, int32_t size, uint8_t senderId) {
    // The first byte counts what follows it: a 12-byte line gives 15 in a 16-byte frame. The
    // longest line gives 103, which still fits the byte.
    uint8_t frame[4 + 100] = {static_cast<uint8_t>(size + 3), NETCH_FORWARD, senderId, NETCH_IMMEDIATE};
    std::memcpy(frame + 4, packet, static_cast<size_t>(size));
    for (int32_t i = 0; i < g_netClients.established; ++i) {
        const NetClient& link = g_netClients.slots[static_cast<size_t>(i)];
        if (link.connId != senderId && link.connId != kJoinerConnId && !link.failed)
            SendNetFrame(i, frame, size + 4, false);
    }
}

// A guest's chat line closer than 500 ms to its last one is dropped.
bool ChatFlood(int32_t connection) {
    // Index 0 is the host's own typing, which has no limit.
    return connection > 0 && g_chatTimes.TooSoon(ConnectionId(connection), kChatFloodMs);
}

// A guest's track or race-seeds request closer than a second to its last
// one is dropped: each makes the host load, refuse or send at once.
bool RequestFlood(const uint8_t* packet, int32_t connection) {
    if (connection <= 0 || !g_netTransport.isHost) return false;
    // Other types must return before TooSoon, which would record them as requests. The two listed
    // types share one time, so a seeds request 300 ms after a track request is dropped.
    if (packet[0] != MPI_TRACK_REQUEST && packet[0] != MPI_RACE_SEEDS_REQUEST) return false;
    return g_requestTimes.TooSoon(ConnectionId(connection), kRequestFloodMs);
}

void HandleChat(const uint8_t* received, int32_t size, int32_t connection) {
    const bool isHost = g_netTransport.isHost;
    // Comes before the command branch, so admin commands from guests are limited as well.
    if (isHost && ChatFlood(connection)) return;
    uint8_t packet[100];
    // Cleaning needs a writable copy. The copy is also what gets recorded and forwarded, so the
    // other guests receive the cleaned text.
    std::memcpy(packet, received, static_cast<size_t>(size));
    // A peer's text never carries control bytes into a line, the log or a terminal.
    MakePeerTextPrintable(reinterpret_cast<char*>(packet + 4), static_cast<size_t>(size - 4));
    const bool isPrivate = IsPrivateChat(packet, isHost);
    if (isHost && packet[4] == '/') {
        char line[100] = {};
        // At most 96 bytes go into 100 zeroed ones, so the line stays terminated.
        std::memcpy(line, packet + 4, static_cast<size_t>(size - 4));
        const CommandOrigin origin = connection == 0 ? ORIGIN_TYPED : ORIGIN_NETWORK_PEER;
        // A command that ran or failed is not shown, recorded or forwarded as chat. A slash line
        // that is no command goes on below like any other line.
        switch (RunAdminCommand(line, connection, origin)) {
        case ADMIN_DONE: return;
        case ADMIN_FAILED: ReportToUser(AdminErrorText(), connection); return;
        case ADMIN_NOT_A_COMMAND: break;
        }
    }
    GetInterfaceSoundListener().Play(1);
    AddChatLine(packet, static_cast<size_t>(size), connection);
    // A private line is shown on this machine but kept out of the replay and away from the other
    // guests.
    if (!isPrivate) StashImmediatePacket(MprStashFrame(), connection, static_cast<uint32_t>(size), packet);
    if (isHost && !isPrivate) ForwardChat(packet, size, ConnectionId(connection));
}

void HandleMessage(const uint8_t* packet, int32_t, int32_t) {
    char text[kMessagePacketTextSize] = {};
    std::memcpy(text, packet + 4, kMessagePacketTextSize - 1); // byte 67 is the terminator
    MakePeerTextPrintable(text, sizeof text);
    // Unsigned, because 0x8B and 0x9B would be negative in a signed char and fail the comparison
    // below.
    const uint8_t first = static_cast<uint8_t>(text[0]);
    if (first == ':' || first == 0x8B || first == 0x9B) {
        AddPlainLine(text, kColourInfo);
    } else {
        bool known = false;
        const char* translated = TranslateKnownText(text, known);
        const int32_t codePage = packet[3];
        // A known text wins over the code page. A page outside 1 to 10 adds no prefix, which also
        // keeps the letter index in range.
        if (known) {
            AddSystemLine(translated, kColourInfo);
        } else if (codePage >= 1 && codePage <= 10) {
            // Two more bytes than the text buffer, for the '^' and the page letter.
            char line[kMessagePacketTextSize + 2];
            std::snprintf(line, sizeof line, "^%c%s", kCodePageLetters[codePage - 1], text);
            AddPlainLine(line, kColourInfo);
        } else {
            AddPlainLine(text, kColourInfo);
        }
    }
    GetInterfaceSoundListener().Play(2);
}

void HandlePrefixes(const uint8_t* packet, int32_t, int32_t) {
    // The table's fixed size of 12 guarantees these 8 bytes after the 4-byte head.
    std::memcpy(g_hostMessagePrefixes.data(), packet + 4, g_hostMessagePrefixes.size());
}

void InstallBuiltInHandlers() {
    // Set first because it is the installed mark: a SetImmediateHandler call made while the
    // session's handlers go in would otherwise start the installation again.
    g_handlers[MPI_CHAT] = HandleChat;
    InstallSessionImmediateHandlers();
    g_handlers[MPI_MESSAGE] = HandleMessage;
    g_handlers[MPI_PREFIXES] = HandlePrefixes;
}

} // namespace

const ImmediateTypeInfo* FindImmediateType(uint8_t type) {
    for (const ImmediateTypeInfo& info : kImmediateTypes)
        if (info.type == type) return &info;
    return nullptr;
}

ImmediateVerdict CheckImmediatePacket(const uint8_t* packet, int32_t size, int32_t connection, bool isHost,
                                      bool forwarded) {
    // An empty packet has no type byte to look up.
    if (size < 1) return IMM_REJECT;
    const ImmediateTypeInfo* info = FindImmediateType(packet[0]);
    if (!info) return IMM_IGNORE;
    // Sender rules come before the size rule, so a misdirected packet does not cost a link: a
    // 5-byte MPI_TRACK_REQUEST is ignored on a guest but rejected on the host.
    if (info->direction == IMDIR_TO_HOST && !isHost) return IMM_IGNORE;
    const bool fromHostOnly = info->direction == IMDIR_FROM_HOST || (info->type == MPI_BYE && !isHost);
    if (fromHostOnly && (connection != 0 || forwarded)) return IMM_IGNORE;
    if (!SizeValid(*info, packet, size)) return IMM_REJECT;
    if (info->sizeRule == IMSIZE_CHAT && !ChatShapeValid(packet, size)) return IMM_IGNORE;
    return IMM_HANDLE;
}

void SetImmediateHandler(uint8_t type, ImmediateHandler handler) {
    // The built-ins go in first; installed later, they would overwrite the handler set here. A
    // null handler leaves its type checked but without effect.
    if (!g_handlers[MPI_CHAT]) InstallBuiltInHandlers();
    g_handlers[type] = handler;
}

void HandleImmediatePacket(const uint8_t* packet, int32_t connection, int32_t size, bool forwarded) {
    if (!g_handlers[MPI_CHAT]) InstallBuiltInHandlers();
    // The minimum of 1 lets packets from connection 0 through while the connection table is still
    // empty.
    if (connection < 0 || connection >= std::max(g_connections.count, 1)) return;
    switch (CheckImmediatePacket(packet, size, connection, g_netTransport.isHost, forwarded)) {
    case IMM_REJECT: RejectInvalidPacket(connection, size > 0 ? packet[0] : 0); return;
    case IMM_IGNORE: return;
    case IMM_HANDLE: break;
    }
    // Runs after the verdict, so a request of the wrong size still closes the link instead of
    // being dropped as a repeat.
    if (RequestFlood(packet, connection)) return;
    if (const ImmediateHandler handler = g_handlers[packet[0]]) handler(packet, size, connection);
}

void RejectInvalidPacket(int32_t connection, int32_t type) {
    char line[kMessageLineSize];
    // The host has no link to itself, so its own bad packet is only reported.
    const int32_t link = connection == 0 && g_netTransport.isHost ? -1 : FindClientForConn(connection, nullptr);
    if (link < 0) {
        std::snprintf(line, sizeof line, msg::InvalidNoConnection, type);
        AddSystemLine(line, kColourError);
        return;
    }
    NetClient& client = g_netClients.slots[static_cast<size_t>(link)];
    if (client.failed) return; // the rest of what it sent before it was closed says nothing new
    std::snprintf(line, sizeof line, msg::InvalidRejecting, type, connection);
    AddSystemLine(line, kColourError);
    FailNetClient(client);
}

void ForgetConnectionTimes(uint8_t id) {
    g_chatTimes.Forget(id);
    g_requestTimes.Forget(id);
}

// The installed handlers stay, since they belong to the program and not to a session.
void ResetImmediatePackets() {
    g_chatTimes.Clear();
    g_requestTimes.Clear();
    g_hostMessagePrefixes.fill(0);
}

} // namespace qv
