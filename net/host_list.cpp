/*
 * Fetches the list of hosts from the master page by page, asks each host for its name and ping,
 * and keeps the answers sorted for display. RunHostList drives it, one pass at a time, by
 * g_hostList.state; frames of the master come back through HandleHostListPacket and answers of
 * hosts through HandleHostCheckReply, and both change that same state. Entries go from received,
 * through a check slot, to stored, and those that pass the filters also to shown. The list, the
 * update check and the meeting room share one master link, so each must know when to leave it
 * open. StartHostList comes first and CloseHostList undoes it.
 */
#include "net/host_list.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/settings.h"
#include "core/text_codes.h"
#include "net/join_handshake.h"
#include "net/join_requests.h"
#include "net/master_link.h"
#include "net/meeting_room.h"
#include "net/messages.h"
#include "net/net_session.h"
#include "net/tcp_link.h"
#include "net/user_name_cache.h"
#include "net/wire_bytes.h"
#include "world/track_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace qv {

HostList g_hostList;
// Each hook is tested before its call, so one that is unset just leaves its part out.
UpdateOfferHooks g_updateOfferHooks;

namespace {

enum UpdateCheckState : int32_t {
    UPDATECHECK_NONE = 0,
    UPDATECHECK_START = 1,   // the link's thread runs
    UPDATECHECK_WAITING = 2, // the master asks for local records, then offers or closes
};
struct UpdateCheck {
    int32_t state = UPDATECHECK_NONE;
    uint32_t startMs = 0;
};
UpdateCheck g_updateCheck;

// Both the master and a checked host refuse with a frame of this size.
constexpr int32_t kRefusalSize = 32;
// The highest connection count and limit a name reply may carry; anything above marks it as
// corrupt.
constexpr int32_t kMaxHostConnections = 48;
constexpr int32_t kHostRequestSize = 12;
constexpr uint8_t kNameRequestKind = 1;
constexpr uint8_t kPingRequestKind = 2;
constexpr uint8_t kMasterCodeClose = 4;
constexpr uint8_t kMasterCodeStepDone = 10;
// In the meeting room a frame of this size ends the wait for the list.
constexpr int32_t kRoomUserListBytes = 132;

// A page: u16 hosts from this page on, byte users in the room, a byte, 16
// flags bytes, 16 addresses (in the order of their dotted form), 16 ports.
constexpr int32_t kPageFlagsAt = 4;
// 4 bytes of head plus 16 flags bytes.
constexpr int32_t kPageAddressesAt = 20;
// 20 plus 16 addresses of 4 bytes; the 16 ports then end at byte 116.
constexpr int32_t kPagePortsAt = 84;

// The source needs no terminator: at most size - 1 bytes are taken and a zero is added. The size
// must be at least 1, as size - 1 would wrap for 0.
void CopyPeerText(char* to, size_t size, const uint8_t* from, size_t count) {
    const size_t n = std::min(size - 1, count);
    std::memcpy(to, from, n);
    to[n] = 0;
    MakePeerTextPrintable(to, size);
}

// With stop the whole list ends; without it only the shown message changes and the current state
// goes on.
void ShowMessage(const char* text, bool stop) {
    g_hostList.message = text;
    if (stop) StopHostList();
}

// Also restarts the state's clock, so entering the same state again, as each further page does,
// gives a fresh waiting time.
void EnterState(int32_t state) {
    g_hostList.state = state;
    g_hostList.stateMs = g_hostList.nowMs;
}

bool InRoom() {
    return g_meetingRoom.mode != 0;
}

MasterLoginFields RoomLoginFields() {
    MasterLoginFields fields;
    fields.request = MASTER_MEETING_ROOM;
    fields.typeByte = static_cast<uint8_t>(g_meetingRoom.mode);
    return fields;
}

// The filters travel to the master with the request, and IsShownUnderFilters applies them again to
// what the hosts themselves report.
MasterLoginFields HostListLoginFields() {
    MasterLoginFields fields;
    fields.request = MASTER_HOST_LIST;
    fields.flags = static_cast<uint8_t>(g_settings.mpFilter);
    std::memcpy(fields.data.data(), kMasterVersionHeader.data(), kMasterVersionHeader.size());
    PutU32(fields.data.data() + 4, static_cast<uint32_t>(g_settings.carsY));
    PutU32(fields.data.data() + 8, static_cast<uint32_t>(g_settings.carsN));
    if (g_updateOfferHooks.updateValue) fields.typeByte = static_cast<uint8_t>(g_updateOfferHooks.updateValue());
    return fields;
}

MasterLoginFields UpdateCheckLoginFields() {
    MasterLoginFields fields;
    fields.request = MASTER_UPDATE_CHECK;
    std::memcpy(fields.data.data(), kMasterVersionHeader.data(), kMasterVersionHeader.size());
    if (g_updateOfferHooks.updateValue) fields.typeByte = static_cast<uint8_t>(g_updateOfferHooks.updateValue());
    return fields;
}

void EndUpdateCheck(const char* why) {
    // Lets callers end the check without asking whether one runs, as HandleShortFrame does on each
    // close code.
    if (g_updateCheck.state == UPDATECHECK_NONE) return;
    LogF("update check : %s", why);
    g_updateCheck = {};
}

// The update check before the list: true while it runs (the list waits).
bool RunUpdateCheck() {
    UpdateCheck& check = g_updateCheck;
    const uint32_t now = g_hostList.nowMs;
    switch (check.state) {
    case UPDATECHECK_NONE:
        if (!g_updateOfferHooks.checkDue || !g_updateOfferHooks.checkDue()) return false;
        // If the thread can't start, the check is dropped and the list is fetched without it.
        if (!StartMasterLinkThread(UpdateCheckLoginFields())) return false;
        check.state = UPDATECHECK_START;
        check.startMs = now;
        return true;
    case UPDATECHECK_START:
        if (!MasterLinkThreadDone()) return true;
        if (!g_masterLink.open.load(std::memory_order_acquire)) {
            EndUpdateCheck("no master");
            return false;
        }
        check.state = UPDATECHECK_WAITING;
        return true;
    default:
        // Polling can run HandleShortFrame or HandleUpdateRecord, which may end the check from
        // within this call.
        if (!g_masterLink.open.load(std::memory_order_acquire) || !PollMasterLink(HandleHostListPacket)) {
            EndUpdateCheck("ended");
            return false;
        }
        // Ended by a frame: an offer took the link, or it closes before the list's opens.
        if (check.state == UPDATECHECK_NONE) return true;
        // The time counts from the start of the check, so connecting uses up part of it. The
        // unsigned difference stays right when the clock wraps.
        if (now - check.startMs > kUpdateCheckWaitMs) {
            CloseMasterLink();
            EndUpdateCheck("no answer");
            return false;
        }
        return true;
    }
}

// "SUT": the master asks for the next local file record; none left ends the check.
void SendLocalFileRecord() {
    uint8_t record[kLocalFileRecordSize] = {};
    if (g_updateOfferHooks.nextLocalRecord && g_updateOfferHooks.nextLocalRecord(record)) {
        if (SendToMaster(record, kLocalFileRecordSize)) return;
    }
    // This runs inside the polling of the link, so the close is left to the next RunHostList. A
    // failed send ends the check here just as running out of records does.
    g_hostList.pendingClose = true;
    EndUpdateCheck("local files sent");
}

// Asks again over the open link by sending the login once more with a new salt. Both a further
// page and a refresh use it.
bool SendListRequest() {
    const MasterConnectRequest request = MakeMasterConnectRequest(HostListLoginFields());
    const auto login = BuildMasterLogin(request.fields, request.userName.data(), request.password.data(),
                                        NewMasterSalt());
    return SendToMaster(login.data(), kMasterLoginSize);
}

// The room's link while the list is checked and shown: a lost link ends the room.
void PollMeetingRoom() {
    if (!InRoom() || !g_masterLink.open.load(std::memory_order_acquire)) return;
    if (!PollMasterLink(HandleHostListPacket)) {
        // If the list is no longer active, a frame has already stopped it with its own message,
        // which must not be overwritten.
        if (g_hostList.active) ShowMessage(msg::RoomClosed, false);
        g_meetingRoom.mode = 0;
        return;
    }
    KeepMeetingRoomAlive(g_hostList.nowMs);
}

// The count of a page covers all hosts from that page on. With 40 hosts the pages say 40, 24 and
// 8, and 16, 16 and 8 entries are taken. The first page fixes the total; later ones only append.
void HandleListPage(const uint8_t* page) {
    HostList& list = g_hostList;
    // A page in another state would change received while check slots hold indices into it, so it
    // stops the list.
    if (list.state != HOSTLIST_WAIT_LIST && list.state != HOSTLIST_WAIT_PAGE)
        return ShowMessage(msg::MasterUnexpectedReply, true);
    const int32_t count = GetU16(page);
    list.roomUsers = page[2];
    if (list.state == HOSTLIST_WAIT_LIST) {
        list.received.clear();
        // Hosts beyond the limit are cut off and the cut is logged; the rest are still listed.
        list.total = std::min(count, kMaxListedHosts);
        if (count > kMaxListedHosts) {
            char line[kMessageLineSize];
            std::snprintf(line, sizeof line, msg::HostListCut, count, kMaxListedHosts);
            LogLine(line);
        }
        if (list.total == 0) return EnterState(HOSTLIST_NO_HOSTS);
        list.received.reserve(static_cast<size_t>(list.total));
    }
    const int32_t room = list.total - static_cast<int32_t>(list.received.size());
    // The smallest of three limits: what the page claims, what fits in a page and what is left of
    // the total. The offsets below therefore stay inside the page, whatever count it carries.
    const int32_t take = std::min({count, kHostListPageHosts, room});
    for (int32_t i = 0; i < take; ++i) {
        HostListEntry entry;
        const uint8_t* a = page + kPageAddressesAt + 4 * i;
        // The first byte goes to the top, where IsContactableHost looks for it.
        entry.address = uint32_t{a[0]} << 24 | uint32_t{a[1]} << 16 | uint32_t{a[2]} << 8 | a[3];
        entry.port = GetU16(page + kPagePortsAt + 2 * i);
        entry.masterFlags = page[kPageFlagsAt + i];
        list.received.push_back(entry);
    }
    // A page that claims more hosts than the list keeps ends it too.
    if (count <= kHostListPageHosts || static_cast<int32_t>(list.received.size()) >= list.total)
        return EnterState(HOSTLIST_LIST_DONE);
    // The state is entered before the request is sent, so the waiting time runs from the request.
    EnterState(HOSTLIST_WAIT_PAGE);
    if (!SendListRequest()) ShowMessage(MasterConnectErrorText(MASTER_SEND_FAILED), true);
}

// {u32 user id, text}: outside the meeting room a text of the master goes under the list.
void HandleMasterTextFrame(int32_t size, const uint8_t* bytes) {
    // A text with a user id comes from a user and is not shown here.
    if (GetU32(bytes) != 0) return;
    CopyPeerText(g_hostList.masterText, sizeof g_hostList.masterText, bytes + 4, static_cast<size_t>(size - 4));
}

void HandleRefusalOrName(const uint8_t* bytes) {
    if (bytes[0] == 7) return; // a user's name: the meeting room's
    // One byte more than the frame, so a refusal that fills all 32 bytes is kept whole.
    char text[kRefusalSize + 1];
    CopyPeerText(text, sizeof text, bytes, kRefusalSize);
    ShowMessage(TranslateText(text), true);
}

void HandleShortFrame(const uint8_t* bytes) {
    // Four bytes are compared, so the zero after the letters must match too.
    if (std::memcmp(bytes, "SUT", 4) == 0) {
        if (g_updateCheck.state == UPDATECHECK_WAITING) return SendLocalFileRecord();
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::HostListUpdaterFrame, "SUT");
        LogLine(line);
        return;
    }
    if (bytes[0] == kMasterCodeClose) {
        // The link closes at the start of the next RunHostList, not while it is being polled.
        g_hostList.pendingClose = true;
        EndUpdateCheck("closed by the master");
    }
    // Once the master has finished a step, the host info request that was waiting for it can go
    // out.
    if (bytes[0] == kMasterCodeStepDone) SendPendingHostInfoRequest(g_hostList.nowMs);
}

