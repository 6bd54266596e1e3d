#include "net/net_session.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "net/car_states.h"
#include "net/messages.h"
#include "net/port_pair.h"
#include "net/socket_errors.h"
#include "net/wire_bytes.h"
#include "platform/clock.h"
#include "platform/crypto.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace qv {

using platform::Net;
using platform::NetEndpoint;
using platform::NetError;
using platform::NetPollEntry;

NetSessionHooks g_netHooks;
HostCheckValues g_hostCheckValues;
GuestUdpState g_guestUdp;
std::recursive_mutex g_networkLock;

namespace {

constexpr RgbColour kGrey = NamedColour(9);
constexpr uint32_t kJoinerWaitMs = 6000;
constexpr uint32_t kRejectedMs = 2000;
constexpr uint32_t kTrackSentMs = 12000;
constexpr uint32_t kAdmissionMs = 12000;
constexpr uint32_t kJoinerLifetimeMs = 300000; // whatever it sends
constexpr int32_t kJoinersPerAddress = 8;
constexpr uint32_t kKeepAliveMs = 2000;
constexpr uint32_t kChallengeRepeatMs = 200;
constexpr int32_t kConnectSliceMs = 100;
constexpr int32_t kConnectSlices = 80; // 8 s
constexpr int32_t kUdpDatagramSize = 256;
constexpr int32_t kMaxDatagramsPerFrame = 64;
constexpr int32_t kProbeSize = 4;
constexpr int32_t kCheckPacketSize = 16;
constexpr int32_t kRejectionSize = 32;

uint16_t g_hostPort = 0;
bool g_udpReadable = false;

// One frame's readiness of every session socket.
std::array<NetPollEntry, kNetClientSlots + 2> g_pollEntries;
size_t g_pollCount = 0;

uint8_t ReadinessOf(int32_t socket) {
    if (socket == platform::kNoSocket) return 0;
    for (size_t i = 0; i < g_pollCount; ++i)
        if (g_pollEntries[i].socket == socket) return g_pollEntries[i].ready;
    return 0;
}

bool Elapsed(uint32_t since, uint32_t limit) { return platform::Milliseconds() - since > limit; }

uint16_t ParsePort(const char* text) {
    uint32_t port = 0;
    for (const char* c = text; *c >= '0' && *c <= '9' && port <= 65535; ++c) port = port * 10 + static_cast<uint32_t>(*c - '0');
    return port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

void ShowSocketFailure(const char* label, const char* reason) {
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, "%s %s", label, reason);
    AddSystemLine(line, kColourError);
    LogLine(line);
}

void CloseHostSockets() {
    if (g_netTransport.listenSocket != platform::kNoSocket) Net().Close(g_netTransport.listenSocket);
    if (g_netTransport.udpSocket != platform::kNoSocket) Net().Close(g_netTransport.udpSocket);
    g_netTransport.listenSocket = platform::kNoSocket;
    g_netTransport.udpSocket = platform::kNoSocket;
    g_hostPort = 0;
}

// Why the host's sockets could not be opened, in the words of the terminal and deb.log.
const char* g_hostSocketFailure = "";

const char* BindFailureReason(platform::NetError error) {
    switch (error) {
    case platform::NETERR_ADDRINUSE:
        return "the port is in use";
    case platform::NETERR_ADDRNOTAVAIL:
        return "the address is not one of this machine's";
    case platform::NETERR_ACCES:
        return "no permission to use the port";
    default:
        return DescribeSocketError(error).name;
    }
}

// The listening and UDP sockets on one port; port 0 tries system-picked ports.
bool OpenHostSockets(const char* addressText, const char* portText) {
    uint32_t address = platform::kAnyAddress;
    if (addressText[0] >= '0' && addressText[0] <= '9' && !platform::ParseDottedAddress(addressText, address)) {
        g_hostSocketFailure = "the address is not four dotted numbers";
        ShowSocketFailure(msg::TcpSocketLabel, msg::BindFailed);
        return false;
    }
    PortPair pair;
    if (!OpenPortPair(address, ParsePort(portText), pair)) {
        g_hostSocketFailure = BindFailureReason(pair.error);
        ShowSocketFailure(pair.udpFailed ? msg::UdpSocketLabel : msg::TcpSocketLabel,
                          pair.BindFailed() ? msg::BindFailed : msg::ListenFailed);
        return false;
    }
    if (!Net().SetSendBufferSize(pair.udp, 0x3000)) ShowSocketFailure(msg::UdpSocketLabel, msg::CouldNotSetSendBuffer);
    g_netTransport.listenSocket = pair.listener;
    g_netTransport.udpSocket = pair.udp;
    g_hostPort = pair.port;
    char dotted[16];
    platform::FormatDottedAddress(address, dotted);
    LogF(msg::HostListening, dotted, pair.port);
    return true;
}

void RemoveJoiner(int32_t j) {
    CloseNetClient(JoinerSlot(j), true);
    const int32_t count = g_netClients.joiners;
    for (int32_t k = j; k + 1 < count; ++k) JoinerSlot(k) = std::move(JoinerSlot(k + 1));
    ClearNetClient(JoinerSlot(count - 1));
    g_netClients.joiners = count - 1;
}

int32_t CountJoinersFrom(uint32_t address) {
    int32_t count = 0;
    for (int32_t j = 0; j < g_netClients.joiners; ++j)
        if (JoinerSlot(j).socket != platform::kNoSocket && JoinerSlot(j).tcpAddress.address == address) ++count;
    return count;
}

void AcceptJoiners() {
    if (!(ReadinessOf(g_netTransport.listenSocket) & platform::NETREADY_READ)) return;
    for (int32_t n = 0; n < kMaxAcceptsPerFrame; ++n) {
        NetError error = platform::NETERR_NONE;
        NetEndpoint peer;
        const int32_t socket = Net().Accept(g_netTransport.listenSocket, peer, error);
        if (socket == platform::kNoSocket) {
            if (error != platform::NETERR_WOULDBLOCK) AddNetDebugLine(msg::AcceptFailed, kColourError);
            return;
        }
        if (g_netClients.established + g_netClients.joiners >= kMaxLinks) {
            AddNetDebugLine(msg::TooManyClients, kColourError);
            Net().Close(socket);
            continue;
        }
        // One address cannot take every joiner place from the others.
        if (CountJoinersFrom(peer.address) >= kJoinersPerAddress) {
            char dotted[16];
            platform::FormatDottedAddress(peer.address, dotted);
            char line[kMessageLineSize];
            std::snprintf(line, sizeof line, msg::TooManyFromAddress, dotted);
            AddNetDebugLine(line, kColourError);
            Net().Close(socket);
            continue;
        }
        NetClient& joiner = JoinerSlot(g_netClients.joiners);
        AcceptNetClient(joiner, socket, peer);
        joiner.joinerState = 1;
        joiner.timeStamp = platform::Milliseconds();
        joiner.acceptedMs = joiner.timeStamp;
        ++g_netClients.joiners;
    }
}

// A peer's second of network debug lines is over: what it left out is
// told, and its next second begins.
void CloseDebugSecond(NetClient& client) {
    NetDebugBudget& budget = client.debugBudget;
    if (platform::Milliseconds() - budget.secondStartMs < 1000) return;
    if (budget.leftOut > 0) {
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::DebugLinesLeftOut, budget.leftOut, client.addressText);
        AddNetDebugLine(line, kColourError);
    }
    budget = {platform::Milliseconds(), 0, 0};
}

