// Joins of a listed host, which the master server authorises.
//
// A guest that found the host through the master (by its name, or a user
// racing there) comes with a ticket: the master first tells the host the
// user's name and the ticket (the 32-byte notice), the host keeps it among
// its 8 expected joiners and answers with "JOK" (0 taken, 1 the name is
// banned, 2 the host is full). The joiner's ticket request must then match
// an expected joiner in all three of its numbers.
//
// A guest that joins by address (from the host list) sends the join request
// with the proof of its online password; the host passes name, salt and
// proof to the master ("JRA") under a request number of its own and goes on
// with the handshake when the master's answer accepts the user.
//
// Either way the joiner's master id is the ticket's number (the master puts
// the user's id there): the guest's connection keeps it for the reports.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct NetClient;

inline constexpr int32_t kMasterJoinNoticeSize = 32;
inline constexpr int32_t kMasterAuthorisationSize = 8;
inline constexpr int32_t kMaxExpectedJoiners = 8;

enum ExpectedJoinerAnswer : uint16_t {
    EXPECTED_JOINER_TAKEN = 0,
    EXPECTED_JOINER_BANNED = 1,
    EXPECTED_JOINER_HOST_FULL = 2,
};

// Why a joiner is reported to the master as incomplete (report 39).
enum IncompleteGuestReason : uint32_t {
    INCOMPLETE_REJECTED = 1,       // asked for its OK without the master's leave
    INCOMPLETE_NOT_ACCEPTED = 2,   // answered the car check without it
    INCOMPLETE_NO_MASTER_ID = 3,   // became a guest without a master id
};

// The master's notice {user name 24, u32 ticket, u16, u16}: kept (the oldest
// of 8 dropped) unless the name is banned or the host is full.
ExpectedJoinerAnswer AddExpectedJoiner(const uint8_t* notice);
// The entry whose ticket (u32 at 12 of the 20-byte request, two u16 after it)
// equals the request's, its number nonzero; null when none.
const uint8_t* FindExpectedJoiner(const uint8_t* ticketRequest);
void ClearExpectedJoiner(const uint8_t* entry);
void ClearExpectedJoiners();

// The master's notice of a guest about to join: kept, and answered with "JOK".
void HandleMasterJoinNotice(const uint8_t* notice);
// The 52-byte join request of a listed host's joiner goes to the master as
// "JRA"; false when it could not be sent.
bool RequestMasterAuthorisation(NetClient& joiner, const uint8_t* joinRequest);
// The master's answer {request number, result, 0, 0, u32 number}: result 0
// gives the joiner its master id; 1, 2, 3 and others refuse it. The joiner is
// found by the request number; none: a grey line.
void HandleMasterAuthorisation(const uint8_t* answer);
// Report 39 about a joiner that lacks the master's leave.
void ReportIncompleteGuest(const NetClient& joiner, IncompleteGuestReason reason);
// "JOJ" and "JOL": a connection with a master id joined or left.
void ReportJoinToMaster(uint32_t masterId);
void ReportLeaveToMaster(uint32_t masterId);

} // namespace qv