void HandleUpdateRecord(int32_t size, const uint8_t* bytes) {
    if (!g_updateOfferHooks.takeRecord) {
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::HostListUpdaterFrame, size == 136 ? "AUI" : "MIR");
        LogLine(line);
        return;
    }
    // The reply has two independent parts: an offer may have begun, and a next record may be
    // wanted, in which case its three letters are sent back.
    const UpdateRecordReply reply = g_updateOfferHooks.takeRecord(size, bytes);
    if (reply.offerBegun) {
        // The offer's screen takes the link; the list is not fetched.
        EndUpdateCheck("offer");
        // Leaving HOSTLIST_CONNECT is what makes RunHostList skip the fetch after RunUpdateCheck
        // returns.
        EnterState(HOSTLIST_SHOWN);
    }
    if (reply.askNext == nullptr) return;
    // Three letters and a zero, the same four-byte form as the master's own short frames.
    uint8_t request[4] = {};
    std::memcpy(request, reply.askNext, 3);
    if (!SendToMaster(request, sizeof request)) LogF("update : the master link closed");
}

bool IsShownUnderFilters(const HostListEntry& e);

// --- the checks ---

int32_t FindCheckConnectSlot() {
    // A connect slot counts as taken while a check slot still names it, even if its own run is
    // over. Giving it away earlier would let StepConnecting read the progress of another host's
    // attempt.
    for (int32_t c = 0; c < kConnectSlots; ++c) {
        const bool held = std::any_of(g_hostList.slots.begin(), g_hostList.slots.end(),
                                      [c](const HostCheckSlot& s) { return s.state != 0 && s.connectSlot == c; });
        if (!held && ReadConnectSlot(c).run == CONNECT_FREE) return c;
    }
    return -1;
}