// Receives and hands out what a peer sent, its debug lines counted against it.
bool ReceiveFromPeer(NetClient& client, int32_t key, NetFrameHandler handler) {
    SetNetDebugBudget(&client.debugBudget);
    const bool open = ReceiveIntoFrame(client, key, handler);
    SetNetDebugBudget(nullptr);
    return open;
}

void PollEstablished(NetFrameHandler handler) {
    for (int32_t i = 0; i < g_netClients.established; ++i) { // handlers may change the count
        NetClient& client = g_netClients.slots[static_cast<size_t>(i)];
        CloseDebugSecond(client);
        if (client.socket == platform::kNoSocket) continue;
        const uint8_t ready = ReadinessOf(client.socket);
        if (ready & platform::NETREADY_READ) {
            if (!ReceiveFromPeer(client, client.connId, handler) && client.socket != platform::kNoSocket)
                FailNetClient(client);
        } else if (ready & platform::NETREADY_ERROR) {
            FailNetClient(client);
        }
    }
}

void CheckJoinerTimeOut(NetClient& joiner) {
    if (Elapsed(joiner.acceptedMs, kJoinerLifetimeMs)) {
        AddNetDebugLine(msg::NewGuestTimedOut, kColourError);
        CloseNetClientSocket(joiner);
        return;
    }
    switch (joiner.joinerState) {
    case 1:
        if (!Elapsed(joiner.timeStamp, kJoinerWaitMs)) return;
        if (joiner.udpState != 0) {
            AddSystemLine(msg::NoUdpFromNewGuest, kColourError);
            RejectJoiner(joiner, GetNumberedDefaultText(MSGNUM_NO_UDP_FROM_GUEST));
        } else {
            AddNetDebugLine(msg::NewGuestTimedOut, kColourError);
            CloseNetClientSocket(joiner);
        }
        return;
    case 2:
        if (Elapsed(joiner.timeStamp, kRejectedMs)) CloseNetClientSocket(joiner);
        return;
    case 3:
        if (Elapsed(joiner.timeStamp, kTrackSentMs)) CloseNetClientSocket(joiner);
        return;
    case 0:
        if (Elapsed(joiner.timeStamp, kJoinerWaitMs)) {
            AddNetDebugLine(msg::ConnectingGuestTimedOut, kColourError);
            CloseNetClientSocket(joiner);
        }
        return;
    default: return;
    }
}

