/*
 * Serves outside programs over one TCP listener and one UDP socket, giving each connected program
 * a slot in the shared g_raceLink. OpenRaceLink must succeed first; after that PollRaceLink sets
 * the clock, reports a changed state and polls the sockets. Received bytes are framed into packets
 * and pass through HandleRaceLinkPacket, which admits a program by its init packet and hands later
 * packets to the request handler. Outgoing packets go through SendRaceLink, which picks one
 * requester or every ready slot, and GuestSend, which picks UDP or TCP. TCP packets the socket
 * will not take wait in the slot's store. Nearly any send or read can close a slot, so callers
 * check its state again afterwards.
 */
#include "links/racelink/race_link_server.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "links/feeds/feed_outputs.h"
#include "links/messages.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_buttons.h"
#include "net/immediate_packets.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "net/port_pair.h"
#include "net/race_link_prefix.h"
#include "net/session_links.h"
#include "net/socket_errors.h"
#include "platform/clock.h"
#include "platform/crypto.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

RaceLinkServer g_raceLink;

namespace {

using platform::Net;
using platform::NetEndpoint;
using platform::NetError;

constexpr RgbColour kStoreClearedColour{160, 255, 160};

// While RaceLink shows its own lines, the programs do not hear them.
int32_t g_raceLinkSpeaking = 0;

// Prefixes keep the index of their slot; a free slot leaves 0 in its place.
void PublishPrefixes() {
    std::array<char, kRaceLinkSlots> prefixes{};
    for (int32_t i = 0; i < kRaceLinkSlots; ++i)
        if (g_raceLink.slots[i].state != RLS_FREE) prefixes[i] = g_raceLink.slots[i].prefix;
    SetRaceLinkProgramPrefixes(prefixes);
}

// The host's programs' prefixes go to every guest, so a guest's line for one
// of them reaches it.
void SendPrefixesToGuests() {
    // The local list is refreshed in every role, before the host check; only the packet to guests
    // is the host's alone.
    PublishPrefixes();
    if (CurrentSessionRole() != SESSION_ROLE_HOST) return;
    // Bytes 1 to 3 stay zero and the prefixes start at byte 4, so 12 bytes have room for eight
    // slots. With more slots the packet must grow.
    std::array<uint8_t, 12> packet{MPI_PREFIXES};
    for (int32_t i = 0; i < kRaceLinkSlots; ++i)
        if (g_raceLink.slots[i].state != RLS_FREE)
            packet[4 + i] = static_cast<uint8_t>(g_raceLink.slots[i].prefix);
    SendImmediateToGuests(packet.data(), static_cast<int32_t>(packet.size()));
}

// Only clears the fields: the socket must already be closed, or its handle is lost. The bytes in
// buffer and store may stay, because fill and storeCount at 0 mark them as empty.
void ResetSlot(RaceLinkSlot& slot) {
    slot.state = RLS_FREE;
    slot.socket = platform::kNoSocket;
    slot.address = {};
    slot.udpPort = 0;
    slot.flags = 0;
    slot.storeCount = 0;
    slot.errorCount = 0;
    slot.interval = 0;
    slot.lastReceive = slot.lastKeepAlive = 0;
    slot.prefix = 0;
    std::memset(slot.name, 0, sizeof slot.name);
    slot.fill = 0;
}

// Each handle is checked and then set to kNoSocket, so this also works after a failed open or when
// called twice.
void CloseSockets() {
    if (g_raceLink.tcpSocket != platform::kNoSocket) Net().Close(g_raceLink.tcpSocket);
    if (g_raceLink.udpSocket != platform::kNoSocket) Net().Close(g_raceLink.udpSocket);
    g_raceLink.tcpSocket = g_raceLink.udpSocket = platform::kNoSocket;
}

// 127.0.0.1 unless "Game IP " names another address and an admin password
// guards it: a program on another machine must know the password.
uint32_t ListeningAddress() {
    g_raceLink.loopbackForced = false;
    const char* text = g_settings.gameIp;
    uint32_t address = platform::kLoopbackAddress;
    // Text that does not start with a digit, such as an empty setting or a host name, falls back
    // to loopback without setting loopbackForced.
    if (text[0] < '0' || text[0] > '9' || !platform::ParseDottedAddress(text, address))
        return platform::kLoopbackAddress;
    if (address != platform::kLoopbackAddress && g_settings.gameAdmin[0] == '\0') {
        // Remembered so the status line can say that the configured address was not used.
        g_raceLink.loopbackForced = true;
        return platform::kLoopbackAddress;
    }
    return address;
}

bool OpenSockets(uint32_t address, uint16_t port) {
    PortPair pair;
    if (!OpenPortPair(address, port, pair)) {
        RaceLinkSays(pair.udpFailed ? msg::RaceLinkUdpLabel : msg::RaceLinkTcpLabel,
                     pair.BindFailed() ? msg::RaceLinkBindFailed : msg::RaceLinkListenFailed);
        return false;
    }
    g_raceLink.tcpSocket = pair.listener;
    g_raceLink.udpSocket = pair.udp;
    // The port kept is the one the pair reports, not the one asked for; the status text, the log
    // and RaceLinkPort all use it.
    g_raceLink.bound = {address, pair.port};
    return true;
}

// --- receiving -----------------------------------------------------------

bool SamePassword(const uint8_t* field) {
    // The setting is padded with zeros to the full field, so a program must also send zeros after
    // its password. The copy relies on gameAdmin holding no more than kRaceLinkPasswordSize
    // characters.
    std::array<uint8_t, kRaceLinkPasswordSize> setting{};
    std::memcpy(setting.data(), g_settings.gameAdmin,
                strnlen(g_settings.gameAdmin, sizeof g_settings.gameAdmin));
    return platform::EqualInConstantTime(setting, std::span<const uint8_t>(field, kRaceLinkPasswordSize));
}

// The caller has already set the slot to RLS_UDP or RLS_TCP, and `from` is null for TCP. A refusal
// closes the slot, which also undoes the fields filled in so far.
void HandleInit(RaceLinkSlot& slot, const uint8_t* p, const NetEndpoint* from) {
    const bool udp = slot.state == RLS_UDP;
    // With no admin password set, the password field is not looked at.
    if (g_settings.gameAdmin[0] != '\0' && !SamePassword(p + kInitPassword)) {
        CloseRaceLinkSlot(slot);
        RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkWrongPassword);
        return;
    }
    // A TCP slot keeps the peer address that AcceptTcp stored.
    if (from) slot.address = *from;
    slot.udpPort = ReadRaceLinkU16(p + kInitUdpPort);
    slot.flags = ReadRaceLinkU16(p + kInitFlags);
    slot.prefix = static_cast<char>(p[kInitPrefix]);
    if (const int32_t steps = ReportIntervalSteps(ReadRaceLinkU16(p + kInitInterval)); steps != 0)
        slot.interval = steps;
    if (slot.prefix != 0) g_raceLink.prefixesChanged = true;
    // The last byte must be zero, because the name is later printed with %s and has to end inside
    // its field.
    if (p[kInitName + kRaceLinkNameSize - 1] != 0) {
        CloseRaceLinkSlot(slot);
        RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkNameNotEnded);
        return;
    }
    std::memcpy(slot.name, p + kInitName, kRaceLinkNameSize);
    if (slot.name[0] == '\0') std::snprintf(slot.name, sizeof slot.name, "%s", msg::RaceLinkUnnamed);

    char text[64];
    if (slot.udpPort == 0)
        std::snprintf(text, sizeof text, "%s", slot.name);
    else
        std::snprintf(text, sizeof text, udp ? msg::RaceLinkNameWithPort : msg::RaceLinkNameWithUdpPort,
                      slot.name, slot.udpPort);
    RaceLinkSays(udp ? msg::RaceLinkUdpLabel : msg::RaceLinkTcpLabel, text, true);
    // Starting the keep-alive clock here puts the first keep-alive a full kRaceLinkKeepAliveMs
    // after the init.
    slot.lastReceive = slot.lastKeepAlive = g_raceLink.now;
    ++g_raceLink.programsAccepted;
    // A non-zero request id asks for a version packet, which carries the same id back.
    if (p[2] != 0) {
        const auto version = BuildRaceLinkVersion(p[2]);
        AnswerSlot(slot, false, [&] { SendRaceLink(version); });
    }
}

