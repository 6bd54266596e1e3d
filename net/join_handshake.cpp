/*
 * Takes the frames of guests who are not admitted yet and walks each one through the host's side
 * of a join. HandleJoinerPacket sorts frames by size; requests pass the name, block and version
 * checks, then lead to a password challenge, the track packet or a queue position, and the
 * car-data answer moves the joiner into an established slot. Progress sits in the joiner itself
 * (verifyStage, joinerState, udpState), while g_netTransport.joinState is shared and lets one
 * joiner at a time go past the queue. A handler that refuses or closes a joiner returns at once,
 * so later steps can count on the earlier ones.
 */
#include "net/join_handshake.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/text_codes.h"
#include "net/car_data_checks.h"
#include "net/connections.h"
#include "net/guest_admission.h"
#include "net/join_password.h"
#include "net/master_host.h"
#include "net/master_joins.h"
#include "net/messages.h"
#include "net/net_session.h"
#include "net/track_choice.h"
#include "net/wire_bytes.h"
#include "platform/clock.h"
#include "race/race_state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace qv {

// Read afresh at each request, so a changed limit or password applies to joiners that have not
// reached verifyStage 2; later stages skip those checks.
JoinHostSettings g_joinHost;
JoinHostHooks g_joinHostHooks;

namespace {

// SendJoinOk lets nobody go ahead until more than this long after the last noted join end.
constexpr uint32_t kJoinGapMs = 2000;
constexpr int32_t kJoinUserNameOffset = 12;
constexpr int32_t kJoinUserNameSize = 24;
constexpr int32_t kChallengeSize = 4;
constexpr int32_t kOkSize = 2;
constexpr uint32_t kRequestRepeatMs = 1000;

// Means something only while g_joinEnded is set; the flag keeps a host where no join has ended
// from waiting out the gap.
uint32_t g_lastJoinEndMs = 0;
bool g_joinEnded = false;
// An absent hook answers false, so a host without hooks counts as not loading and with nobody
// connecting or leaving.
bool Hook(bool (*hook)()) { return hook && hook(); }

void DebugPair(const char* a, const char* b) { AddNetDebugLinePair(a, b, kColourInfo); }

void CloseJoiner(NetClient& joiner) { CloseNetClientSocket(joiner); }

void UnknownProtocol(NetClient& joiner) {
    DebugPair(msg::UnknownProtocol, joiner.addressText);
    CloseJoiner(joiner);
}

void RefuseNumbered(NetClient& joiner, int32_t number) {
    RejectJoiner(joiner, GetNumberedDefaultText(number));
}

// Ends the password stage. The welcome text is appended only in welcomeState 1 and the state moves
// to 2 after a successful send, so a repeated track request brings the track without the text.
void SendTrackPacket(NetClient& joiner) {
    std::array<uint8_t, kWelcomeTrackPacketSize> packet{};
    if (g_joinHostHooks.fillTrackPacket) g_joinHostHooks.fillTrackPacket(packet.data());
    // Ends the track part with a zero whatever the hook wrote there.
    packet[kTrackPacketSize - 1] = 0;
    int32_t size = kTrackPacketSize;
    if (joiner.welcomeState == 1) {
        std::memcpy(packet.data() + kTrackPacketSize, g_joinHost.welcome, kWelcomeTextSize - 1);
        size = kWelcomeTrackPacketSize;
    }
    if (!SendJoinerFrame(joiner, packet.data(), size)) {
        AddNetDebugLine(msg::SendTrackFailed, kColourError);
        CloseJoiner(joiner);
        return;
    }
    if (joiner.welcomeState == 1) joiner.welcomeState = 2;
    joiner.joinerState = 3;
    // From stage 2 on the joiner takes up a place in CountConnectionsInUse. A joiner that was at
    // stage 3 and asks for the track again falls back to 2, and so stops holding back those behind
    // it until it asks for its position again.
    joiner.verifyStage = 2;
}

// Counts guests against the places left beside the admin slots. The joiner being checked is still
// at stage 1 and so is not in the count; the host's own place is not added either, unlike in
// CountConnectionsInUse.
int32_t CountNonAdminConnections() {
    int32_t count = 0;
    for (int32_t i = 0; i < g_netClients.established; ++i)
        if (!g_netClients.slots[static_cast<size_t>(i)].isAdmin) ++count;
    for (int32_t j = 0; j < g_netClients.joiners; ++j)
        if (JoinerSlot(j).verifyStage > 1 && !JoinerSlot(j).isAdmin) ++count;
    return count;
}

// A listed host takes only joiners the master let in, under the name it gave.
bool LacksMasterLeave(const NetClient& joiner) {
    return HostWantsMaster() && (joiner.masterTicket == 0 || joiner.userName[0] == 0);
}

void CloseIncompleteGuest(NetClient& joiner, IncompleteGuestReason reason, const char* line) {
    ReportIncompleteGuest(joiner, reason);
    DebugPair(line, joiner.addressText);
    CloseJoiner(joiner);
}

// The user is a connection already (a dedicated host's own connection aside).
bool UserAlreadyConnected(const char* userName) {
    for (int32_t i = g_joinHost.dedicated ? 1 : 0; i < g_connections.count; ++i)
        if (IsNameMatch(g_connections.connections[static_cast<size_t>(i)].userName, userName)) return true;
    return false;
}

// A ticket request the master announced: the joiner takes the ticket's
// number as its master id and the announced name; false when it was refused.
bool TakeExpectedJoiner(NetClient& joiner, const uint8_t* request) {
    // The entry holds the name from byte 0 and the ticket number at byte 24. Both are read in
    // place, so the entry may be cleared only after they have been copied out.
    const uint8_t* entry = FindExpectedJoiner(request);
    if (entry == nullptr) {
        RefuseNumbered(joiner, MSGNUM_UNAUTHORISED);
        return false;
    }
    const auto* name = reinterpret_cast<const char*>(entry);
    if (!IsPeerTextClean(name)) {
        ClearExpectedJoiner(entry);
        RefuseNumbered(joiner, MSGNUM_USER_NAME_INVALID);
        return false;
    }
    joiner.masterTicket = GetU32(entry + 24);
    std::memcpy(joiner.userName, name, sizeof joiner.userName);
    ClearExpectedJoiner(entry);
    return true;
}

// Below stage 2 this checks for room and then the password; from stage 2 on it just sends the
// track packet again. An `answer` of 0 means that the guest has not answered yet, as in the first
// track request or after the master's approval.
void VerifyJoiner(NetClient& joiner, uint32_t answer) {
    joiner.timeStamp = platform::Milliseconds();
    if (joiner.verifyStage < 2) {
        // The joiner itself is not counted yet, so equality already means full: with a maximum of
        // 8, the host, 6 guests and one joiner at stage 2 make 8, and the next is refused before
        // any challenge.
        if (CountConnectionsInUse() >= g_joinHost.maxConnections) return RefuseNumbered(joiner, MSGNUM_HOST_FULL);
        const bool gamePassword = !g_joinHost.gamePassword.empty();
        // An admin password alone also brings a challenge, even though the game is open.
        if (gamePassword || !g_joinHost.adminPassword.empty()) {
            if (answer == 0) {
                // The challenge is out already, so a second request without an answer ends the
                // joiner instead of drawing a new challenge.
                if (joiner.verifyStage != 0) return CloseJoiner(joiner);
                joiner.challenge = MakeJoinChallenge(gamePassword);
                uint8_t packet[kChallengeSize];
                PutU32(packet, joiner.challenge);
                if (!SendJoinerFrame(joiner, packet, kChallengeSize)) {
                    AddNetDebugLine(msg::SendRequestFailed, kColourError);
                    return CloseJoiner(joiner);
                }
                // Set only once the challenge has gone out, because an answer is accepted at stage
                // 1 alone.
                joiner.verifyStage = 1;
                return;
            }
            if (joiner.verifyStage != 1) return UnknownProtocol(joiner); // an answer without a challenge
            const JoinPasswordRules rules{g_joinHost.gamePassword, g_joinHost.adminPassword,
                                          g_joinHost.maxConnections, g_joinHost.adminSlots};
            switch (CheckJoinAnswer(rules, joiner.challenge, answer, CountNonAdminConnections())) {
            case JOINPW_ADMIN: joiner.isAdmin = 1; break;
            case JOINPW_FULL: return RefuseNumbered(joiner, MSGNUM_HOST_FULL);
            case JOINPW_WRONG:
                // The call also records the wrong answer by address and name. Its result decides
                // only whether the host logs a block; the guest gets the same refusal either way.
                if (NoteWrongAnswer(joiner.tcpAddress.address, joiner.userName)) {
                    char line[kMessageLineSize];
                    std::snprintf(line, sizeof line, msg::JoinAddressBlocked, joiner.addressText);
                    LogLine(line);
                }
                return RefuseNumbered(joiner, MSGNUM_WRONG_PASSWORD);
            case JOINPW_ACCEPTED: break;
            }
        }
    }
    SendTrackPacket(joiner);
}

// Answers a connect request with a queue position, where 0 means go ahead. Nothing is pushed to a
// waiting guest: the position is worked out again each time it asks, so it must keep asking.
void SendJoinOk(int32_t j) {
    NetClient& joiner = JoinerSlot(j);
    if (joiner.verifyStage <= 1) {
        AddNetDebugLine(msg::RejectedUnverifiedGuest, kColourError);
        return CloseJoiner(joiner);
    }
    if (LacksMasterLeave(joiner)) return CloseIncompleteGuest(joiner, INCOMPLETE_REJECTED, msg::RejectedIncompleteGuest);
    if (Hook(g_joinHostHooks.loadingTrack)) return RefuseNumbered(joiner, MSGNUM_HOST_LOADING);
    joiner.timeStamp = platform::Milliseconds();
    // Marks that this joiner has asked for its turn, which makes later slots wait behind it.
    joiner.verifyStage = 3;
    // Each earlier joiner past its track packet adds one, but only one at stage 3 blocks the way.
    // With slots 0 and 1 at stages 2 and 3, slot 2 gets position 3; with both at stage 2 and the
    // transport idle, it gets 0 and passes them.
    int32_t position = 1;
    bool earlierAtOk = false;
    for (int32_t k = 0; k < j; ++k) {
        if (JoinerSlot(k).verifyStage > 1) ++position;
        if (JoinerSlot(k).verifyStage == 3) earlierAtOk = true;
    }
    // All of these must hold at once. The unsigned subtraction gives the right gap even when the
    // millisecond clock wraps.
    if (!earlierAtOk && g_netTransport.joinState == JS_NONE && !Hook(g_joinHostHooks.guestConnecting) &&
        (!g_joinEnded || platform::Milliseconds() - g_lastJoinEndMs > kJoinGapMs) &&
        !Hook(g_joinHostHooks.connLeavingOrFailed) && !Hook(g_joinHostHooks.loadingTrack))
        position = 0;
    const uint8_t packet[kOkSize] = {0, static_cast<uint8_t>(position)};
    if (!SendJoinerFrame(joiner, packet, kOkSize)) {
        AddNetDebugLine(msg::SendOkFailed, kColourError);
        return CloseJoiner(joiner);
    }
    if (position > 0) {
        AddNetDebugLineInt(msg::QueuePosition, position, kColourInfo);
        return;
    }
    AddNetDebugLine(msg::SentOkToNewGuest, kColourInfo);
    joiner.joinerState = 1;
    joiner.udpState = 1;
    // Claims the transport: until joinState is JS_NONE again, every other joiner gets a position
    // above 0. It is claimed after the send, so a failed send does not block the queue.
    g_netTransport.joinState = JS_WAIT_UDP;
}

// Moves the joiner into the first slot after the established ones. The connection id is the slot
// plus one, so slot 0 gets id 1.
void AdmitJoiner(int32_t j) {
    NetClient& joiner = JoinerSlot(j);
    joiner.joinerState = 1;
    joiner.timeStamp = platform::Milliseconds();
    const int32_t link = g_netClients.established;
    joiner.connId = static_cast<uint8_t>(link + 1);
    g_netTransport.joinState = JS_ADMITTING;
    // The packet being handled lies in this joiner's buffer, which is about to be moved away, so
    // the dispatch must not go on reading from it.
    if (g_frameInDispatch == &joiner.frame) g_frameInDispatch = nullptr; // nothing more of its buffer
    NetClient& admitted = g_netClients.slots[static_cast<size_t>(link)];
    admitted = std::move(joiner);
    // Bytes left over from the handshake are dropped; the established connection starts with an
    // empty frame.
    admitted.frame.count = 0;
    ++g_netClients.established;
    ClearNetClient(joiner); // the poll removes the empty joiner slot
    // The hook replaces the announcement, so a hook that is set has to see to telling the other
    // guests.
    if (g_joinHostHooks.admitted) g_joinHostHooks.admitted(link);
    else AnnounceNewGuest(link);
    AddNetDebugLine(msg::ToldGuestsAboutNewGuest, kColourInfo);
}

// Compares the guest's three words, at bytes 0, 4 and 8, with those computed here from the same
// challenge; one difference is enough to refuse it. An answer before udpState 2 closes the joiner.
void HandleCheckAnswer(int32_t j, const uint8_t* packet) {
    NetClient& joiner = JoinerSlot(j);
    if (joiner.udpState != 2) {
        AddNetDebugLine(msg::UnexpectedReply, kColourError);
        return CloseJoiner(joiner);
    }
    std::array<uint32_t, 3> words{};
    ComputeCarDataChecks(joiner.challenge, words);
    for (size_t i = 0; i < words.size(); ++i)
        if (GetU32(packet + 4 * i) != words[i]) return RefuseNumbered(joiner, MSGNUM_CARS_DIFFER);
    joiner.timeStamp = platform::Milliseconds();
    joiner.udpState = 0;
    // The host may have begun loading, or a connection may have begun leaving, since the ok. The
    // guest then goes back to the queue with position 1 and the transport is freed. Its
    // verifyStage stays 3, so it keeps its place ahead of later slots, and its cleared UDP address
    // has to be learnt again.
    if (Hook(g_joinHostHooks.connLeavingOrFailed) || Hook(g_joinHostHooks.loadingTrack)) {
        joiner.joinerState = 3;
        joiner.udpAddress = {};
        g_netTransport.joinState = JS_NONE;
        const uint8_t delay[kOkSize] = {0, 1};
        if (!SendJoinerFrame(joiner, delay, kOkSize)) {
            AddNetDebugLine(msg::SendDelayFailed, kColourError);
            return CloseJoiner(joiner);
        }
        AddNetDebugLine(msg::LastSecondDelay, kColourInfo);
        return;
    }
    if (LacksMasterLeave(joiner))
        return CloseIncompleteGuest(joiner, INCOMPLETE_NOT_ACCEPTED, msg::RefusedIncompleteGuest);
    if (joiner.udpAddress != platform::NetEndpoint{}) SendProbeAnswer(joiner.udpAddress); // once more, in case the first was lost
    AdmitJoiner(j);
}

// The race's skins, 8 to a packet, the last one marked; one empty packet without any.
void SendSkinList(NetClient& joiner) {
    std::array<CarSkinEntry, 2 * kMaxRacePlayers> skins{};
    const int32_t count =
        g_raceState != nullptr ? g_raceState->ListCarSkins(skins.data(), static_cast<int32_t>(skins.size())) : 0;
    // Rounds up: 8 skins need 1 packet, 9 need 2 and 17 need 3.
    const int32_t packets = count == 0 ? 1 : (count - 1) / kSkinsPerListPacket + 1;
    for (int32_t p = 0; p < packets; ++p) {
        // Built anew for each packet, so unused entries are zeros: with 9 skins, the second packet
        // has one entry and seven empty ones. Byte 1 is the end mark.
        uint8_t packet[kSkinListSize] = {0, static_cast<uint8_t>(p + 1 == packets ? 1 : 0)};
        const int32_t first = p * kSkinsPerListPacket;
        for (int32_t i = first; i < std::min(count, first + kSkinsPerListPacket); ++i) {
            uint8_t* entry = packet + 4 + (i - first) * static_cast<int32_t>(sizeof(CarSkinEntry));
            PutU32(entry, skins[static_cast<size_t>(i)].present);
            std::memcpy(entry + 4, skins[static_cast<size_t>(i)].name.data(), skins[0].name.size());
        }
        if (!SendJoinerFrame(joiner, packet, kSkinListSize)) {
            AddNetDebugLine(msg::SendSkinInfoFailed, kColourError);
            return CloseJoiner(joiner);
        }
    }
}

void SendHostNameReply(NetClient& joiner) {
    uint8_t packet[kNameReplySize] = {};
    // A dedicated host's own connection is left out of both numbers: with 3 guests and a maximum
    // of 9, the reply says 3 of 8.
    const int32_t less = g_joinHost.dedicated ? 1 : 0;
    packet[0] = static_cast<uint8_t>(CountConnectionsInUse() - less);
    packet[1] = static_cast<uint8_t>(g_joinHost.maxConnections - less);
    uint16_t flags = static_cast<uint16_t>(g_joinHost.raceFlags);
    if (g_joinHost.qualifying) flags |= 0x4;
    if (!g_joinHost.gamePassword.empty()) flags |= 0x8;
    PutU16(packet + 2, flags);
    std::memcpy(packet + 4, g_joinHost.hostName, sizeof g_joinHost.hostName);
    packet[kNameReplySize - 1] = 0;
    if (!SendJoinerFrame(joiner, packet, kNameReplySize)) {
        AddNetDebugLine(msg::SendNameFailed, kColourError);
        return CloseJoiner(joiner);
    }
    // Out of state 3, alive requests no longer renew the joiner's time stamp.
    joiner.joinerState = 1;
}

void SendPingReply(NetClient& joiner) {
    uint8_t packet[kPingReplySize] = {};
    // Read at each reply: the host's track changes by command, vote and track screen.
    char trackCode[8];
    FormatCurrentTrackCode(trackCode, sizeof trackCode);
    // Copies at most four characters and no terminator; a shorter code is filled up with the
    // packet's zeros.
    std::memcpy(packet, trackCode, std::min<size_t>(std::strlen(trackCode), 4));
    // The same version letter and number that CommonChecks demands of a guest; the two places must
    // change together.
    packet[4] = 'Z';
    packet[5] = 18;
    int32_t adminsIn = 0;
    for (int32_t i = 0; i < g_netClients.established; ++i) adminsIn += g_netClients.slots[static_cast<size_t>(i)].isAdmin;
    // Never below zero: with 2 admin slots and 3 admins in, the reply says 0. Admins still joining
    // are not counted.
    packet[6] = static_cast<uint8_t>(std::max(0, g_joinHost.adminSlots - adminsIn));
    PutU32(packet + 8, g_joinHost.allowedCars);
    if (!SendJoinerFrame(joiner, packet, kPingReplySize)) {
        AddNetDebugLine(msg::SendPingFailed, kColourError);
        return CloseJoiner(joiner);
    }
    joiner.joinerState = 1;
}

bool VersionAccepted(uint16_t word) {
    const HostMasterStatus& master = g_hostMaster;
    if (master.acceptedVersionCount == 0) return true;
    for (int32_t i = 0; i < master.acceptedVersionCount; ++i)
        if (master.acceptedVersions[static_cast<size_t>(i)] == word) return true;
    return false;
}

// Checks shared by every request; false when the joiner was refused or closed.
bool CommonChecks(NetClient& joiner, const uint8_t* packet) {
    if (packet[0] != 2 || packet[1] != 5) {
        RefuseNumbered(joiner, MSGNUM_HOST_OTHER_VERSION);
        return false;
    }
    joiner.versionWord = GetU16(packet + 2);
    // Another game's code closes the connection without a text, while a wrong version gets one.
    if (GetU16(packet + 6) != kGameCode) {
        DebugPair(msg::WrongGameCode, joiner.addressText);
        CloseJoiner(joiner);
        return false;
    }
    // Only this version is taken, and only while the master's list of versions, when it sent one, has it.
    if (packet[4] != kProtocolNumber || packet[2] != 'Z' || packet[3] != 18 || !VersionAccepted(joiner.versionWord)) {
        RejectJoiner(joiner, msg::HostVersionText);
        return false;
    }
    // Only state 0 moves to 1, so a welcome that was sent already (2) is not queued again by the
    // next request.
    if (g_joinHost.welcome[0] != 0 && joiner.welcomeState == 0) joiner.welcomeState = 1;
    return true;
}

const char* RequestName(uint8_t type) {
    // Indexed by the request type, so the order must follow the JOINREQ values.
    const char* names[] = {msg::RequestConnect,   msg::RequestSendName, msg::RequestSendPing,
                           msg::RequestSendTrack, msg::RequestAlive,    msg::RequestHostAuth};
    return type < 6 ? names[type] : "";
}

// A second request of a type that has no reason to come twice within a
// second (the guest repeats them seconds apart) ends the joiner.
bool RepeatedTooSoon(NetClient& joiner, uint8_t type) {
    if (type == JOINREQ_SEND_TRACK || type == JOINREQ_HOST_AUTH) return false; // a track request follows its answer
    const uint32_t now = platform::Milliseconds();
    // One bit per type tells a first request from one stored at time 0. An alive request at 5000
    // ms makes one at 5600 end the joiner, while one at 6000 passes and becomes the new reference.
    const auto bit = static_cast<uint8_t>(1u << type);
    if ((joiner.requestsSeen & bit) && now - joiner.requestMs[type] < kRequestRepeatMs) return true;
    joiner.requestsSeen |= bit;
    joiner.requestMs[type] = now;
    return false;
}

void HandleRequest(int32_t j, int32_t size, const uint8_t* packet) {
    NetClient& joiner = JoinerSlot(j);
    const uint8_t type = packet[5];
    // Must come before RepeatedTooSoon, which uses the type as an index and a shift.
    if (type > JOINREQ_HOST_AUTH) return UnknownProtocol(joiner);
    if (RepeatedTooSoon(joiner, type)) return CloseJoiner(joiner);
    if (size == kJoinRequestSize) {
        const uint8_t* name = packet + kJoinUserNameOffset;
        // The name must end within its 24 bytes before anything below may read it as a string; the
        // later copies of the whole field carry that zero along.
        if (!std::memchr(name, 0, kJoinUserNameSize)) return UnknownProtocol(joiner);
        // A user name goes into lines, the log and the ban file: no control bytes.
        if (!IsPeerTextClean(reinterpret_cast<const char*>(name))) return RefuseNumbered(joiner, MSGNUM_USER_NAME_INVALID);
        // The joiner learns only that it was refused; the host sees why.
        if (g_joinHostHooks.userBanned && g_joinHostHooks.userBanned(reinterpret_cast<const char*>(name)))
            return RejectJoiner(joiner, GetNumberedDefaultText(MSGNUM_HOST_REFUSED),
                                GetNumberedDefaultText(MSGNUM_USER_BANNED));
    }
    const bool joinRequest = type == JOINREQ_CONNECT || type == JOINREQ_SEND_TRACK || type == JOINREQ_HOST_AUTH;
    // Only the full-size request carries a name; for the others the block check uses the name
    // stored earlier, which may still be empty.
    const char* userName =
        size == kJoinRequestSize ? reinterpret_cast<const char*>(packet + kJoinUserNameOffset) : joiner.userName;
    if (joinRequest && JoinRequestsBlocked(joiner.tcpAddress.address, userName)) return CloseJoiner(joiner);
    if (type != JOINREQ_SEND_NAME && type != JOINREQ_SEND_PING) DebugPair(RequestName(type), joiner.addressText);
    if (!CommonChecks(joiner, packet)) return;

    switch (type) {
    case JOINREQ_SEND_NAME: return SendHostNameReply(joiner);
    case JOINREQ_SEND_PING: return SendPingReply(joiner);
    case JOINREQ_ALIVE:
        AddNetDebugLine(msg::GuestStillAlive, kColourInfo);
        // Only a joiner past its track packet waits for something; the
        // lifetime of a joiner caps it anyway.
        if (joiner.joinerState == 3) joiner.timeStamp = platform::Milliseconds();
        return;
    case JOINREQ_HOST_AUTH:
        // This request is for the local network only and needs the full size, as the name is read
        // from it.
        if (size != kJoinRequestSize || !IsLanAddress(joiner.tcpAddress.address)) return CloseJoiner(joiner);
        // Remembered so that later, smaller requests without a name are accepted from this joiner
        // below.
        joiner.beganLocally = 1;
        if (!HostWantsMaster()) {
            std::memcpy(joiner.userName, packet + kJoinUserNameOffset, kJoinUserNameSize);
            return VerifyJoiner(joiner, 0); // a local host goes on as with a track request
        }
        if (UserAlreadyConnected(reinterpret_cast<const char*>(packet + kJoinUserNameOffset)))
            return RefuseNumbered(joiner, MSGNUM_NO_DOUBLE_JOIN);
        // The master vouches for the user first; its answer goes on with the handshake.
        if (!IsHostOnMaster() || !RequestMasterAuthorisation(joiner, packet))
            return RefuseNumbered(joiner, MSGNUM_HOST_LOST_MASTER);
        std::memcpy(joiner.userName, packet + kJoinUserNameOffset, kJoinUserNameSize);
        return;
    default: break;
    }
    // Types 0 and 3.
    if (size == kShortRequestSize) return RejectJoiner(joiner, msg::HostVersionText);
    // With the master, a joiner without a ticket number must first send a ticket request for the
    // track; a connect request before that is refused as unknown. Once the number is stored, later
    // requests skip this step.
    if (HostWantsMaster()) {
        if (joiner.masterTicket == 0) {
            if (type != JOINREQ_SEND_TRACK || size != kTicketRequestSize) return UnknownProtocol(joiner);
            if (!TakeExpectedJoiner(joiner, packet)) return;
        }
    } else if (size == kJoinRequestSize) {
        std::memcpy(joiner.userName, packet + kJoinUserNameOffset, kJoinUserNameSize);
    } else if (!joiner.beganLocally) {
        return UnknownProtocol(joiner); // it would pass by the local-address check
    }
    // The password answer stands at byte 8, with 0 for none. The other type left here is the
    // connect request, which asks for the queue position.
    if (type == JOINREQ_SEND_TRACK) return VerifyJoiner(joiner, GetU32(packet + 8));
    SendJoinOk(j);
}

} // namespace