// An all-zero slot has state 0, which means free. A host given up without an answer is counted
// here.
void FreeCheckSlot(HostCheckSlot& slot, bool noReply) {
    if (noReply) ++g_hostList.noReply;
    slot = {};
}

// The reference holds because received doesn't grow while checks run.
HostListEntry& SlotHost(const HostCheckSlot& slot) {
    return g_hostList.received[slot.host];
}

// The slot number is part of the connection id given to StartClientConnect. CheckReplyFrame
// subtracts the same base to get back to the slot.
int32_t LinkOfCheckSlot(int32_t index) {
    return FindNetClientByConn(kHostCheckConnBase + index);
}

void CloseCheckLink(int32_t index) {
    const int32_t link = LinkOfCheckSlot(index);
    if (link >= 0) RemoveNetClient(link);
}

// The text in brackets tells the places apart in the debug lines: "(2)" after connecting, "(3)"
// during the questions. TakeNameReply prints "(1)" itself.
void NotFound(HostCheckSlot& slot, const char* where) {
    AddNetDebugLinePair(msg::HostListNotFound, where, kColourError);
    SlotHost(slot).checkState = HOSTCHECK_NONE;
    FreeCheckSlot(slot, true);
}

// Runs with g_networkLock held by RunHostChecks.
void StepConnecting(int32_t index) {
    HostList& list = g_hostList;
    HostCheckSlot& slot = list.slots[static_cast<size_t>(index)];
    HostListEntry& host = SlotHost(slot);
    const ConnectSlotState connect = ReadConnectSlot(slot.connectSlot);
    // Tested before the free slot below, because a free slot without this progress is taken as a
    // failed attempt.
    if (connect.progress == CONNECT_LINK_ADDED) {
        const int32_t link = LinkOfCheckSlot(index);
        if (link < 0) return NotFound(slot, "(2)");
        // The clock restarts here, so the first ping measures the question and answer without the
        // time spent connecting.
        host.checkMs = list.nowMs;
        host.checkState = SendNameRequest(link) ? HOSTCHECK_NAME_ASKED : HOSTCHECK_FAILED;
        // A failed request goes to state 2 as well, where StepChecking closes the link and counts
        // the host.
        slot.state = 2;
        return;
    }
    if (connect.run == CONNECT_FREE) return FreeCheckSlot(slot, true); // failed
    if (list.nowMs - host.checkMs > kHostCheckWaitMs) {
        AddNetDebugLine(msg::HostListConnectTimedOut, kColourError);
        // Cancelled before the check slot is freed, while its number is still at hand.
        CancelConnectSlot(slot.connectSlot);
        FreeCheckSlot(slot, true);
    }
}