// Framing of a TCP program's bytes: each packet's first byte is its size.
void ReadTcp(RaceLinkSlot& slot) {
    NetError error = platform::NETERR_NONE;
    // New bytes go behind an unfinished packet left from the last read. At most 254 bytes can be
    // left, since a size byte ends at 255; the buffer must be larger than that, or a receive of
    // zero bytes would look like a closed connection.
    const int32_t got =
        Net().Receive(slot.socket, slot.buffer.data() + slot.fill, kRaceLinkReceiveBuffer - slot.fill, error);
    if (got < 0 && error == platform::NETERR_WOULDBLOCK) return;
    // Zero bytes means the program closed its end in the normal way, so the line is shown as
    // information and not as an error.
    if (got == 0) return CloseNamingProgram(slot, msg::RaceLinkGuestClosedLabel, true);
    if (got < 0) return CloseNamingProgram(slot, msg::RaceLinkReadErrorLabel);
    slot.fill += got;
    while (slot.fill > 0) {
        const int32_t n = slot.buffer[0];
        // A size of 0 can never frame the stream again.
        if (n == 0) return CloseNamingProgram(slot, msg::RaceLinkReadErrorLabel);
        // The packet is not complete yet. With 10 bytes holding a packet of 4 and the start of one
        // of 8, the first is handled and the other 6 bytes wait for the missing 2.
        if (n > slot.fill) return;
        // The size byte can say up to 255 and the copy comes before HandleRaceLinkPacket checks
        // the size, so this array must hold 255 bytes.
        std::array<uint8_t, kRaceLinkMaxPacket + 3> packet;
        std::memcpy(packet.data(), slot.buffer.data(), n);
        // The packet leaves the buffer before it is handled: handling may close the slot and set
        // fill to 0, and subtracting afterwards would make it negative.
        slot.fill -= n;
        std::memmove(slot.buffer.data(), slot.buffer.data() + n, slot.fill);
        HandleRaceLinkPacket(slot, packet.data(), n, nullptr);
        if (slot.state != RLS_TCP) return;
    }
}

