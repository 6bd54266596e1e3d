/*
 * Opens, feeds and closes the one TCP link to the master server. Each message travels as a length
 * byte followed by that many bytes, in both directions. A caller can open the link on a worker
 * thread: the login data is copied from the settings first, the worker resolves, connects and
 * sends the login, and joining it hands the link back. Sending and polling then work on the shared
 * g_masterLink, and a failure in either closes it. The result code is kept apart from the open
 * flag, so it outlives a close.
 */
#include "net/master_link.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/settings.h"
#include "net/messages.h"
#include "net/multiplayer_options.h"
#include "net/net_session.h"
#include "net/wire_bytes.h"
#include "platform/crypto.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace qv {

MasterLink g_masterLink;

namespace {

// The two labels keep a login proof and a host-join proof different even for the same password,
// name and salt. PasswordProof leaves 16 bytes for a label; these take 10 and 13.
constexpr std::string_view kMasterProofLabel = "QVR master";
constexpr std::string_view kHostJoinProofLabel = "QVR host join";
constexpr uint32_t kMasterConnectSliceMs = 100;
constexpr uint8_t kMasterLoginMarker = 0x80;     // byte 6, bit 7
constexpr uint8_t kMasterLoginClient = 25;       // byte 64: an ordinary copy
constexpr uint8_t kMasterLoginDedicated = 27;    // byte 64: a dedicated host
// With the five bytes in front, 250 gives 255, the largest size one length byte can hold.
constexpr int32_t kMaxMasterTaggedPayload = 250;

// Every byte of a frame goes or the link is closed: a partial frame would
// garble the stream, and the master's frames are few and small.
bool SendWholeToMaster(const uint8_t* bytes, int32_t size) {
    if (g_masterLink.socket == platform::kNoSocket) return false;
    platform::NetError error = platform::NETERR_NONE;
    // The error code is not looked at: a send that would block counts as a failure just like a
    // broken link.
    const int32_t sent = platform::Net().Send(g_masterLink.socket, bytes, static_cast<size_t>(size), error);
    if (sent == size) return true;
    CloseMasterLink();
    return false;
}

// The request lives here because the worker reads it after StartMasterLinkThread has returned. The
// thread must be joined before the program ends, since destroying a joinable std::thread
// terminates the process.
struct MasterLinkThreadState {
    std::thread thread;
    std::atomic<bool> running{false};
    MasterConnectRequest request;
};
MasterLinkThreadState g_masterLinkThread;

} // namespace