void StepChecking(int32_t index) {
    HostList& list = g_hostList;
    HostCheckSlot& slot = list.slots[static_cast<size_t>(index)];
    HostListEntry& host = SlotHost(slot);
    const int32_t link = LinkOfCheckSlot(index);
    // A host that has already answered, was rejected or failed can be finished without its link;
    // in the other states a missing link ends the check.
    if (link < 0 && host.checkState != HOSTCHECK_DONE && host.checkState != HOSTCHECK_REJECTED &&
        host.checkState != HOSTCHECK_FAILED)
        return NotFound(slot, "(3)");
    switch (host.checkState) {
    case HOSTCHECK_DONE:
        CloseCheckLink(index);
        // Each answer is kept in stored, even when the filters hide it, so RefilterHostList can
        // bring it back without asking the host again.
        list.stored.push_back(host);
        if (IsShownUnderFilters(host)) InsertShownHost(host);
        return FreeCheckSlot(slot, false);
    case HOSTCHECK_REJECTED:
        CloseCheckLink(index);
        list.stored.push_back(host);
        InsertWrongVersionHost(host);
        return FreeCheckSlot(slot, false);
    case HOSTCHECK_NAME_ASKED:
    case HOSTCHECK_PING_ASKED: {
        const bool open = ClientSlot(link).socket != platform::kNoSocket;
        // A step that has just begun gets at least one more pass before the time limit counts,
        // provided the socket is still open.
        const bool changed = host.checkState != host.previousCheckState;
        host.previousCheckState = host.checkState;
        if (open && (changed || list.nowMs - host.checkMs < kHostCheckWaitMs)) return;
        break;
    }
    default: break;
    }
    // Reached by failed requests, lost sockets and time-outs alike; all count as no reply.
    CloseCheckLink(index);
    host.checkState = HOSTCHECK_NONE;
    FreeCheckSlot(slot, true);
}

void StartNextChecks() {
    HostList& list = g_hostList;
    list.noFreeConnectSlot = false;
    for (int32_t i = 0; i < kHostCheckSlots; ++i) {
        HostCheckSlot& slot = list.slots[static_cast<size_t>(i)];
        if (slot.state != 0) continue;
        // Pausing stops new checks only; those already in a slot run on to their end.
        while (!list.paused && list.nextCheck < static_cast<int32_t>(list.received.size())) {
            HostListEntry& host = list.received[static_cast<size_t>(list.nextCheck)];
            if (!IsContactableHost(host.address, host.port)) {
                ++list.nextCheck;
                // Hosts that can't be contacted are counted as no reply without using up a connect
                // slot.
                ++list.noReply;
                continue;
            }
            const int32_t connect = FindCheckConnectSlot();
            if (connect < 0) {
                // nextCheck has not moved yet, so the same host is tried again on the next pass.
                // The flag only changes the status text.
                list.noFreeConnectSlot = true;
                return;
            }
            // Moved on before the attempt, so a host whose connect can't start is counted once and
            // not retried; the loop offers the same slot to the next host.
            const auto index = static_cast<uint16_t>(list.nextCheck++);
            char address[16];
            char port[8];
            platform::FormatDottedAddress(host.address, address);
            std::snprintf(port, sizeof port, "%u", host.port);
            if (!StartClientConnect(connect, address, port, static_cast<uint8_t>(kHostCheckConnBase + i), false, 0)) {
                ++list.noReply;
                continue;
            }
            host.checkMs = list.nowMs;
            host.checkState = HOSTCHECK_CONNECTING;
            // State 1 is connecting and state 2 is asking; the index refers to received.
            slot = {1, static_cast<int8_t>(connect), index};
            break;
        }
    }
}

void CheckReplyFrame(int32_t key, int32_t size, const uint8_t* bytes) {
    HandleHostCheckReply(key - kHostCheckConnBase, size, bytes);
}

void LogCheckedLine() {
    const HostList& list = g_hostList;
    char line[kMessageLineSize * 2];
    std::snprintf(line, sizeof line, msg::HostListChecked, static_cast<int32_t>(list.received.size()),
                  list.nowMs - list.checkStartMs, list.checkFrames, list.canJoin, list.noReply, list.wrongVersion);
    LogLine(line);
}

// The order matters: new links are picked up, answers are read, the answers are judged, and then
// freed slots are filled again. Reading before judging lets an answer that arrives in this pass
// count before the time limit.
void RunHostChecks() {
    HostList& list = g_hostList;
    ++list.checkFrames;
    {
        // The lock ends with this block, before PollHostSockets, because TakeNameReply is reached
        // from there and takes the lock itself.
        std::lock_guard lock(g_networkLock);
        for (int32_t i = 0; i < kHostCheckSlots; ++i)
            if (list.slots[static_cast<size_t>(i)].state == 1) StepConnecting(i);
    }
    PollHostSockets(CheckReplyFrame, nullptr);
    for (int32_t i = 0; i < kHostCheckSlots; ++i)
        if (list.slots[static_cast<size_t>(i)].state == 2) StepChecking(i);
    StartNextChecks();
    const bool idle = std::all_of(list.slots.begin(), list.slots.end(), [](const HostCheckSlot& s) { return s.state == 0; });
    // While paused, the checks end as soon as the running ones are done, even with hosts left
    // over.
    if (idle && (list.paused || list.nextCheck >= static_cast<int32_t>(list.received.size()))) {
        EnterState(HOSTLIST_SHOWN);
        LogCheckedLine();
    }
}

// A strict "comes before": equal hosts give false both ways and so keep their check order.
// Versions and connections sort from high to low, the others from low to high. An unknown column
// leaves everything in check order.
bool Precedes(const HostListEntry& a, const HostListEntry& b, int32_t column) {
    switch (column) {
    case HOSTSORT_VERSION: return a.versionKey > b.versionKey;
    case HOSTSORT_NAME: {
        // Colour codes are stripped first, so that a coloured name sorts by its letters.
        char x[32];
        char y[32];
        StripColourCodes(x, a.name, sizeof x, 0);
        StripColourCodes(y, b.name, sizeof y, 0);
        x[31] = y[31] = 0;
        return strcasecmp(x, y) < 0;
    }
    case HOSTSORT_PING: return a.ping < b.ping;
    case HOSTSORT_TRACK: return std::strcmp(a.trackText, b.trackText) < 0;
    case HOSTSORT_RULES: return FormatRuleLetters(a.raceFlags) < FormatRuleLetters(b.raceFlags);
    case HOSTSORT_CONNECTIONS: return a.connections > b.connections;
    default: return false;
    }
}