void ReadUdp() {
    // The limit of 64 keeps a steady stream of datagrams, or a receive that fails again and again,
    // from holding up the caller.
    for (int32_t count = 0; count < 64; ++count) {
        std::array<uint8_t, kRaceLinkDatagramLimit> datagram;
        NetEndpoint from;
        NetError error = platform::NETERR_NONE;
        const int32_t got =
            Net().ReceiveFrom(g_raceLink.udpSocket, from, datagram.data(), datagram.size(), error);
        if (got < 0 && error == platform::NETERR_WOULDBLOCK) return;
        if (got < 0) continue; // a failed receive is skipped
        RaceLinkSlot* slot = nullptr;
        for (RaceLinkSlot& s : g_raceLink.slots)
            if (s.state == RLS_UDP && s.address == from) slot = &s;
        // An unknown sender is lent the first free slot. It stays RLS_FREE unless the datagram is
        // an init packet, so other packets do not use up slots.
        if (!slot)
            for (RaceLinkSlot& s : g_raceLink.slots)
                if (s.state == RLS_FREE && !slot) slot = &s;
        if (!slot) {
            RaceLinkSays(msg::RaceLinkUdpLabel, msg::RaceLinkNoSlots);
            continue;
        }
        HandleRaceLinkPacket(*slot, datagram.data(), static_cast<size_t>(got), &from);
        // A request may have closed the whole server, and the UDP socket with it.
        if (!g_raceLink.open) return;
    }
}

void AcceptTcp() {
    NetEndpoint peer;
    NetError error = platform::NETERR_NONE;
    // Takes one connection per call; further ones wait for the next poll.
    const int32_t socket = Net().Accept(g_raceLink.tcpSocket, peer, error);
    if (socket == platform::kNoSocket) {
        if (error != platform::NETERR_WOULDBLOCK)
            RaceLinkSays(msg::RaceLinkTcpLabel, msg::RaceLinkAcceptFailed);
        return;
    }
    for (RaceLinkSlot& slot : g_raceLink.slots) {
        if (slot.state != RLS_FREE) continue;
        slot.socket = socket;
        slot.address = peer;
        slot.state = RLS_TCP_WAIT;
        // For a waiting slot this is the time of the connection, from which the init timeout runs.
        slot.lastReceive = g_raceLink.now;
        return;
    }
    // No slot owns this socket, so it has to be closed here.
    Net().Close(socket);
    RaceLinkSays(msg::RaceLinkTcpLabel, msg::RaceLinkNoSlots);
}