void PollJoiners(NetFrameHandler joinerHandler) {
    for (int32_t j = 0; j < g_netClients.joiners;) {
        NetClient& joiner = JoinerSlot(j);
        CloseDebugSecond(joiner);
        if (joiner.socket != platform::kNoSocket) {
            const uint8_t ready = ReadinessOf(joiner.socket);
            if (ready & platform::NETREADY_READ) {
                if (!ReceiveFromPeer(joiner, j, joinerHandler)) CloseNetClientSocket(joiner);
            } else if (ready & platform::NETREADY_ERROR) {
                CloseNetClientSocket(joiner);
            } else {
                CheckJoinerTimeOut(joiner);
            }
        }
        if (JoinerSlot(j).socket == platform::kNoSocket) {
            RemoveJoiner(j); // the same number is examined again
            continue;
        }
        ++j;
    }
}

// A challenge nobody can foresee, never 0 (no answer) nor the probe's word.
uint32_t NewCheckChallenge() {
    uint32_t challenge = 0;
    do {
        std::array<uint8_t, 4> bytes{};
        platform::RandomBytes(bytes);
        challenge = GetU32(bytes.data());
    } while (challenge == 0 || challenge == kUdpProbeWord);
    return challenge;
}

void SendCheckPacket(NetClient& joiner) {
    joiner.challenge = NewCheckChallenge();
    uint8_t packet[kCheckPacketSize] = {};
    PutU32(packet, g_hostCheckValues.allowedCars);
    PutU32(packet + 4, g_hostCheckValues.raceFlags);
    packet[8] = 1;
    packet[10] = g_hostCheckValues.localSession ? 1 : 0;
    PutU32(packet + 12, joiner.challenge);
    if (SendJoinerFrame(joiner, packet, kCheckPacketSize)) {
        AddNetDebugLine(msg::SentCheckPacket, kColourInfo);
    } else {
        AddNetDebugLine(msg::SendCheckPacketFailed, kColourError);
        CloseNetClientSocket(joiner);
    }
}