// Each filter bit hides a kind of host, so setting both the private and the public one leaves
// nothing.
bool IsShownUnderFilters(const HostListEntry& e) {
    const auto filter = static_cast<uint32_t>(g_settings.mpFilter);
    const auto carsYes = static_cast<uint32_t>(g_settings.carsY);
    const auto carsNo = static_cast<uint32_t>(g_settings.carsN);
    const bool isPrivate = (e.masterFlags & kListedHostPrivate) != 0;
    if ((filter & HOSTFILTER_PRIVATE) && isPrivate) return false;
    if ((filter & HOSTFILTER_PUBLIC) && !isPrivate) return false;
    if ((filter & HOSTFILTER_EMPTY) && e.connections == 0) return false;
    if ((filter & HOSTFILTER_CAN_RESET) && (e.raceFlags & kRaceFlagCanReset)) return false;
    if ((filter & HOSTFILTER_CRUISE) && (e.raceFlags & kRaceFlagCruise)) return false;
    // A host must allow all the wanted cars and none of the unwanted. With carsY 3 and carsN 8,
    // allowed cars of 7 pass, while 5 lacks a wanted one and 15 has an unwanted one.
    return (e.allowedCars & carsYes) == carsYes && (e.allowedCars & carsNo) == 0;
}

// "^L" + track + " " + configuration (+ " REV"); the code's bytes when no
// built-in track has it.
void FormatTrackText(HostListEntry& entry, const uint8_t* code) {
    const char letters[3] = {static_cast<char>(code[0]), static_cast<char>(code[1]), 0};
    const int track = FindTrackByCode(letters);
    // The third character counts from '1': '2' gives configuration 1. Other characters give values
    // that the range test below rejects before the table is read.
    const int config = code[2] - '1';
    if (track >= 0 && config >= 0 && config < TrackTable()[static_cast<size_t>(track)].configCount) {
        const TrackTableEntry& row = TrackTable()[static_cast<size_t>(track)];
        std::snprintf(entry.trackText, sizeof entry.trackText, "^L%s %s%s", row.name,
                      *row.configNames[static_cast<size_t>(config)], code[3] == 'R' ? " REV" : "");
        return;
    }
    CopyPeerText(entry.trackText, sizeof entry.trackText, code, 4);
}

void TakeNameReply(HostListEntry& host, int32_t index, const uint8_t* bytes) {
    HostList& list = g_hostList;
    // Only one name is expected for each check; a second one, or one after the ping question,
    // fails the host.
    if (host.checkState != HOSTCHECK_NAME_ASKED) {
        AddNetDebugLine(msg::HostListUnexpectedName, kColourError);
        host.checkState = HOSTCHECK_FAILED;
        return;
    }
    // The limit must be at least 1, while a host with no connections is fine.
    if (bytes[0] > kMaxHostConnections || bytes[1] < 1 || bytes[1] > kMaxHostConnections) {
        AddNetDebugLine(msg::HostListCorruptName, kColourError);
        host.checkState = HOSTCHECK_FAILED;
        return;
    }
    host.connections = bytes[0];
    host.connectionLimit = bytes[1];
    host.raceFlags = GetU16(bytes + 2);
    CopyPeerText(host.name, sizeof host.name, bytes + 4, sizeof host.name);
    // Measured in whole passes, since nowMs is set once for each RunHostList, and capped to fit 16
    // bits.
    host.ping = static_cast<uint16_t>(std::min<uint32_t>(list.nowMs - host.checkMs, 0xFFFF));
    // Restarted for the second measurement, which TakePingReply makes.
    host.checkMs = list.nowMs;
    host.checkState = HOSTCHECK_PING_ASKED;
    AddNetDebugLineInt(msg::HostListFirstPing, host.ping, kColourInfo);
    std::lock_guard lock(g_networkLock);
    const int32_t link = LinkOfCheckSlot(index);
    // Nothing more is done here: StepChecking finds the link missing in the same pass and frees
    // the slot.
    if (link < 0) {
        AddNetDebugLinePair(msg::HostListNotFound, "(1)", kColourError);
        return;
    }
    if (!SendPingRequest(link)) host.checkState = HOSTCHECK_FAILED;
}

void TakePingReply(HostListEntry& host, const uint8_t* bytes) {
    if (host.checkState != HOSTCHECK_PING_ASKED) {
        AddNetDebugLine(msg::HostListUnexpectedPing, kColourError);
        host.checkState = HOSTCHECK_FAILED;
        return;
    }
    const auto second = static_cast<uint16_t>(std::min<uint32_t>(g_hostList.nowMs - host.checkMs, 0xFFFF));
    // StepChecking sees this state and moves the host to the lists.
    host.checkState = HOSTCHECK_DONE;
    AddNetDebugLineInt(msg::HostListSecondPing, second, kColourInfo);
    // The letter and number come from the host, so they are forced into a range that is
    // displayable and at most three characters long.
    const char letter = bytes[4] >= 'A' && bytes[4] <= 'Z' ? static_cast<char>(bytes[4]) : '?';
    const int32_t number = std::min<int32_t>(bytes[5], 99);
    // A number of 0 is left out: A and 0 show as "A", A and 3 as "A3".
    if (number == 0) std::snprintf(host.versionText, sizeof host.versionText, "%c", letter);
    else std::snprintf(host.versionText, sizeof host.versionText, "%c%d", letter, number);
    // The letter weighs more than the number: B2 gives 66 * 256 + 2 = 16898 and sorts as newer
    // than A99 with 65 * 256 + 99 = 16739.
    host.versionKey = static_cast<uint16_t>(letter << 8 | number);
    host.freeAdminSlots = bytes[6];
    FormatTrackText(host, bytes);
    host.allowedCars = GetU32(bytes + 8);
    // The lower of the two measurements is kept: 80 and 62 give 62.
    host.ping = std::min(host.ping, second);
}

