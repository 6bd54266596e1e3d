// The link to the master server: the one TCP connection, the login that
// opens every exchange, and the frames both ways.
//
// The master is named by cfg.txt's "Master Server " (a name or a dotted
// address; empty: there is none, and every exchange ends at once with result
// 1) and "Master Port ". A thread opens the link (ConnectToMaster) and sends
// the 76-byte login; the frames that follow are [length 1..255][bytes], as
// between copies. The user is "Online Name " (empty: the driver name) with
// the online password (the command line's, else "Online Pass ").
//
// The login proves the password without sending it: a fresh 16-bit salt from
// the system's random source (never 0) and the first 4 bytes, little-endian,
// of HMAC-SHA-256(key = the password, message = "QVR master" || the 24-byte
// name field || the request type || the salt, u16), 0 sent as 1. Without a
// password both are 0. Neither the password nor the proof nor the salt is
// logged, shown or stored.
//
// Threads: the open flag and the result code are atomics. The link belongs
// to the thread that opens it until that thread ends (it is joined), then to
// the main thread; the thread that opens it shows nothing.
#pragma once

#include "platform/net.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace qv {

inline constexpr int32_t kMasterLoginSize = 76;
inline constexpr int32_t kMasterNameSize = 24;
inline constexpr int32_t kMasterFrameBufferSize = 2048;
inline constexpr uint32_t kMasterConnectWaitMs = 8000;

// The request of a login (byte 6, bits 0..3).
enum MasterRequest : uint8_t {
    MASTER_HOST_LIST = 0,
    MASTER_JOIN_BY_NAME = 1,
    MASTER_HOST = 2,
    MASTER_FIND_USER = 4,
    MASTER_MEETING_ROOM = 5,
    MASTER_UPDATE_CHECK = 6,
};

// Result codes of the last ConnectToMaster.
enum MasterConnectResult : int32_t {
    MASTER_CONNECTED = 0,
    MASTER_NO_ADDRESS = 1, // none set, or the name has no IPv4 address
    MASTER_NO_SOCKET = 2,
    MASTER_CONNECT_FAILED = 3,
    MASTER_EVENT_FAILED = 4,
    MASTER_SEND_FAILED = 5,
    MASTER_BIND_FAILED = 6,
};

// The version header of this program's requests.
inline constexpr std::array<uint8_t, 4> kMasterVersionHeader = {2, 5, 'Z', 18};

// What a login carries beside the user and the proof.
struct MasterLoginFields {
    uint8_t request = MASTER_HOST_LIST;
    uint8_t flags = 0;
    std::array<uint8_t, 32> data{};
    bool dedicatedHost = false;
    uint8_t typeByte = 0;
    uint16_t word72 = 0;
};

// The login's 76 bytes for `userName` with a proof under `password` and `salt`
// (an empty password: no salt and no proof).
std::array<uint8_t, kMasterLoginSize> BuildMasterLogin(const MasterLoginFields& fields, const char* userName,
                                                       std::string_view password, uint16_t salt);
uint32_t MasterLoginProof(std::string_view password, const uint8_t* nameField, uint8_t request, uint16_t salt);
// The proof of a join request by address (its bytes 46..51, with the salt),
// which a listed host passes to the master unread: as the login's, with the
// label "QVR host join" and the request type 5.
inline constexpr uint8_t kHostJoinRequestType = 5;
uint32_t HostJoinProof(std::string_view password, const uint8_t* nameField, uint16_t salt);
// A fresh salt: random, never 0.
uint16_t NewMasterSalt();
// The user's name on the master server: "Online Name ", else the driver name.
const char* MasterUserName();
// The online password of this run: the command line's, else "Online Pass ".
std::string_view MasterPassword();

// Frames gathered from the link's byte stream.
struct MasterFrameReader {
    int32_t count = 0;
    std::array<uint8_t, kMasterFrameBufferSize> buffer{};
};
using MasterFrameHandler = void (*)(int32_t size, const uint8_t* bytes);
// Hands every complete frame of the buffer to the handler and keeps the rest.
// False when a length byte of 0 came (the link is to be closed).
bool FeedMasterFrames(MasterFrameReader& reader, MasterFrameHandler handler);

struct MasterLink {
    std::atomic<bool> open{false};
    std::atomic<int32_t> result{MASTER_CONNECTED};
    int32_t socket = platform::kNoSocket;
    platform::NetEndpoint address;
    MasterFrameReader reader;
};
extern MasterLink g_masterLink;

// True when "Master Server " names one.
bool MasterConfigured();

// Everything a connect needs, copied from the settings by the main thread
// before the thread that connects starts.
struct MasterConnectRequest {
    MasterLoginFields fields;
    std::array<char, 64> server{};
    uint16_t port = 0;
    std::array<char, kMasterNameSize> userName{};
    std::array<char, 24> password{};
};
MasterConnectRequest MakeMasterConnectRequest(const MasterLoginFields& fields);
// Opens the link and sends the login: true when connected and sent, else
// false with the result code set and nothing left open. Runs on a thread.
bool ConnectToMaster(const MasterConnectRequest& request);
// The link opened on a thread of its own for one exchange (a list, a join by
// name, the meeting room): false when a thread still runs or none could be
// started. The link is the main thread's once the thread ended
// (MasterLinkThreadDone, which joins it): open, or closed with the result
// code set. Every such thread is joined before the next and at exit.
bool StartMasterLinkThread(const MasterLoginFields& fields);
bool MasterLinkThreadDone();
void JoinMasterLinkThread();
// Shows the result code of the last connect: a system line.
void ReportConnectToMasterError();
const char* MasterConnectErrorText(int32_t result);
// One frame [size][bytes]; a failure closes the link.
bool SendToMaster(const uint8_t* bytes, int32_t size);
// [size + 5]["ZTW"][0][type][payload]: a report (payload at most 250 bytes).
bool SendTaggedToMaster(const uint8_t* payload, uint8_t type, int32_t size);
// The 1-byte keep-alive.
bool SendMasterKeepAlive();
void CloseMasterLink();
// Receives what the link holds and hands out its frames: false when the
// master ended the link or it failed (the link is then closed).
bool PollMasterLink(MasterFrameHandler handler);

} // namespace qv