// A new guest's UDP probe asks for its check packet: the joiner that waits
// for it, from its TCP address. The probe binds nothing.
void ReceiveProbe(const NetEndpoint& from) {
    NetClient* waiting = nullptr;
    for (int32_t j = g_netClients.joiners - 1; j >= 0 && !waiting; --j) // lowest slot first
        if (JoinerSlot(j).udpState == 1 && JoinerSlot(j).socket != platform::kNoSocket) waiting = &JoinerSlot(j);
    if (!waiting || waiting->tcpAddress.address != from.address) return;
    SendCheckPacket(*waiting);
    if (waiting->socket == platform::kNoSocket) return;
    waiting->timeStamp = platform::Milliseconds();
    waiting->udpState = 2;
}

// A datagram carrying a link's challenge from the link's own address binds
// the link's UDP endpoint, once; the bound endpoint is answered.
bool BindChallenge(NetClient& link, const NetEndpoint& from, uint32_t word) {
    if (link.challenge == 0 || link.challenge != word || link.tcpAddress.address != from.address) return false;
    if (link.udpAddress == NetEndpoint{}) link.udpAddress = from;
    if (link.udpAddress == from) SendProbeAnswer(from);
    return true;
}

void ReceiveChallenge(const NetEndpoint& from, uint32_t word) {
    for (int32_t i = 0; i < g_netClients.established; ++i)
        if (BindChallenge(g_netClients.slots[static_cast<size_t>(i)], from, word)) return;
    for (int32_t j = 0; j < g_netClients.joiners; ++j)
        if (BindChallenge(JoinerSlot(j), from, word)) return;
}

void ReceiveUdp() {
    std::array<uint8_t, kUdpDatagramSize> datagram;
    for (int32_t n = 0; n < kMaxDatagramsPerFrame; ++n) {
        NetError error = platform::NETERR_NONE;
        NetEndpoint from;
        const int32_t size = Net().ReceiveFrom(g_netTransport.udpSocket, from, datagram.data(), datagram.size(), error);
        if (size < 0) {
            if (error == platform::NETERR_WOULDBLOCK) return;
            continue; // a datagram too long, or an ICMP report of an earlier one: drop it
        }
        if (g_netTransport.isHost) {
            if (size == kProbeSize) {
                const uint32_t word = GetU32(datagram.data());
                if (word == kUdpProbeWord) {
                    if (g_netTransport.joinState == JS_WAIT_UDP) ReceiveProbe(from);
                } else {
                    ReceiveChallenge(from, word);
                }
            } else {
                ReceiveHostCarStates(from, datagram.data(), size);
            }
        } else if (from == g_guestUdp.host) {
            if (size == kProbeSize && GetU32(datagram.data()) == kUdpProbeWord)
                g_guestUdp.answered = true;
            else
                ReceiveGuestCarStates(datagram.data(), size);
        }
    }
}

// --- connect threads ---

struct ConnectSlot {
    std::atomic<uint8_t> run{CONNECT_FREE};
    std::atomic<uint8_t> progress{CONNECT_CONNECTING};
    std::atomic<uint8_t> error{CONNECT_OK};
    std::thread thread;
    // A link added by the thread whose join request the main thread still
    // has to send (under the network lock): the connect threads show nothing.
    bool handshakeDue = false;
    int32_t kind = 0;
    int32_t link = -1;
    int32_t socket = platform::kNoSocket;
};

std::array<ConnectSlot, kConnectSlots> g_connectSlots;

struct ConnectParameters {
    int32_t kind = 0;
    bool sendHandshake = false;
    uint8_t connId = 0;
    NetEndpoint to;
};

void EndConnect(ConnectSlot& slot, int32_t socket, uint8_t error) {
    if (socket != platform::kNoSocket) Net().Close(socket);
    if (slot.run == CONNECT_RUNNING) slot.error = error;
    slot.run = CONNECT_FREE;
}