bool SendHostRequest(int32_t link, uint8_t kind, const char* debugText) {
    uint8_t packet[kHostRequestSize] = {};
    if (BuildJoinRequest(kind, 0, packet) != kHostRequestSize) return false;
    // A send that reports success but leaves the link without a socket counts as failed too.
    if (SendFrameToClient(link, packet, kHostRequestSize) <= 0 ||
        ClientSlot(link).socket == platform::kNoSocket)
        return false;
    AddNetDebugLine(debugText, kColourInfo);
    return true;
}

} // namespace

bool IsContactableHost(uint32_t address, uint16_t port) {
    const uint32_t first = address >> 24;
    // First bytes 224 to 239 are the multicast range, where no single host can answer; 223 and 240
    // still pass. Address 0 and all ones name no host either.
    return port != 0 && address != 0 && address != 0xFFFFFFFFu && (first < 224 || first > 239);
}

bool SendNameRequest(int32_t link) {
    return SendHostRequest(link, kNameRequestKind, msg::HostListSentName);
}

bool SendPingRequest(int32_t link) {
    return SendHostRequest(link, kPingRequestKind, msg::HostListSentPing);
}

bool StartHostList(uint32_t nowMs, int32_t roomMode) {
    HostList& list = g_hostList;
    FreeHostList();
    // The chosen sort column is the one thing carried over from the list before.
    const int32_t sort = list.sortColumn;
    list = {};
    ClearMeetingRoom(roomMode, nowMs);
    LoadUserNameCache();
    list.sortColumn = sort;
    list.nowMs = nowMs;
    list.stateMs = nowMs;
    if (!StartNetSession(false, "", "")) {
        list.stopped = true;
        list.message = msg::CouldNotCreateSocket;
        return false;
    }
    list.active = true;
    // CloseHostList goes by this flag, so it stays false when no session could be started.
    list.sessionOpen = true;
    return true;
}

void StopHostList() {
    HostList& list = g_hostList;
    // The link is only marked for closing, because this can be called from a handler while the
    // link is being polled. The net session stays open until CloseHostList.
    list.pendingClose = true;
    list.stopped = true;
    list.active = false;
    std::lock_guard lock(g_networkLock);
    for (int32_t c = 0; c < kConnectSlots; ++c) CancelConnectSlot(c);
}

void CloseHostList() {
    if (!g_hostList.sessionOpen) return;
    g_hostList.sessionOpen = false;
    StopHostList();
    // The thread must have ended before the link is closed, or it could still open the link
    // afterwards.
    JoinMasterLinkThread();
    CloseMasterLink();
    // The link is closed already, so the mark set by StopHostList must not close a later one.
    g_hostList.pendingClose = false;
    StopNetSession();
    FreeHostList();
    g_hostList.received.clear();
    g_hostList.received.shrink_to_fit();
    ClearMeetingRoom(0, 0);
    SaveUserNameCache();
    ClearUserNameCache();
}

void EnterMeetingRoom(int32_t mode) {
    HostList& list = g_hostList;
    // Does nothing while a master link is open or being opened, so callers check InRoom()
    // afterwards to see whether it worked.
    if (!list.active || g_masterLink.open.load(std::memory_order_acquire) || !MasterLinkThreadDone()) return;
    ClearMeetingRoom(mode, list.nowMs);
    // Going back to this state fetches the list anew, this time with the room's login.
    EnterState(HOSTLIST_CONNECT);
}

void LeaveMeetingRoom() {
    CloseMasterLink();
    g_meetingRoom.mode = 0;
}

void SelectListedHost(int32_t shownIndex) {
    HostList& list = g_hostList;
    if (shownIndex < 0 || shownIndex >= static_cast<int32_t>(list.shown.size())) return;
    const HostListEntry& host = list.shown[static_cast<size_t>(shownIndex)];
    if (InRoom()) {
        if (list.state == HOSTLIST_SHOWN) RequestHostInfo(host.name, host.address, host.port, list.nowMs);
        return;
    }
    // Outside the room, the room is entered first and the question is left pending. It goes out
    // when the master sends the room's users or reports a finished step.
    EnterMeetingRoom(3);
    if (!InRoom()) return;
    HostInfoRequest& request = g_meetingRoom.infoRequest;
    request.pending = true;
    request.address = host.address;
    request.port = host.port;
    std::snprintf(request.hostName, sizeof request.hostName, "%s", host.name);
}

bool JoinHostFromRoom(int32_t shownIndex, uint8_t bodyFlags) {
    HostList& list = g_hostList;
    if (!InRoom() || list.state != HOSTLIST_SHOWN || shownIndex < 0 ||
        shownIndex >= static_cast<int32_t>(list.shown.size()))
        return false;
    // Copied, so the target stays the same when the shown rows change later.
    list.joinTarget = list.shown[static_cast<size_t>(shownIndex)];
    if (!SendJoinViaMaster(bodyFlags, list.joinTarget.address, list.joinTarget.port)) return false;
    EnterState(HOSTLIST_JOIN_PENDING);
    return true;
}