// The frame's size alone picks the handler, so each handler can rely on having that many bytes.
// Four-byte frames that do not begin with 1 are ignored, while an unknown size closes the joiner.
void HandleJoinerPacket(int32_t joiner, int32_t size, const uint8_t* packet) {
    if (joiner < 0 || joiner >= g_netClients.joiners) return;
    NetClient& client = JoinerSlot(joiner);
    if (client.joinerState == 2) return; // refused: it only waits for its close
    switch (size) {
    case 4:
        if (packet[0] == 1) SendSkinList(client);
        return;
    case kShortRequestSize:
    case kTicketRequestSize:
    case kJoinRequestSize: return HandleRequest(joiner, size, packet);
    case kCheckAnswerSize: return HandleCheckAnswer(joiner, packet);
    default: return UnknownProtocol(client);
    }
}

// Counts the host, the established guests and the joiners that have been sent the track: 5 guests
// and joiners at stages 1, 2 and 3 make 8. Counting those joiners keeps their places from being
// given away while they load.
int32_t CountConnectionsInUse() {
    int32_t count = g_netClients.established + 1;
    for (int32_t j = 0; j < g_netClients.joiners; ++j)
        if (JoinerSlot(j).verifyStage > 1) ++count;
    return count;
}

// Starts the gap that SendJoinOk waits out before it lets the next guest go ahead.
void NoteJoinEnded() {
    g_joinEnded = true;
    g_lastJoinEndMs = platform::Milliseconds();
}

// Expects the first octet in the top byte. The 12-bit comparison takes second octets 16 to 31
// after 172, so 32 is already outside.
bool IsLanAddress(uint32_t address) {
    return address == platform::kLoopbackAddress || (address >> 24) == 10 || (address >> 20) == 0xAC1 ||
           (address >> 16) == 0xC0A8;
}

// Passes no answer, so a host with a password now sends its challenge and any other sends the
// track. The joiner must still be at stage 0 when there is a password, since stage 1 without an
// answer closes it.
void ContinueAuthorisedJoiner(NetClient& joiner) {
    VerifyJoiner(joiner, 0);
}

void ResetJoinHandshake() {
    // With the flag down the old end time is not looked at, so the first guest of a new session
    // does not wait out the gap.
    g_joinEnded = false;
    ClearExpectedJoiners();
    ResetWrongAnswers();
}

} // namespace qv