// Runs the timeouts first and then the socket. `ready` holds the poll flags of this slot's own
// socket, or 0 when it was not part of the poll.
void ServiceSlot(RaceLinkSlot& slot, uint8_t ready) {
    const uint32_t now = g_raceLink.now;
    // Malformed packets do not extend this wait, because lastReceive moves only for an initialised
    // program.
    if (slot.state == RLS_TCP_WAIT && now - slot.lastReceive > kRaceLinkInitTimeoutMs) {
        CloseRaceLinkSlot(slot);
        return RaceLinkSays(msg::RaceLinkTcpLabel, msg::RaceLinkNoInit);
    }
    if (SlotReady(slot)) {
        // This also frees UDP slots, which have no connection whose end could be noticed.
        if (now - slot.lastReceive > kRaceLinkSilenceTimeoutMs)
            return CloseNamingProgram(slot, msg::RaceLinkTimeoutLabel);
        if (now - slot.lastKeepAlive >= kRaceLinkKeepAliveMs) {
            const std::array<uint8_t, kRaceLinkTinySize> keepAlive{kRaceLinkTinySize, RL_TINY, 0,
                                                                   TINY_KEEPALIVE};
            AnswerSlot(slot, true, [&] { SendRaceLink(keepAlive); });
            // The keep-alive may have failed and closed the slot; a freed slot must keep its
            // cleared times.
            if (slot.state != RLS_FREE) slot.lastKeepAlive = now;
        }
    }
    // UDP slots have no socket of their own, and a slot closed just above has lost its socket too.
    if (slot.socket == platform::kNoSocket) return;
    if (ready & platform::NETREADY_ERROR) return CloseNamingProgram(slot, msg::RaceLinkGuestErrorLabel);
    // A closed connection is still read, so that its last bytes are handled; the receive that
    // returns 0 then closes the slot.
    if (ready & (platform::NETREADY_READ | platform::NETREADY_CLOSED)) ReadTcp(slot);
}

// True when the socket took every byte.
bool SendTcpBytes(RaceLinkSlot& slot, const uint8_t* data, size_t size, NetError& error, int32_t& result) {
    result = Net().Send(slot.socket, data, size, error);
    return result == static_cast<int32_t>(size);
}

// A full store drops the packet without a word; SendFailed notices the full store itself and
// closes the slot. The size is kept in one byte, so a packet may have at most 255.
void StorePacket(RaceLinkSlot& slot, const uint8_t* data, size_t size) {
    if (slot.storeCount >= kRaceLinkStoreLimit) return;
    RaceLinkStoredPacket& stored = slot.store[slot.storeCount++];
    stored.size = static_cast<uint8_t>(size);
    std::memcpy(stored.bytes.data(), data, size);
}

// A failed TCP send: the packet is kept; a fatal error or a full store closes the slot.
void SendFailed(RaceLinkSlot& slot, const uint8_t* data, size_t size, int32_t result, NetError error) {
    // Read before the packet is stored, so the packet that takes the last place does not close the
    // slot, but the next failed one does.
    const bool full = slot.storeCount >= kRaceLinkStoreLimit;
    // If the socket takes 10 bytes of a 28-byte packet, the last 18 are stored and the case is
    // treated as a socket that would block. Sending the whole packet again would break the framing
    // at the other end.
    if (result > 0) { // the socket took a part: the rest keeps the stream's order
        data += result;
        size -= static_cast<size_t>(result);
        result = -1;
        error = platform::NETERR_WOULDBLOCK;
    }
    StorePacket(slot, data, size);
    ++g_raceLinkSpeaking;
    const bool fatal = ReportSocketError(result, error, slot.errorCount, false, msg::RaceLinkSendErrorLabel);
    --g_raceLinkSpeaking;
    if (fatal || full) CloseNamingProgram(slot, msg::RaceLinkClosedLabel);
}

