/*
 * Holds the host's side of a master-approved join. Notices from the master enter a fixed array,
 * newest last, and a later ticket request is matched against it; the pointer that search returns
 * is also the key for clearing the entry. A join by address uses no entry: a one-byte number
 * stored in the joiner and sent with the request leads the answer back to its slot, where the
 * handshake goes on or is refused. The array and the number counter are unlocked shared state. The
 * remaining functions report joins, leaves and incomplete guests.
 */
#include "net/master_joins.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "net/join_handshake.h"
#include "net/master_host.h"
#include "net/master_link.h"
#include "net/messages.h"
#include "net/net_session.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "platform/crypto.h"

#include <array>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kNoticeNameSize = 24;
constexpr int32_t kTicketOffset = 24; // in a notice; 12 in a ticket request
constexpr int32_t kRequestTicketOffset = 12;
constexpr int32_t kTicketSize = 8;
constexpr int32_t kAuthorisationRequestSize = 36;
constexpr int32_t kIncompleteGuestSize = 68;
constexpr uint8_t kIncompleteGuestReport = 39;

struct ExpectedJoiners {
    std::array<std::array<uint8_t, kMasterJoinNoticeSize>, kMaxExpectedJoiners> entries{};
    uint16_t requestCounter = 0;
    bool counterSeeded = false;
};
ExpectedJoiners g_expected;

// A zero ticket number marks a free entry, so zeroing an entry is enough to remove it.
bool EntryUsed(const std::array<uint8_t, kMasterJoinNoticeSize>& entry) {
    return GetU32(entry.data() + kTicketOffset) != 0;
}

// The low byte of the next request number; never 0, which marks a joiner without a request.
uint8_t NextAuthorisationNumber() {
    if (!g_expected.counterSeeded) {
        g_expected.requestCounter = static_cast<uint16_t>(platform::RandomU32());
        g_expected.counterSeeded = true;
    }
    // The whole counter advances but just its low byte is sent, so 0x12FF steps over 0x1300 and
    // gives 1 from 0x1301.
    do ++g_expected.requestCounter;
    while ((g_expected.requestCounter & 0xFF) == 0);
    return static_cast<uint8_t>(g_expected.requestCounter);
}

// The size must be at most 12, the buffer's length. With 8 the frame ends after the id; with 12
// four zero bytes follow it.
void SendUserIdFrame(const char* tag, uint32_t masterId, int32_t size) {
    if (masterId == 0 || !IsHostOnMaster()) return;
    uint8_t frame[12] = {};
    std::memcpy(frame, tag, 3);
    PutU32(frame + 4, masterId);
    SendToMaster(frame, size);
}

} // namespace

// The name is copied into one byte more than its field, so the ban hook gets a terminated string
// even if all 24 bytes are filled. A refused notice leaves the array untouched.
ExpectedJoinerAnswer AddExpectedJoiner(const uint8_t* notice) {
    char name[kNoticeNameSize + 1] = {};
    std::memcpy(name, notice, kNoticeNameSize);
    if (g_joinHostHooks.userBanned && g_joinHostHooks.userBanned(name)) return EXPECTED_JOINER_BANNED;
    if (CountConnectionsInUse() >= g_joinHost.maxConnections) return EXPECTED_JOINER_HOST_FULL;
    auto& entries = g_expected.entries;
    // Seven entries of 32 bytes, 224 in all, move down one place. A pointer from
    // FindExpectedJoiner therefore stands for another entry after the next notice is taken.
    std::memmove(entries[0].data(), entries[1].data(), sizeof entries[0] * (entries.size() - 1)); // the oldest goes
    std::memcpy(entries.back().data(), notice, kMasterJoinNoticeSize);
    entries.back()[kNoticeNameSize - 1] = 0;
    return EXPECTED_JOINER_TAKEN;
}

// Bytes 12 to 19 of the request are compared with bytes 24 to 31 of each used entry, which covers
// the number and both u16 values at once.
const uint8_t* FindExpectedJoiner(const uint8_t* ticketRequest) {
    const uint8_t* ticket = ticketRequest + kRequestTicketOffset;
    if (GetU32(ticket) == 0) return nullptr;
    for (const auto& entry : g_expected.entries)
        if (EntryUsed(entry) && std::memcmp(entry.data() + kTicketOffset, ticket, kTicketSize) == 0)
            return entry.data();
    return nullptr;
}