void RefreshHostList() {
    HostList& list = g_hostList;
    FreeHostList();
    list.received.clear();
    list.nextCheck = 0;
    list.slots = {};
    list.paused = false;
    // An open link, as in the meeting room, is used again; otherwise the list starts over with a
    // connection.
    if (!g_masterLink.open.load(std::memory_order_acquire)) return EnterState(HOSTLIST_CONNECT);
    EnterState(HOSTLIST_WAIT_LIST);
    if (!SendListRequest()) ShowMessage(MasterConnectErrorText(MASTER_SEND_FAILED), true);
}

// Leaves received alone on purpose: RunHostList calls this just before the checks read it.
void FreeHostList() {
    HostList& list = g_hostList;
    list.stored.clear();
    list.stored.shrink_to_fit();
    list.shown.clear();
    list.shown.shrink_to_fit();
    list.canJoin = list.noReply = list.wrongVersion = 0;
}

void RunHostList(uint32_t nowMs) {
    HostList& list = g_hostList;
    list.nowMs = nowMs;
    // Stands before the active test, so that a list that was stopped still gets its link closed.
    if (list.pendingClose) {
        CloseMasterLink();
        list.pendingClose = false;
    }
    if (!list.active) return;
    switch (list.state) {
    case HOSTLIST_CONNECT:
        // The state is tested again because an offer during the check may have ended the fetch.
        // The room skips the check altogether.
        if (!InRoom() && (RunUpdateCheck() || list.state != HOSTLIST_CONNECT)) return;
        if (!StartMasterLinkThread(InRoom() ? RoomLoginFields() : HostListLoginFields()))
            return ShowMessage(msg::HostListNoThread, true);
        return EnterState(HOSTLIST_CONNECTING);
    case HOSTLIST_CONNECTING:
        if (!MasterLinkThreadDone()) return;
        if (!g_masterLink.open.load(std::memory_order_acquire))
            return ShowMessage(MasterConnectErrorText(g_masterLink.result.load()), true);
        return EnterState(HOSTLIST_WAIT_LIST);
    case HOSTLIST_WAIT_LIST:
    case HOSTLIST_WAIT_PAGE: {
        // A frame may move the state during polling; the time limit then no longer applies to this
        // pass.
        const int32_t before = list.state;
        if (!PollMasterLink(HandleHostListPacket)) {
            if (list.active) ShowMessage(msg::MasterWaitError, true);
            return;
        }
        if (list.active && list.state == before && nowMs - list.stateMs > kMasterListWaitMs)
            ShowMessage(msg::HostListNoReply, true);
        return;
    }
    case HOSTLIST_LIST_DONE:
        // Outside the room the master isn't needed while hosts are checked. In the room the link
        // stays open and PollMeetingRoom keeps it alive.
        if (!InRoom()) CloseMasterLink();
        FreeHostList();
        list.stored.reserve(list.received.size());
        list.shown.reserve(list.received.size());
        list.checkStartMs = nowMs;
        list.checkFrames = 0;
        return EnterState(HOSTLIST_CHECKING);
    case HOSTLIST_CHECKING:
        PollMeetingRoom();
        return RunHostChecks();
    case HOSTLIST_NO_HOSTS:
        if (!InRoom()) CloseMasterLink();
        FreeHostList();
        list.checkStartMs = nowMs;
        // With nothing to check the list is shown at once, and the summary line is logged with
        // zeros.
        EnterState(HOSTLIST_SHOWN);
        return LogCheckedLine();
    case HOSTLIST_JOIN_PENDING:
        // The master closes the room once it has told it where the user goes.
        if (g_masterLink.open.load(std::memory_order_acquire) && PollMasterLink(HandleHostListPacket)) return;
        CloseMasterLink();
        g_meetingRoom.mode = 0;
        // The end of the link is the signal to go: joinTarget was already set by JoinHostFromRoom.
        list.joinReady = true;
        return EnterState(HOSTLIST_SHOWN);
    default: return PollMeetingRoom();
    }
}

void HandleHostListPacket(int32_t size, const uint8_t* bytes) {
    HostList& list = g_hostList;
    if (!list.active) return;
    bool stop = false;
    // The room sees each frame first; what it doesn't take is handled as part of the list.
    if (InRoom() && HandleMeetingRoomPacket(size, bytes, stop)) {
        if (stop) return ShowMessage(msg::MasterUnexpectedReply, true);
        if (size != kRoomUserListBytes) return;
        // The user list arriving while a page is awaited ends the wait, and the list counts as
        // shown.
        if (list.state == HOSTLIST_WAIT_LIST || list.state == HOSTLIST_WAIT_PAGE) EnterState(HOSTLIST_SHOWN);
        return SendPendingHostInfoRequest(list.nowMs);
    }
    // Frames are told apart by size alone. The sizes that belong to the room stop the list when
    // they get this far, while an unknown size only shows a message.
    switch (size) {
    case 4: return HandleShortFrame(bytes);
    case 8:
    case 12:
    case 132:
    case kHostInfoPageSize: return ShowMessage(msg::HostListMeetingPacket, true);
    case 28:
    case 68:
    case 100: return HandleMasterTextFrame(size, bytes);
    case 32: return HandleRefusalOrName(bytes);
    case kHostListPageSize: return HandleListPage(bytes);
    case 136:
    case 144: return HandleUpdateRecord(size, bytes);
    default: return ShowMessage(msg::MasterUnexpectedSize, false);
    }
}