bool StartMasterLinkThread(const MasterLoginFields& fields) {
    MasterLinkThreadState& state = g_masterLinkThread;
    if (state.running.load(std::memory_order_acquire)) return false;
    // A finished worker stays joinable until it is joined, and assigning a new thread over it
    // would terminate the program. After the join no worker can be reading the request, so it may
    // be rewritten.
    JoinMasterLinkThread();
    state.request = MakeMasterConnectRequest(fields);
    // Set before the thread exists; set afterwards, it could overwrite the false of a worker that
    // had already finished.
    state.running.store(true);
    try {
        state.thread = std::thread([] {
            ConnectToMaster(g_masterLinkThread.request);
            g_masterLinkThread.running.store(false, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No worker started, so nothing else would clear the flag and later starts would be
        // refused.
        state.running.store(false);
        return false;
    }
    return true;
}

// Once this returns true the worker has been joined and its plain writes to g_masterLink are
// visible here. It also returns true when no thread was ever started.
bool MasterLinkThreadDone() {
    if (g_masterLinkThread.running.load(std::memory_order_acquire)) return false;
    JoinMasterLinkThread();
    return true;
}

// Blocks until the worker's connection attempt ends, so a slow name lookup or connect holds up the
// caller. Calling it again is harmless.
void JoinMasterLinkThread() {
    if (g_masterLinkThread.thread.joinable()) g_masterLinkThread.thread.join();
}

namespace {

// The first 4 bytes of HMAC-SHA-256(password, label || name field || request || salt), 0 given as 1.
uint32_t PasswordProof(std::string_view label, std::string_view password, const uint8_t* nameField,
                       uint8_t request, uint16_t salt) {
    std::array<uint8_t, 16 + kMasterNameSize + 3> message{};
    std::memcpy(message.data(), label.data(), label.size());
    uint8_t* at = message.data() + label.size();
    std::memcpy(at, nameField, kMasterNameSize);
    at[kMasterNameSize] = request;
    PutU16(at + kMasterNameSize + 1, salt);
    // The MAC covers just the filled part of the buffer, so the unused bytes after a shorter label
    // do not count.
    const auto mac = platform::HmacSha256({reinterpret_cast<const uint8_t*>(password.data()), password.size()},
                                          {message.data(), label.size() + kMasterNameSize + 3});
    const uint32_t proof = GetU32(mac.data());
    return proof == 0 ? 1 : proof;
}

} // namespace

// The whole name field is hashed, padding included, so it must be byte for byte the field that is
// sent.
uint32_t MasterLoginProof(std::string_view password, const uint8_t* nameField, uint8_t request, uint16_t salt) {
    return PasswordProof(kMasterProofLabel, password, nameField, request, salt);
}

uint32_t HostJoinProof(std::string_view password, const uint8_t* nameField, uint16_t salt) {
    return PasswordProof(kHostJoinProofLabel, password, nameField, kHostJoinRequestType, salt);
}

// A login without a password leaves its salt and proof at zero, so a real salt is drawn again
// until it is nonzero.
uint16_t NewMasterSalt() {
    for (;;) {
        const auto salt = static_cast<uint16_t>(platform::RandomU32());
        if (salt != 0) return salt;
    }
}

std::array<uint8_t, kMasterLoginSize> BuildMasterLogin(const MasterLoginFields& fields, const char* userName,
                                                       std::string_view password, uint16_t salt) {
    std::array<uint8_t, kMasterLoginSize> login{};
    std::memcpy(login.data(), "QVR", 3);
    login[4] = 4;
    login[5] = 29;
    // Request 3 goes out as 0x83. Four bits carry it here while the proof hashes the full byte, so
    // requests have to stay within 0 to 15.
    login[6] = static_cast<uint8_t>((fields.request & 0x0F) | kMasterLoginMarker);
    login[7] = fields.flags;
    std::memcpy(login.data() + 8, fields.data.data(), fields.data.size());
    // Stopping one short of the field keeps a zero at its end; a longer name is cut.
    const size_t nameLength = strnlen(userName, kMasterNameSize - 1);
    std::memcpy(login.data() + 40, userName, nameLength);
    login[64] = fields.dedicatedHost ? kMasterLoginDedicated : kMasterLoginClient;
    login[65] = fields.typeByte;
    if (!password.empty()) {
        PutU16(login.data() + 66, salt);
        // The proof reads the name from the login itself, so this must come after the name is
        // copied in.
        PutU32(login.data() + 68, MasterLoginProof(password, login.data() + 40, fields.request, salt));
    }
    PutU16(login.data() + 72, fields.word72);
    PutU16(login.data() + 74, kGameCode);
    return login;
}

const char* MasterUserName() {
    return g_settings.onlineName[0] != 0 ? g_settings.onlineName : g_settings.plyName;
}

// The account password from the multiplayer options wins when it is not empty. The view points
// into live settings, so it has to be copied before another thread uses it.
std::string_view MasterPassword() {
    const char* password = g_multiplayerOptions.onlineAccountPassword[0] != 0
                               ? g_multiplayerOptions.onlineAccountPassword
                               : g_settings.onlinePass;
    return {password, strnlen(password, sizeof g_settings.onlinePass - 1)};
}

// Hands out the complete frames and keeps the rest for the next read. With bytes 2, A, B, 3, C the
// first frame is A, B; the second needs 7 bytes where 5 are held, so 3, C move to the front and
// the count becomes 2. The handler's pointer leads into the buffer and holds just for the call. A
// zero length drops everything and returns false.
bool FeedMasterFrames(MasterFrameReader& reader, MasterFrameHandler handler) {
    int32_t at = 0;
    while (at < reader.count) {
        const int32_t size = reader.buffer[static_cast<size_t>(at)];
        if (size == 0) {
            reader.count = 0;
            return false;
        }
        if (at + 1 + size > reader.count) break;
        handler(size, reader.buffer.data() + at + 1);
        at += 1 + size;
        // CloseMasterLink has set the count to 0 while the position has moved on, so going on
        // would give the move below a negative length.
        if (reader.count == 0) return true; // the handler closed the link
    }
    std::memmove(reader.buffer.data(), reader.buffer.data() + at, static_cast<size_t>(reader.count - at));
    reader.count -= at;
    return true;
}

bool MasterConfigured() {
    return g_settings.masterServer[0] != 0;
}

// Takes a copy of the settings so the worker never reads them while the main thread may change
// them. Each text is cut one byte short of its array, leaving room for the ending zero that
// ConnectToMaster relies on.
MasterConnectRequest MakeMasterConnectRequest(const MasterLoginFields& fields) {
    MasterConnectRequest request;
    request.fields = fields;
    std::memcpy(request.server.data(), g_settings.masterServer, strnlen(g_settings.masterServer, request.server.size() - 1));
    request.port = static_cast<uint16_t>(g_settings.masterPort);
    const char* user = MasterUserName();
    std::memcpy(request.userName.data(), user, strnlen(user, request.userName.size() - 1));
    const std::string_view password = MasterPassword();
    std::memcpy(request.password.data(), password.data(), std::min(password.size(), request.password.size() - 1));
    return request;
}

// An earlier link must be closed before this call, because its socket handle is overwritten here.
// The result reads MASTER_CONNECTED from the first line on, so until the attempt ends the open
// flag alone tells whether there is a link.
bool ConnectToMaster(const MasterConnectRequest& request) {
    g_masterLink.result.store(MASTER_CONNECTED);
    auto fail = [](MasterConnectResult code) {
        CloseMasterLink();
        g_masterLink.result.store(code);
        return false;
    };
    uint32_t address = 0;
    if (!platform::ResolveIPv4(request.server.data(), address)) return fail(MASTER_NO_ADDRESS);
    g_masterLink.address = {address, request.port};
    platform::NetError error = platform::NETERR_NONE;
    g_masterLink.socket = platform::Net().Connect(g_masterLink.address, error);
    if (g_masterLink.socket == platform::kNoSocket) return fail(MASTER_NO_SOCKET);
    int32_t connected = 0;
    // Zero means still connecting, so the loop goes on in 100 ms slices until an outcome or the
    // limit. A time-out leaves 0 and a failure another value; the test for 1 catches both.
    for (uint32_t waited = 0; connected == 0 && waited < kMasterConnectWaitMs; waited += kMasterConnectSliceMs)
        connected = platform::Net().FinishConnect(g_masterLink.socket, kMasterConnectSliceMs, error);
    if (connected != 1) return fail(MASTER_CONNECT_FAILED);
    // Bytes left from an earlier link would be taken as the start of the new stream.
    g_masterLink.reader.count = 0;
    const auto login = BuildMasterLogin(request.fields, request.userName.data(), request.password.data(),
                                        NewMasterSalt());
    if (!SendToMaster(login.data(), kMasterLoginSize)) return fail(MASTER_SEND_FAILED);
    // Set last, with release order, so a thread that sees it with acquire also sees the socket and
    // the login already sent.
    g_masterLink.open.store(true, std::memory_order_release);
    return true;
}

// Success and unknown codes give an empty text, which ReportConnectToMasterError takes as nothing
// to show.
const char* MasterConnectErrorText(int32_t result) {
    switch (result) {
    case MASTER_NO_ADDRESS: return msg::MasterNoAddress;
    case MASTER_NO_SOCKET: return msg::MasterNoSocket;
    case MASTER_CONNECT_FAILED: return GetNumberedText(MSGNUM_MASTER_UNREACHABLE);
    case MASTER_EVENT_FAILED: return msg::MasterEventFailed;
    case MASTER_SEND_FAILED: return msg::MasterSendFailed;
    case MASTER_BIND_FAILED: return msg::MasterBindFailed;
    default: return "";
    }
}

void ReportConnectToMasterError() {
    const char* text = MasterConnectErrorText(g_masterLink.result.load());
    if (text[0] != 0) AddSystemLine(text, kColourError);
}

// Size 0 is refused because a zero length counts as a broken stream on the reading side. Length
// and content leave in one send: an 8-byte frame puts 9 bytes on the wire.
bool SendToMaster(const uint8_t* bytes, int32_t size) {
    if (size <= 0 || size >= 256) return false;
    std::array<uint8_t, 256> frame;
    frame[0] = static_cast<uint8_t>(size);
    std::memcpy(frame.data() + 1, bytes, static_cast<size_t>(size));
    return SendWholeToMaster(frame.data(), size + 1);
}

// Report 39 with its 68 bytes becomes a 73-byte packet. With size 0 the payload is not read.
bool SendTaggedToMaster(const uint8_t* payload, uint8_t type, int32_t size) {
    if (size < 0 || size > kMaxMasterTaggedPayload) return false;
    std::array<uint8_t, kMaxMasterTaggedPayload + 5> packet{'Z', 'T', 'W', 0, type};
    if (size > 0) std::memcpy(packet.data() + 5, payload, static_cast<size_t>(size));
    return SendToMaster(packet.data(), size + 5);
}

// An empty frame cannot be sent, so the keep-alive is one zero byte: 1, 0 on the wire.
bool SendMasterKeepAlive() {
    const uint8_t keepAlive = 0;
    return SendToMaster(&keepAlive, 1);
}

// May be called again on a closed link. Emptying the reader also tells FeedMasterFrames, when a
// handler closes the link, to stop handing out frames.
void CloseMasterLink() {
    if (g_masterLink.socket != platform::kNoSocket) platform::Net().Close(g_masterLink.socket);
    g_masterLink.socket = platform::kNoSocket;
    g_masterLink.reader.count = 0;
    g_masterLink.open.store(false, std::memory_order_release);
}

// Reads until the socket has no more to give, which is the normal way out with true. False means
// there is no link, or it was lost or garbled and has been closed.
bool PollMasterLink(MasterFrameHandler handler) {
    if (g_masterLink.socket == platform::kNoSocket) return false;
    MasterFrameReader& reader = g_masterLink.reader;
    for (;;) {
        platform::NetError error = platform::NETERR_NONE;
        const auto room = static_cast<size_t>(kMasterFrameBufferSize - reader.count);
        if (room == 0) break; // a frame is at most 256 bytes: the buffer empties as frames are handed out
        const int32_t got = platform::Net().Receive(g_masterLink.socket, reader.buffer.data() + reader.count, room,
                                                    error);
        if (got < 0 && (error == platform::NETERR_WOULDBLOCK || error == platform::NETERR_INTR)) return true;
        // A count of 0 means the master closed its end; a negative one here is a real error, since
        // the harmless ones returned above.
        if (got <= 0) {
            CloseMasterLink();
            return false;
        }
        reader.count += got;
        if (!FeedMasterFrames(reader, handler)) {
            CloseMasterLink();
            return false;
        }
        if (g_masterLink.socket == platform::kNoSocket) return true; // the handler closed it
    }
    return true;
}

} // namespace qv