// Entries are compared by address, not content, so null or a pointer from elsewhere clears
// nothing.
void ClearExpectedJoiner(const uint8_t* entry) {
    for (auto& kept : g_expected.entries)
        if (kept.data() == entry) kept = {};
}

void ClearExpectedJoiners() {
    g_expected.entries = {};
}

void HandleMasterJoinNotice(const uint8_t* notice) {
    AddNetDebugLine(msg::MasterGuestWantsToJoin, kColourInfo);
    const ExpectedJoinerAnswer answer = AddExpectedJoiner(notice);
    // The ticket number goes back at byte 4 so the answer names its notice, with the result at
    // byte 8. A refusal is sent the same way.
    uint8_t frame[12] = {'J', 'O', 'K', 0};
    std::memcpy(frame + 4, notice + kTicketOffset, 4);
    PutU16(frame + 8, answer);
    SendToMaster(frame, sizeof frame);
}

bool RequestMasterAuthorisation(NetClient& joiner, const uint8_t* joinRequest) {
    joiner.authRequestId = NextAuthorisationNumber();
    uint8_t frame[kAuthorisationRequestSize] = {'J', 'R', 'A', 0};
    std::memcpy(frame + 4, joinRequest + 12, kNoticeNameSize);
    frame[4 + kNoticeNameSize - 1] = 0;
    frame[28] = joiner.authRequestId;
    std::memcpy(frame + 30, joinRequest + 46, 6); // the guest's salt and proof, for the master alone
    return SendToMaster(frame, sizeof frame);
}

void HandleMasterAuthorisation(const uint8_t* answer) {
    NetClient* joiner = nullptr;
    for (int32_t j = g_netClients.joiners - 1; j >= 0 && joiner == nullptr; --j) // the lowest slot first
        if (JoinerSlot(j).authRequestId == answer[0] && JoinerSlot(j).socket != platform::kNoSocket)
            joiner = &JoinerSlot(j);
    // Zero is tested as well because a joiner with no request pending also holds 0 and could have
    // matched in the search.
    if (joiner == nullptr || answer[0] == 0) {
        AddNetDebugLine(msg::MasterJoinerNotFound, kColourInfo);
        return;
    }
    // The number is used up here, so a repeated answer no longer finds this joiner.
    joiner->authRequestId = 0;
    const uint32_t number = GetU32(answer + 4);
    int32_t refusal = MSGNUM_UNKNOWN_ERROR;
    switch (answer[1]) {
    case 0:
        if (number == 0) break; // no id: no leave
        joiner->masterTicket = number;
        return ContinueAuthorisedJoiner(*joiner);
    case 1: refusal = MSGNUM_USER_ONLINE; break;
    case 2: refusal = MSGNUM_GAME_PASSWORD_WRONG; break;
    case 3: refusal = MSGNUM_USER_NOT_FOUND; break;
    default: break;
    }
    RejectJoiner(*joiner, GetNumberedDefaultText(refusal));
}

void ReportIncompleteGuest(const NetClient& joiner, IncompleteGuestReason reason) {
    if (!IsHostOnMaster()) return;
    // Starting from zeros ends both names: 31 bytes of host name leave byte 31 zero, and 23 bytes
    // of user name from 40 leave byte 63 zero.
    uint8_t payload[kIncompleteGuestSize] = {};
    std::memcpy(payload, g_joinHost.hostName, 31);
    PutU32(payload + 32, joiner.tcpAddress.address);
    PutU32(payload + 36, joiner.masterTicket);
    std::memcpy(payload + 40, joiner.userName, kNoticeNameSize - 1);
    PutU32(payload + 64, reason);
    SendTaggedToMaster(payload, kIncompleteGuestReport, sizeof payload);
}

void ReportJoinToMaster(uint32_t masterId) {
    SendUserIdFrame("JOJ", masterId, 8);
}

void ReportLeaveToMaster(uint32_t masterId) {
    SendUserIdFrame("JOL", masterId, 12);
}

} // namespace qv