void HandleHostCheckReply(int32_t checkSlot, int32_t size, const uint8_t* bytes) {
    HostList& list = g_hostList;
    if (checkSlot < 0 || checkSlot >= kHostCheckSlots) return;
    const HostCheckSlot& slot = list.slots[static_cast<size_t>(checkSlot)];
    // An answer can arrive after its slot was freed; it is then dropped.
    if (slot.state == 0 || slot.host >= list.received.size()) return;
    HostListEntry& host = list.received[slot.host];
    switch (size) {
    case kNameReplySize: return TakeNameReply(host, checkSlot, bytes);
    case kPingReplySize: return TakePingReply(host, bytes);
    case kRefusalSize: {
        const uint32_t address = host.address;
        const uint16_t port = host.port;
        // A refusal clears what was learned so far but keeps where the host is. Its text becomes
        // the name, by which InsertWrongVersionHost groups the rows.
        host = {};
        host.address = address;
        host.port = port;
        CopyPeerText(host.name, sizeof host.name, bytes, kRefusalSize);
        host.checkState = HOSTCHECK_REJECTED;
        return;
    }
    default: return ShowMessage(msg::MasterUnexpectedSize, false);
    }
}

void RefilterHostList() {
    HostList& list = g_hostList;
    list.shown.clear();
    // noReply is left as it is, because those hosts never reach stored and can't be counted again.
    list.canJoin = list.wrongVersion = 0;
    for (const HostListEntry& entry : list.stored)
        if (entry.checkState == HOSTCHECK_REJECTED) InsertWrongVersionHost(entry);
    // The rest at once, sorted with ties in check order: as inserting them one by one would.
    const auto firstShown = static_cast<std::ptrdiff_t>(list.shown.size());
    for (const HostListEntry& entry : list.stored)
        if (entry.checkState != HOSTCHECK_REJECTED && IsShownUnderFilters(entry)) list.shown.push_back(entry);
    // Only the rows after the wrong-version ones are sorted, so those stay on top whatever the
    // column.
    std::stable_sort(list.shown.begin() + firstShown, list.shown.end(),
                     [&](const HostListEntry& a, const HostListEntry& b) { return Precedes(a, b, list.sortColumn); });
    // With 2 wrong-version rows among 7 shown, 5 can be joined.
    list.canJoin = static_cast<int32_t>(list.shown.size() - static_cast<size_t>(firstShown));
}

void InsertShownHost(const HostListEntry& entry) {
    HostList& list = g_hostList;
    ++list.canJoin;
    // Jumps over the wrong-version rows, which stay in front.
    auto at = std::find_if(list.shown.begin(), list.shown.end(),
                           [](const HostListEntry& e) { return e.checkState != HOSTCHECK_REJECTED; });
    // Stops at the first row the new host strictly precedes, so equal ones keep their order:
    // sorted by ping, a new 60 among 40, 60 and 90 goes right before the 90.
    at = std::find_if(at, list.shown.end(), [&](const HostListEntry& e) { return Precedes(entry, e, list.sortColumn); });
    const auto index = static_cast<int32_t>(at - list.shown.begin());
    list.shown.insert(at, entry);
    // A row inserted above the visible part moves the scroll position along, so the view stays on
    // the same hosts.
    if (index < list.scroll) ++list.scroll;
}

// Shows one row for each refusal text, with port holding the number of hosts that gave it: three
// hosts with the same text make one row with port 3. wrongVersion still counts each host.
void InsertWrongVersionHost(const HostListEntry& entry) {
    HostList& list = g_hostList;
    ++list.wrongVersion;
    for (HostListEntry& e : list.shown) {
        // Wrong-version rows all stand in front, so the first other row ends the search.
        if (e.checkState != HOSTCHECK_REJECTED) break;
        if (std::strcmp(e.name, entry.name) == 0) {
            ++e.port;
            return;
        }
    }
    HostListEntry row = entry;
    row.checkState = HOSTCHECK_REJECTED;
    row.port = 1;
    list.shown.insert(list.shown.begin(), row);
}

// Letters follow the table's order: 0x25 is 1 + 4 + 0x20 and gives "VQM". Bits without an entry,
// such as 8 and 0x10, are left out.
std::string FormatRuleLetters(uint16_t raceFlags) {
    static constexpr struct {
        uint16_t bit;
        char letter;
    } kLetters[] = {{1, 'V'}, {2, 'S'}, {4, 'Q'}, {0x20, 'M'}, {0x40, 'P'}, {0x80, 'R'}, {0x100, 'F'}, {0x200, 'C'}};
    std::string letters;
    for (const auto& l : kLetters)
        if (raceFlags & l.bit) letters += l.letter;
    return letters;
}

std::string HostListStatusText() {
    const HostList& list = g_hostList;
    char text[160];
    switch (list.state) {
    case HOSTLIST_CONNECT:
    case HOSTLIST_CONNECTING: return msg::HostListConnecting;
    case HOSTLIST_WAIT_LIST:
    case HOSTLIST_WAIT_PAGE:
    case HOSTLIST_LIST_DONE: return InRoom() ? msg::RoomWaitingReply : msg::HostListWaiting;
    case HOSTLIST_CHECKING:
        // The position is shown from 1 and capped at the number of hosts, since nextCheck equals
        // that number while the last checks are still running.
        std::snprintf(text, sizeof text, msg::HostListCheckStatus,
                      list.noFreeConnectSlot ? msg::HostListWaitingSlot : msg::HostListChecking,
                      std::min(list.nextCheck + 1, static_cast<int32_t>(list.received.size())),
                      static_cast<int32_t>(list.received.size()), list.canJoin, list.noReply, list.wrongVersion);
        return text;
    // Also covers an empty list and a pending join, which show the same counts as a finished list.
    default:
        std::snprintf(text, sizeof text, msg::HostListDoneStatus, list.canJoin, list.noReply, list.wrongVersion,
                      list.canJoin > 0 ? msg::HostListClickToJoin : "");
        return text;
    }
}

} // namespace qv