void ClientConnect(ConnectSlot& slot, ConnectParameters parameters) {
    NetError error = platform::NETERR_NONE;
    const int32_t socket = Net().Connect(parameters.to, error);
    if (socket == platform::kNoSocket) {
        std::lock_guard lock(g_networkLock);
        return EndConnect(slot, socket, CONNECT_NO_SOCKET);
    }
    int32_t result = 0;
    for (int32_t n = 0; n < kConnectSlices && result == 0 && slot.run == CONNECT_RUNNING; ++n)
        result = Net().FinishConnect(socket, kConnectSliceMs, error);

    std::lock_guard lock(g_networkLock);
    if (result != 1 || slot.run != CONNECT_RUNNING || !g_netTransport.started ||
        g_netClients.established + g_netClients.joiners >= kNetClientSlots)
        return EndConnect(slot, socket, CONNECT_FAILED);
    slot.progress = CONNECT_CONNECTED;
    const int32_t link = g_netClients.established;
    NetClient& client = g_netClients.slots[static_cast<size_t>(link)];
    ClearNetClient(client);
    client.socket = socket;
    client.tcpAddress = parameters.to;
    client.connId = parameters.connId;
    platform::FormatDottedAddress(parameters.to.address, client.addressText);
    ++g_netClients.established;
    if (parameters.sendHandshake) {
        slot.handshakeDue = true;
        slot.kind = parameters.kind;
        slot.link = link;
        slot.socket = socket;
        return; // still running: the main thread finishes it
    }
    client.sendEnabled = 1;
    slot.progress = CONNECT_LINK_ADDED;
    slot.run = CONNECT_FREE;
}

// Main thread, under the network lock: the join requests of links that the
// connect threads added.
void SendDueHandshakes() {
    for (ConnectSlot& slot : g_connectSlots) {
        if (!slot.handshakeDue) continue;
        slot.handshakeDue = false;
        const bool present = slot.link >= 0 && slot.link < g_netClients.established &&
                             g_netClients.slots[static_cast<size_t>(slot.link)].socket == slot.socket;
        if (slot.run == CONNECT_RUNNING && present && g_netHooks.sendJoinHandshake &&
            g_netHooks.sendJoinHandshake(slot.kind)) {
            slot.progress = CONNECT_LINK_ADDED;
        } else {
            if (present) RemoveNetClient(slot.link);
            if (slot.run == CONNECT_RUNNING) slot.error = CONNECT_HANDSHAKE_FAILED;
        }
        slot.run = CONNECT_FREE;
    }
}

} // namespace

uint16_t HostPort() { return g_hostPort; }

void SendProbeAnswer(const NetEndpoint& to) {
    static constexpr uint8_t kAnswer[kProbeSize] = {'Q', 'V', 'R', 0};
    NetError error = platform::NETERR_NONE;
    Net().SendTo(g_netTransport.udpSocket, to, kAnswer, kProbeSize, error);
}

bool StartNetSession(bool asHost, const char* address, const char* port) {
    if (g_netTransport.started) return true;
    std::lock_guard lock(g_networkLock);
    for (int32_t i = 0; i < kNetClientSlots; ++i) ClearNetClient(g_netClients.slots[static_cast<size_t>(i)]);
    g_netClients.established = 0;
    g_netClients.joiners = 0;
    g_netTransport.joinState = JS_NONE;
    g_netTransport.isHost = asHost;
    if (asHost && !OpenHostSockets(address, port)) {
        g_netTransport.isHost = true;
        return false;
    }
    g_guestUdp = {};
    g_netTransport.started = true;
    return true;
}

const char* HostSocketFailure() {
    return g_hostSocketFailure;
}

void StopNetSession() {
    if (!g_netTransport.started) return;
    std::lock_guard lock(g_networkLock);
    CloseHostSockets();
    for (ConnectSlot& slot : g_connectSlots)
        if (slot.handshakeDue) {
            slot.handshakeDue = false;
            slot.run = CONNECT_FREE;
        }
    g_frameInDispatch = nullptr;
    CloseAllNetClients();
    g_netTransport.isHost = true;
    g_netTransport.joinState = JS_NONE;
    g_netTransport.started = false;
    g_guestUdp = {};
}

