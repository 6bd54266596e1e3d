// The sockets of a multiplayer session: opening and closing them, one poll
// of all of them a frame, the UDP probe and its answer, and the connect
// threads that open outgoing links without blocking the frame.
//
// A host listens on TCP and receives UDP on the same port of the game
// address; port 0 lets the system pick (TCP first, then UDP on that number,
// up to 10 tries). Each frame the host accepts at most 8 new connections as
// joiners, receives at most once (2048 bytes) on each link, applies the
// joiner time-outs, and answers a new guest's UDP probe. A guest receives
// from its host link, sends the UDP probe for its check packet, then the
// check packet's challenge until the host binds its endpoint and answers,
// then every 2 s to keep the path open. Car states come over UDP from a
// bound endpoint only (net/car_states.h).
//
// Time-outs read platform::Milliseconds(), wrap-safe.
#pragma once

#include "net/tcp_link.h"
#include "platform/net.h"

#include <cstdint>
#include <mutex>

namespace qv {

// The game code carried in every join request.
inline constexpr uint16_t kGameCode = 20023;
inline constexpr int32_t kConnectSlots = 8;
inline constexpr int32_t kMaxAcceptsPerFrame = 8;
inline constexpr int32_t kMaxLinks = 55; // established + joiners

// Join states of the host (net/join_handshake).
enum JoinState : int32_t {
    JS_NONE = 0,
    JS_WAIT_UDP = 1, // the guest that was sent OK must probe UDP
    JS_ADMITTING = 2,
    JS_ADMITTED = 3,
    JS_PROTECTED = 4,
    JS_ERROR = 5,
};

// What the session needs from the join handshake and the game core; set
// before a session starts. Absent members do nothing.
struct NetSessionHooks {
    // The host gave up on the guest being admitted (12 s without finishing).
    void (*cancelJoin)() = nullptr;
    // A guest sends the join request of `kind` on link 0, just added by a
    // connect thread (main thread, under the network lock); false when the send failed.
    bool (*sendJoinHandshake)(int32_t kind) = nullptr;
};
extern NetSessionHooks g_netHooks;

// Values the host puts into the check packet that answers a UDP probe.
struct HostCheckValues {
    uint32_t allowedCars = 0xFFFFF;
    uint32_t raceFlags = 0;
    bool localSession = true; // not registered with the master server
};
extern HostCheckValues g_hostCheckValues;

// A guest's UDP path to its host. The host binds the guest's endpoint to its
// link when a datagram carries the check packet's challenge from the guest's
// address: the guest sends it every 200 ms until the host answers "QVR", then
// every 2 s to keep the path open.
struct GuestUdpState {
    platform::NetEndpoint host;
    uint32_t lastSendMs = 0;
    bool answered = false;     // the host answered the challenge: the endpoint is bound
    uint32_t challenge = 0;    // of the check packet, 0 until it came
    bool tcpPositions = false; // car states go over TCP (the guest asked)
};
extern GuestUdpState g_guestUdp;

// Guards the link table's counts and slots against the connect threads.
extern std::recursive_mutex g_networkLock;

// Starts a session (nothing when one runs): clears the table and the connect
// slots; a host opens its sockets at `address`:`port` text (port "0": the
// system picks; an address that is not dotted: any). False when a host's
// sockets could not be opened (the session stays stopped).
bool StartNetSession(bool asHost, const char* address, const char* port);
// Why a host's sockets could not be opened last: "the port is in use", ...
const char* HostSocketFailure();
void StopNetSession();
// The port a host's sockets are bound to; 0 without a session.
uint16_t HostPort();

// A guest's UDP socket towards the host's address and game port.
bool UdpConnect(const char* address, const char* port);
// A guest's datagram to the host; records the time of sending.
bool SendUdpToHost(const uint8_t* data, int32_t size);

// One pass over the session's sockets: a single readiness poll of all of
// them, then accepts (host), established links (`handler`, keyed by connId)
// and joiners (`joinerHandler`, keyed by joiner number), and the joiner time-outs.
void PollHostSockets(NetFrameHandler handler, NetFrameHandler joinerHandler);
// One pass over the UDP socket (after PollHostSockets in the same frame).
void PollUdp();

// The probe a guest sends for its check packet, and the host's answer once
// it bound the guest's endpoint: "QVR" and a zero byte.
inline constexpr uint32_t kUdpProbeWord = 'Q' | 'V' << 8 | 'R' << 16;
void SendProbeAnswer(const platform::NetEndpoint& to);

// The 32-byte refusal to a joiner; it is closed 2 s later. The host shows
// "Can't add guest -" with `reason` (the refusal's text when null): a
// message line, on a windowless host's terminal too.
void RejectJoiner(NetClient& joiner, const char* text, const char* reason = nullptr);

// --- connect threads ---
enum ConnectError : uint8_t {
    CONNECT_OK = 0,
    CONNECT_FAILED = 1,
    CONNECT_EVENT_FAILED = 2,
    CONNECT_HANDSHAKE_FAILED = 3,
    CONNECT_CANNOT_RESOLVE = 4,
    CONNECT_NO_SOCKET = 5,
};
enum ConnectRun : uint8_t { CONNECT_FREE = 0, CONNECT_RUNNING = 1, CONNECT_ABANDONED = 2 };
enum ConnectProgress : uint8_t { CONNECT_CONNECTING = 0, CONNECT_CONNECTED = 1, CONNECT_LINK_ADDED = 2 };

struct ConnectSlotState {
    uint8_t run = CONNECT_FREE;
    uint8_t progress = CONNECT_CONNECTING;
    uint8_t error = CONNECT_OK;
};

// The first free slot (its finished thread joined, the slot cleared), or -1.
int32_t FindFreeConnectSlot();
// Starts the connect thread of a slot to a dotted address and port text.
// False (slot freed, error set) when the address is not dotted or the thread
// could not start.
bool StartClientConnect(int32_t slot, const char* address, const char* port, uint8_t connId, bool sendHandshake,
                        int32_t kind);
// A running slot becomes abandoned: its thread discards the link.
void CancelConnectSlot(int32_t slot);
ConnectSlotState ReadConnectSlot(int32_t slot);
// Connect threads still running, cancelled ones included.
int32_t CountConnectThreads();
// Shows the text of the slot's error code.
void ReportClientConnectError(int32_t slot);
// Abandons every running connect and joins every thread ("Closing %d
// connects" when any was still running). Called before the program ends.
void CloseConnectThreads();

} // namespace qv