// Stored packets go out before the new one, since the program reads one ordered stream.
void SendTcp(RaceLinkSlot& slot, const uint8_t* data, size_t size) {
    NetError error = platform::NETERR_NONE;
    int32_t result = 0;
    if (slot.storeCount > 0) {
        int32_t sent = 0;
        for (; sent < slot.storeCount; ++sent) {
            RaceLinkStoredPacket& stored = slot.store[sent];
            // With three stored, if the first goes out and the second gets 4 of its 12 bytes
            // through, `sent` is 1 and the second keeps its last 8 bytes at the front of its
            // entry.
            if (SendTcpBytes(slot, stored.bytes.data(), stored.size, error, result)) continue;
            if (result > 0) { // keep only the unsent rest of this one
                std::memmove(stored.bytes.data(), stored.bytes.data() + result, stored.size - result);
                stored.size = static_cast<uint8_t>(stored.size - result);
            }
            break;
        }
        // The unsent packets move to the front, so the oldest is at index 0 again.
        std::move(slot.store.begin() + sent, slot.store.begin() + slot.storeCount, slot.store.begin());
        // A positive result here counts bytes of a stored packet. It is passed on as -1 with a
        // would-block error, or SendFailed would cut that many bytes off the new packet.
        slot.storeCount -= sent;
        // Still waiting: the new packet goes behind them, whole.
        if (slot.storeCount > 0)
            return SendFailed(slot, data, size, result > 0 ? -1 : result,
                              result > 0 ? platform::NETERR_WOULDBLOCK : error);
        char text[64];
        std::snprintf(text, sizeof text, "%s %s", msg::RaceLinkStoreCleared, slot.name);
        ShowRaceLinkLine(text, kStoreClearedColour);
    }
    if (!SendTcpBytes(slot, data, size, error, result)) SendFailed(slot, data, size, result, error);
}

void ShowStatusLine() {
    if (!g_raceLink.open) return RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkNotInitialised, true);
    int32_t udp = 0, tcp = 0;
    // Connections still waiting for their init packet are in neither count.
    for (const RaceLinkSlot& slot : g_raceLink.slots) {
        udp += slot.state == RLS_UDP;
        tcp += slot.state == RLS_TCP;
    }
    char text[160];
    int32_t n =
        std::snprintf(text, sizeof text, msg::RaceLinkPortStatus, msg::RaceLinkLabel, g_raceLink.portText);
    // snprintf returns the length it wanted, so n can run past the buffer when text is cut; the
    // check then stops later parts. With 160 bytes the last n let through is 158: the space goes
    // there and the ending zero to 159.
    auto append = [&](const char* format, auto... values) {
        if (n < 0 || static_cast<size_t>(n) >= sizeof text - 1) return;
        text[n++] = ' ';
        const int32_t added = std::snprintf(text + n, sizeof text - n, format, values...);
        if (added > 0) n += added;
    };
    if (udp > 0 && tcp > 0)
        append(msg::RaceLinkUdpTcpCount, udp, tcp);
    else if (udp > 0)
        append(msg::RaceLinkUdpCount, udp);
    else if (tcp > 0)
        append(msg::RaceLinkTcpCount, tcp);
    if (g_raceLink.loopbackForced) append("%s", msg::RaceLinkLoopbackOnly);
    ShowRaceLinkLine(text, kColourInfo);
}

} // namespace

void ShowRaceLinkLine(const char* text, const RgbColour& colour) {
    // A counter and not a flag, so that calls can nest without the inner one ending the silence
    // early.
    ++g_raceLinkSpeaking;
    AddSystemLine(text, colour);
    --g_raceLinkSpeaking;
}

void RaceLinkSays(const char* label, const char* text, bool info) {
    char line[160];
    // The text is passed as data and not as the format, so a percent sign in a program's name is
    // printed as it is. Longer lines are cut at 159 characters.
    std::snprintf(line, sizeof line, "%s %s", label, text);
    ShowRaceLinkLine(line, info ? kColourInfo : kColourError);
}

// A second call on a freed slot does nothing. ResetSlot comes last because the steps before it
// still need the slot's state, flags and prefix.
void CloseRaceLinkSlot(RaceLinkSlot& slot) {
    if (slot.state == RLS_FREE && slot.socket == platform::kNoSocket) return;
    if (slot.socket != platform::kNoSocket) Net().Close(slot.socket);
    // Only marks the change; the new list goes out at the end of ReadPrograms or in CloseRaceLink.
    if (slot.prefix != 0) g_raceLink.prefixesChanged = true;
    if (SlotReady(slot)) DropSlotButtons(slot, (slot.flags & RLF_LOCAL) != 0);
    ForgetSlotRequests(slot);
    ResetSlot(slot);
}