bool UdpConnect(const char* address, const char* port) {
    uint32_t host = 0;
    if (!platform::ParseDottedAddress(address, host)) {
        AddSystemLine(msg::UdpConnectNoSocket, kGrey);
        return false;
    }
    if (g_netTransport.udpSocket != platform::kNoSocket) Net().Close(g_netTransport.udpSocket);
    NetError error = platform::NETERR_NONE;
    NetEndpoint bound;
    g_netTransport.udpSocket = Net().OpenUdp({platform::kAnyAddress, 0}, bound, error);
    if (g_netTransport.udpSocket == platform::kNoSocket) {
        AddSystemLine(msg::UdpConnectNoSocket, kGrey);
        return false;
    }
    const uint32_t challenge = g_guestUdp.challenge; // a check packet may have come before the socket
    g_guestUdp = {};
    g_guestUdp.host = {host, ParsePort(port)};
    g_guestUdp.challenge = challenge;
    return true;
}

bool SendUdpToHost(const uint8_t* data, int32_t size) {
    if (g_netTransport.udpSocket == platform::kNoSocket) return false;
    NetError error = platform::NETERR_NONE;
    g_guestUdp.lastSendMs = platform::Milliseconds();
    if (Net().SendTo(g_netTransport.udpSocket, g_guestUdp.host, data, static_cast<size_t>(size), error) >= 0) return true;
    if (NetDebugLinesOn()) {
        uint32_t unused = 0;
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, msg::UdpErrorPrefix, 0);
        ReportSocketError(-1, error, unused, true, prefix);
    }
    return false;
}

void PollHostSockets(NetFrameHandler handler, NetFrameHandler joinerHandler) {
    if (!g_netTransport.started) return;
    std::lock_guard lock(g_networkLock);
    g_pollCount = 0;
    auto add = [](int32_t socket) {
        if (socket != platform::kNoSocket) g_pollEntries[g_pollCount++] = {socket, platform::NETREADY_READ, 0};
    };
    if (g_netTransport.isHost) add(g_netTransport.listenSocket);
    add(g_netTransport.udpSocket);
    for (int32_t i = 0; i < g_netClients.established; ++i) add(g_netClients.slots[static_cast<size_t>(i)].socket);
    for (int32_t j = 0; j < g_netClients.joiners; ++j) add(JoinerSlot(j).socket);
    NetError error = platform::NETERR_NONE;
    if (Net().Poll({g_pollEntries.data(), g_pollCount}, error) < 0) {
        AddSystemLine(msg::PollFailed, kColourError);
        StopNetSession();
        return;
    }
    SendDueHandshakes();
    g_udpReadable = (ReadinessOf(g_netTransport.udpSocket) & platform::NETREADY_READ) != 0;
    if (g_netTransport.isHost) AcceptJoiners();
    PollEstablished(handler);
    PollJoiners(joinerHandler);
    if ((g_netTransport.joinState == JS_ADMITTING || g_netTransport.joinState == JS_ADMITTED) &&
        g_netClients.established > 0 &&
        Elapsed(g_netClients.slots[static_cast<size_t>(g_netClients.established - 1)].timeStamp, kAdmissionMs)) {
        AddNetDebugLine(msg::CancelledJoin, kColourError);
        if (g_netHooks.cancelJoin) g_netHooks.cancelJoin();
        else g_netTransport.joinState = JS_NONE;
    }
}

void PollUdp() {
    if (!g_netTransport.started || g_netTransport.udpSocket == platform::kNoSocket) return;
    if (g_udpReadable) ReceiveUdp();
    g_udpReadable = false;
    if (g_netTransport.isHost) {
        RelayCarStates();
        return;
    }
    // The challenge until the host bound this endpoint, then to keep the path open.
    const uint32_t repeat = g_guestUdp.answered ? kKeepAliveMs : kChallengeRepeatMs;
    if (g_guestUdp.challenge != 0 && Elapsed(g_guestUdp.lastSendMs, repeat)) {
        uint8_t word[kProbeSize];
        PutU32(word, g_guestUdp.challenge);
        SendUdpToHost(word, kProbeSize);
    }
}

