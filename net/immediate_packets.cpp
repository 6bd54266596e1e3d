#include "net/immediate_packets.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "net/admin_commands.h"
#include "net/connections.h"
#include "net/messages.h"
#include "net/race_link_prefix.h"
#include "net/session_immediates.h"
#include "net/tcp_link.h"
#include "platform/clock.h"
#include "world/interface_sound_listener.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

std::array<char, 8> g_hostMessagePrefixes{};

namespace {

constexpr int32_t kChatFloodMs = 500;
constexpr int32_t kMessageSize = 68;
constexpr int32_t kMessageTextSize = 64;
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

std::array<ImmediateHandler, 256> g_handlers{};
std::array<uint32_t, kMaxConnections> g_lastChatMs{};
std::array<bool, kMaxConnections> g_chatSeen{};

bool ChatShapeValid(const uint8_t* packet, int32_t size) {
    return size >= 8 && size <= 100 && size % 4 == 0 && packet[1] == size && packet[size - 1] == 0;
}

bool SizeValid(const ImmediateTypeInfo& info, const uint8_t* packet, int32_t size) {
    switch (info.sizeRule) {
    case IMSIZE_FIXED: return size == info.size;
    case IMSIZE_RACELINK: return size >= 12 && size <= 252 && size % 4 == 0 && packet[1] == size;
    case IMSIZE_CHAT: return true; // its own rule: out of shape is ignored, never rejected
    }
    return false;
}

bool IsPrivateChat(const uint8_t* packet, bool isHost) {
    const char first = static_cast<char>(packet[4]);
    if (IsRaceLinkPrefix(first)) return true;
    return !isHost && first != 0 &&
           std::find(g_hostMessagePrefixes.begin(), g_hostMessagePrefixes.end(), first) != g_hostMessagePrefixes.end();
}

// A text for connection `connection`: itself when 0, else an MPI_MESSAGE to its link.
void SendMessageTo(int32_t connection, const char* text) {
    uint8_t packet[kMessageSize] = {MPI_MESSAGE, 0, 0, 0};
    std::strncpy(reinterpret_cast<char*>(packet + 4), text, kMessageTextSize - 1);
    SendImmediatePacket(FindNetClientByConn(connection), packet, kMessageSize);
}

void ForwardChat(const uint8_t* packet, int32_t size, int32_t connection) {
    uint8_t frame[4 + 100] = {static_cast<uint8_t>(size + 3), NETCH_FORWARD, static_cast<uint8_t>(connection),
                              NETCH_IMMEDIATE};
    std::memcpy(frame + 4, packet, static_cast<size_t>(size));
    for (int32_t i = 0; i < g_netClients.established; ++i) {
        const NetClient& link = g_netClients.slots[static_cast<size_t>(i)];
        if (link.connId != connection && !link.failed) SendNetFrame(i, frame, size + 4, false);
    }
}

void HandleChat(const uint8_t* packet, int32_t size, int32_t connection) {
    const bool isHost = g_netTransport.isHost;
    const bool isPrivate = IsPrivateChat(packet, isHost);
    if (isHost && connection > 0 && connection < kMaxConnections) {
        const auto c = static_cast<size_t>(connection);
        const uint32_t now = platform::Milliseconds();
        if (g_chatSeen[c] && now - g_lastChatMs[c] < kChatFloodMs) return; // a flood: dropped
        g_chatSeen[c] = true;
        g_lastChatMs[c] = now;
    }
    if (isHost && packet[4] == '/') {
        char line[100] = {};
        std::memcpy(line, packet + 4, static_cast<size_t>(size - 4));
        switch (RunAdminCommand(line, connection)) {
        case ADMIN_DONE: return;
        case ADMIN_FAILED: SendMessageTo(connection, AdminErrorText()); return;
        case ADMIN_NOT_A_COMMAND: break;
        }
    }
    GetInterfaceSoundListener().Play(1);
    AddChatLine(packet, static_cast<size_t>(size), connection);
    if (isHost && !isPrivate) ForwardChat(packet, size, connection);
}

void HandleMessage(const uint8_t* packet, int32_t, int32_t) {
    char text[kMessageTextSize] = {};
    std::memcpy(text, packet + 4, kMessageTextSize - 1); // byte 67 is the terminator
    const uint8_t first = static_cast<uint8_t>(text[0]);
    if (first == ':' || first == 0x8B || first == 0x9B) {
        AddPlainLine(text, kColourInfo);
    } else {
        bool known = false;
        const char* translated = TranslateKnownText(text, known);
        const int32_t codePage = packet[3];
        if (known) {
            AddSystemLine(translated, kColourInfo);
        } else if (codePage >= 1 && codePage <= 10) {
            char line[kMessageTextSize + 2];
            std::snprintf(line, sizeof line, "^%c%s", kCodePageLetters[codePage - 1], text);
            AddPlainLine(line, kColourInfo);
        } else {
            AddPlainLine(text, kColourInfo);
        }
    }
    GetInterfaceSoundListener().Play(2);
}

void HandlePrefixes(const uint8_t* packet, int32_t, int32_t) {
    std::memcpy(g_hostMessagePrefixes.data(), packet + 4, g_hostMessagePrefixes.size());
}

void InstallBuiltInHandlers() {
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

ImmediateVerdict CheckImmediatePacket(const uint8_t* packet, int32_t size, int32_t connection, bool isHost) {
    if (size < 1) return IMM_REJECT;
    const ImmediateTypeInfo* info = FindImmediateType(packet[0]);
    if (!info) return IMM_IGNORE;
    if (info->direction == IMDIR_TO_HOST && !isHost) return IMM_IGNORE;
    const bool fromHostOnly = info->direction == IMDIR_FROM_HOST || (info->type == MPI_BYE && !isHost);
    if (fromHostOnly && connection != 0) return IMM_IGNORE;
    if (!SizeValid(*info, packet, size)) return IMM_REJECT;
    if (info->sizeRule == IMSIZE_CHAT && !ChatShapeValid(packet, size)) return IMM_IGNORE;
    return IMM_HANDLE;
}

void SetImmediateHandler(uint8_t type, ImmediateHandler handler) {
    if (!g_handlers[MPI_CHAT]) InstallBuiltInHandlers();
    g_handlers[type] = handler;
}

void HandleImmediatePacket(const uint8_t* packet, int32_t connection, int32_t size) {
    if (!g_handlers[MPI_CHAT]) InstallBuiltInHandlers();
    switch (CheckImmediatePacket(packet, size, connection, g_netTransport.isHost)) {
    case IMM_REJECT: RejectInvalidPacket(connection, size > 0 ? packet[0] : 0); return;
    case IMM_IGNORE: return;
    case IMM_HANDLE: break;
    }
    if (const ImmediateHandler handler = g_handlers[packet[0]]) handler(packet, size, connection);
}

void RejectInvalidPacket(int32_t connection, int32_t type) {
    char line[kMessageLineSize];
    const int32_t link = FindNetClientByConn(connection);
    if (link < 0 || (connection == 0 && g_netTransport.isHost)) {
        std::snprintf(line, sizeof line, msg::InvalidNoConnection, type);
        AddSystemLine(line, kColourError);
        return;
    }
    std::snprintf(line, sizeof line, msg::InvalidRejecting, type, connection);
    AddSystemLine(line, kColourError);
    FailNetClient(g_netClients.slots[static_cast<size_t>(link)]);
}

void ResetImmediatePackets() {
    g_lastChatMs.fill(0);
    g_chatSeen.fill(false);
    g_hostMessagePrefixes.fill(0);
}

} // namespace qv