void CloseNamingProgram(RaceLinkSlot& slot, const char* label, bool info) {
    char name[kRaceLinkNameSize];
    // The name is copied first, because closing the slot wipes it.
    std::memcpy(name, slot.name, sizeof name);
    CloseRaceLinkSlot(slot);
    RaceLinkSays(label, name, info);
}

void GuestSend(RaceLinkSlot& slot, std::span<const uint8_t> packet, bool viaUdp) {
    if (!SlotReady(slot)) return RaceLinkSays(msg::GuestSendLabel, msg::RaceLinkWrongMode);
    // Lines a failing socket shows here are not sent to the programs.
    const bool wasOpen = g_raceLink.open;
    g_raceLink.open = false;
    // viaUdp matters only to a TCP program that named a UDP port in its init packet; without one
    // the packet goes over TCP.
    if (slot.state == RLS_UDP || (viaUdp && slot.udpPort != 0)) {
        NetEndpoint to = slot.address;
        // The stored address carries the port the program sent or connected from. A port named at
        // init replaces it, and a TCP program's datagrams always take this path.
        if (slot.udpPort != 0) to.port = slot.udpPort;
        NetError error = platform::NETERR_NONE;
        Net().SendTo(g_raceLink.udpSocket, to, packet.data(), packet.size(), error);
    } else {
        SendTcp(slot, packet.data(), packet.size());
    }
    g_raceLink.open = wasOpen;
}

void SendRaceLink(std::span<const uint8_t> packet, bool viaUdp) {
    // The request id is in byte 2, so a shorter packet cannot be routed.
    if (packet.size() < 4) return;
    const uint8_t requestId = packet[2];
    // While a requester is set, the packet goes to that slot alone and needs a non-zero request
    // id, unless sendOneWithoutRequest allows 0. Without a requester it goes to every ready slot
    // and the id must be 0.
    if (RaceLinkSlot* requester = g_raceLink.requester) {
        if (requestId == 0 && !g_raceLink.sendOneWithoutRequest)
            return RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkOneWithoutRequest);
        return GuestSend(*requester, packet, viaUdp);
    }
    if (requestId != 0) return RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkAllWithRequest);
    for (RaceLinkSlot& slot : g_raceLink.slots)
        if (SlotReady(slot)) GuestSend(slot, packet, viaUdp);
}

// Takes one framed packet from either transport; `from` is null for TCP. Wrong sizes are only
// reported and leave the slot as it is.
void HandleRaceLinkPacket(RaceLinkSlot& slot, const uint8_t* packet, size_t size, const NetEndpoint* from) {
    if (size == 0) return RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkZeroSize);
    if (size % 4 != 0 || size > kRaceLinkMaxPacket)
        return RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkInvalidSize);
    // Only a datagram can fail this, since ReadTcp takes the size from this same byte.
    if (packet[0] != size) return RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkSizeMismatch);
    const bool udp = from != nullptr;
    if (size == kRaceLinkInitSize && packet[1] == RL_INIT) {
        if (SlotReady(slot))
            return RaceLinkSays(udp ? msg::RaceLinkUdpLabel : msg::RaceLinkTcpLabel,
                                msg::RaceLinkAlreadyInit);
        // The state must change before HandleInit, which reads the transport from it.
        if (slot.state == RLS_FREE && udp) slot.state = RLS_UDP;
        if (slot.state == RLS_TCP_WAIT && !udp) slot.state = RLS_TCP;
        return HandleInit(slot, packet, from);
    }
    if (!SlotReady(slot)) {
        // A slot only a stray datagram looked at stays free.
        CloseRaceLinkSlot(slot);
        return RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkBeforeInit);
    }
    if (udp && from->address != slot.address.address)
        return RaceLinkSays(msg::RaceLinkUdpLabel, msg::RaceLinkUnauthorisedIp);
    // Set only for an initialised program, so any packet that gets this far, whatever it asks,
    // holds off the silence timeout.
    slot.lastReceive = g_raceLink.now;
    AnswerSlot(slot, false, [&] { HandleRaceLinkRequest(slot, packet, size); });
}