void RejectJoiner(NetClient& joiner, const char* text, const char* reason) {
    AddSystemLinePair(msg::CannotAddGuest, reason != nullptr ? reason : text, kColourError);
    uint8_t packet[kRejectionSize] = {};
    std::strncpy(reinterpret_cast<char*>(packet), text, kRejectionSize - 1);
    if (!SendJoinerFrame(joiner, packet, kRejectionSize)) {
        CloseNetClientSocket(joiner);
        return;
    }
    joiner.joinerState = 2;
    joiner.timeStamp = platform::Milliseconds();
}

int32_t FindFreeConnectSlot() {
    for (int32_t i = 0; i < kConnectSlots; ++i) {
        ConnectSlot& slot = g_connectSlots[static_cast<size_t>(i)];
        if (slot.run != CONNECT_FREE) continue;
        if (slot.thread.joinable()) slot.thread.join(); // it has finished its work
        slot.progress = CONNECT_CONNECTING;
        slot.error = CONNECT_OK;
        return i;
    }
    return -1;
}

bool StartClientConnect(int32_t slot, const char* address, const char* port, uint8_t connId, bool sendHandshake,
                        int32_t kind) {
    if (slot < 0 || slot >= kConnectSlots) return false;
    ConnectSlot& at = g_connectSlots[static_cast<size_t>(slot)];
    if (at.run != CONNECT_FREE) return false; // its thread still runs
    ConnectParameters parameters;
    parameters.kind = kind;
    parameters.sendHandshake = sendHandshake;
    parameters.connId = connId;
    parameters.to.port = ParsePort(port);
    if (!platform::ParseDottedAddress(address, parameters.to.address)) {
        at.error = CONNECT_CANNOT_RESOLVE;
        return false;
    }
    if (at.thread.joinable()) at.thread.join();
    at.run = CONNECT_RUNNING;
    at.progress = CONNECT_CONNECTING;
    at.error = CONNECT_OK;
    AddNetDebugLineInt(msg::ThreadSlot, slot, kColourInfo);
    at.thread = std::thread(ClientConnect, std::ref(at), parameters);
    return true;
}

void CancelConnectSlot(int32_t slot) {
    if (slot < 0 || slot >= kConnectSlots) return;
    std::lock_guard lock(g_networkLock);
    ConnectSlot& at = g_connectSlots[static_cast<size_t>(slot)];
    uint8_t running = CONNECT_RUNNING;
    at.run.compare_exchange_strong(running, CONNECT_ABANDONED);
}

ConnectSlotState ReadConnectSlot(int32_t slot) {
    if (slot < 0 || slot >= kConnectSlots) return {};
    const ConnectSlot& at = g_connectSlots[static_cast<size_t>(slot)];
    return {at.run.load(), at.progress.load(), at.error.load()};
}

void ReportClientConnectError(int32_t slot) {
    const char* texts[] = {nullptr,
                           msg::ConnectFailed,
                           msg::ConnectEventFailed,
                           msg::ConnectHandshakeFailed,
                           msg::ConnectCannotResolve,
                           msg::ConnectNoSocket};
    const uint8_t error = ReadConnectSlot(slot).error;
    if (error >= 1 && error <= 5) AddSystemLine(texts[error], kColourError);
}

int32_t CountConnectThreads() {
    return static_cast<int32_t>(std::count_if(g_connectSlots.begin(), g_connectSlots.end(),
                                               [](const ConnectSlot& slot) { return slot.run != CONNECT_FREE; }));
}

void CloseConnectThreads() {
    int32_t running = 0;
    for (int32_t i = 0; i < kConnectSlots; ++i)
        if (g_connectSlots[static_cast<size_t>(i)].run == CONNECT_RUNNING) {
            CancelConnectSlot(i);
            ++running;
        }
    if (running > 0) {
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::ClosingConnects, running);
        LogLine(line);
    }
    for (ConnectSlot& slot : g_connectSlots)
        if (slot.thread.joinable()) slot.thread.join();
}

} // namespace qv