std::array<uint8_t, kRaceLinkVersionSize> BuildRaceLinkVersion(uint8_t requestId) {
    // Bytes that are not written below stay zero. The version text has bytes 4 to 11, so at most 7
    // characters and the ending zero, and the protocol number has bytes 18 and 19.
    std::array<uint8_t, kRaceLinkVersionSize> packet{kRaceLinkVersionSize, RL_VERSION, requestId};
    std::snprintf(reinterpret_cast<char*>(packet.data() + 4), 8, "%s", VersionText());
    WriteRaceLinkU16(packet.data() + 18, kRaceLinkProtocolVersion);
    return packet;
}

// --- the public face -------------------------------------------------------

bool RaceLinkActive() {
    // Also false while GuestSend runs, because it clears `open` for that time.
    return g_raceLink.open && g_raceLinkSpeaking == 0;
}

bool OpenRaceLink(int32_t port) {
    // An earlier server is closed first, which frees its port for the new one. A port out of range
    // therefore also leaves RaceLink closed.
    CloseRaceLink();
    if (port < 0 || port > 65535) return false;
    const uint32_t address = ListeningAddress();
    if (!OpenSockets(address, static_cast<uint16_t>(port))) {
        CloseSockets();
        return false;
    }
    std::snprintf(g_raceLink.portText, sizeof g_raceLink.portText, "%d", g_raceLink.bound.port);
    char dotted[16];
    platform::FormatDottedAddress(address, dotted);
    LogF("racelink : listening on %s:%u", dotted, g_raceLink.bound.port);
    g_raceLink.now = platform::Milliseconds();
    // CloseRaceLink has already closed the slots' sockets, so clearing the fields is enough.
    for (RaceLinkSlot& slot : g_raceLink.slots) ResetSlot(slot);
    g_raceLink.lastState = BuildRaceLinkState(); // opening is no change to report
    g_raceLink.stateCountdown = 0;
    g_raceLink.programsAccepted = 0;
    g_raceLink.open = true;
    return true;
}

void CloseRaceLink() {
    for (RaceLinkSlot& slot : g_raceLink.slots) CloseRaceLinkSlot(slot);
    CloseSockets();
    // Read after the slots are closed, since closing one with a prefix sets the flag, and before
    // it is cleared below. The guests then receive a list in which every prefix is 0.
    const bool hadPrefixes = g_raceLink.prefixesChanged;
    g_raceLink.open = false;
    g_raceLink.requester = nullptr;
    g_raceLink.sendOneWithoutRequest = false;
    g_raceLink.stateCountdown = 0;
    g_raceLink.timeStopped = false;
    g_raceLink.loopbackForced = false;
    g_raceLink.bound = {};
    g_raceLink.portText[0] = '\0';
    g_raceLink.prefixesChanged = false;
    if (hadPrefixes) SendPrefixesToGuests();
    CloseRaceLinkFeeds();
}

namespace {

// Every socket's readiness in one poll: datagrams, a new connection, each slot.
void ReadPrograms() {
    // Here the positions are fixed: 0 is UDP, 1 is TCP and 2 + i is slot i. `polled` packs only
    // the real sockets together, so its indexes do not match and readiness is looked up by socket.
    std::array<platform::NetPollEntry, 2 + kRaceLinkSlots> entries;
    entries[0].socket = g_raceLink.udpSocket;
    entries[1].socket = g_raceLink.tcpSocket;
    for (int32_t i = 0; i < kRaceLinkSlots; ++i) entries[2 + i].socket = g_raceLink.slots[i].socket;
    std::array<platform::NetPollEntry, 2 + kRaceLinkSlots> polled;
    size_t count = 0;
    for (const platform::NetPollEntry& entry : entries)
        if (entry.socket != platform::kNoSocket) polled[count++] = entry;
    NetError error = platform::NETERR_NONE;
    // A failed poll closes the whole server, with every slot, and not just one program.
    if (Net().Poll(std::span(polled.data(), count), error) < 0) {
        RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkPollFailed);
        return CloseRaceLink();
    }
    auto readiness = [&](int32_t socket) -> uint8_t {
        for (size_t i = 0; i < count; ++i)
            if (polled[i].socket == socket) return polled[i].ready;
        return 0;
    };
    if (readiness(g_raceLink.udpSocket) & platform::NETREADY_READ) ReadUdp();
    // A handled datagram may have closed the server, so the listener must not be used after it.
    if (!g_raceLink.open) return;
    if (readiness(g_raceLink.tcpSocket) & platform::NETREADY_READ) AcceptTcp();
    for (int32_t i = 0; i < kRaceLinkSlots && g_raceLink.open; ++i) {
        RaceLinkSlot& slot = g_raceLink.slots[i];
        // A slot accepted in this pass has no readiness yet: it is read next time.
        if (slot.state != RLS_FREE)
            ServiceSlot(slot, slot.socket == entries[2 + i].socket ? readiness(slot.socket) : 0);
    }
    // Sent once after all slots are served, so several changes in one pass make a single packet.
    if (g_raceLink.prefixesChanged) {
        g_raceLink.prefixesChanged = false;
        SendPrefixesToGuests();
    }
}

} // namespace

void PollRaceLink() {
    if (!g_raceLink.open) return;
    g_raceLink.now = platform::Milliseconds();

    // A changed state goes out once it has held for a frame.
    if (const auto state = BuildRaceLinkState(); state != g_raceLink.lastState) {
        g_raceLink.lastState = state;
        // The countdown drops to 1 in this call and to 0 in the next, which sends. A change in
        // between sets it to 2 again, so a state that differs on every call is not sent until it
        // settles.
        g_raceLink.stateCountdown = 2;
    }
    if (g_raceLink.stateCountdown > 0 && --g_raceLink.stateCountdown == 0) SendRaceLink(g_raceLink.lastState);
    ReadPrograms();
}

// Serves the programs without touching the state countdown, which counts calls of PollRaceLink
// only.
void PollRaceLinkBetweenSteps() {
    if (!g_raceLink.open) return;
    const bool connected = std::any_of(g_raceLink.slots.begin(), g_raceLink.slots.end(),
                                       [](const RaceLinkSlot& slot) { return slot.state != RLS_FREE; });
    // With every slot free nothing is read, so a first program gets in only through PollRaceLink.
    if (!connected) return;
    g_raceLink.now = platform::Milliseconds();
    ReadPrograms();
}

void ShowRaceLinkStatus() {
    ShowStatusLine();
}

int32_t RaceLinkPort() {
    return g_raceLink.open ? g_raceLink.bound.port : 0;
}

int32_t RaceLinkProgramsAccepted() {
    // Closing RaceLink leaves this count as it was; a successful OpenRaceLink sets it back to 0.
    return g_raceLink.programsAccepted;
}

bool RaceLinkStopsTime() {
    return g_raceLink.open && g_raceLink.timeStopped;
}

// Request id 0 sends to all ready programs; any other id needs a requester, as SendRaceLink
// checks.
void SendTiny(uint8_t subtype, uint8_t requestId) {
    const std::array<uint8_t, kRaceLinkTinySize> packet{kRaceLinkTinySize, RL_TINY, requestId, subtype};
    SendRaceLink(packet);
}

void SendSmall(uint8_t requestId, uint8_t subtype, uint32_t value) {
    std::array<uint8_t, kRaceLinkSmallSize> packet{kRaceLinkSmallSize, RL_SMALL, requestId, subtype};
    WriteRaceLinkU32(packet.data() + 4, value);
    SendRaceLink(packet);
}

std::array<uint8_t, kRaceLinkMultiplayerSize> BuildMultiplayerInfo(uint8_t requestId) {
    std::array<uint8_t, kRaceLinkMultiplayerSize> packet{kRaceLinkMultiplayerSize, RL_MULTIPLAYER, requestId};
    const SessionRole role = CurrentSessionRole();
    // During a replay or outside a session, everything after the request id stays zero. A guest's
    // packet also has 0 in byte 4 and differs only by the host's name.
    if (g_multiplayer.replayPlaying || (role != SESSION_ROLE_HOST && role != SESSION_ROLE_GUEST))
        return packet;
    const bool host = role == SESSION_ROLE_HOST;
    packet[4] = host ? 1 : 0;
    const char* name = host ? g_settings.gameName : g_multiplayer.joinedHostName;
    // At most 31 characters are copied, so the name ends by byte 38 and byte 39 is never written.
    std::memcpy(packet.data() + 8, name, strnlen(name, 31));
    return packet;
}

} // namespace qv
