// The password check of a join: a challenge from the host, an answer that
// proves the guest knows the game or admin password without sending it, and
// a brake on guessing.
//
// The challenge is 31 random bits from the system's cryptographic source
// with bit 0 the game-password flag. The answer is the first 4 bytes, read
// little-endian, of HMAC-SHA-256 under the password's bytes of the message
// "QVR join" followed by the challenge (4 bytes, little-endian); an answer
// of 0 is sent as 1, because 0 means "no answer". The host compares in
// constant time. One observed exchange proves nothing about the next
// challenge; an eavesdropper can still try weak passwords offline against
// it, so a password must be strong enough not to be guessed that way.
//
// A brake on guessing: five wrong answers for one user name from one
// address within 60 s close that name's join requests from that address
// for the next 60 s, without a challenge (others there still join); thirty
// wrong answers from one address within 10 minutes, whatever the names,
// close the address for 10 minutes. Names compare as IsNameMatch does.
//
// Passwords, answers and challenges are never logged or shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv {

inline constexpr int32_t kWrongAnswersAllowed = 5;
inline constexpr uint32_t kWrongAnswerWindowMs = 60000;
inline constexpr uint32_t kJoinBlockMs = 60000;
inline constexpr int32_t kWrongAnswersPerAddress = 30;
inline constexpr uint32_t kAddressWindowMs = 600000;
inline constexpr uint32_t kAddressBlockMs = 600000;
inline constexpr size_t kJoinUserNameSize = 24;

// A new challenge (the frame's random seed advances as every handshake step does).
uint32_t MakeJoinChallenge(bool gamePasswordSet);
// The guest's answer to a challenge with a password (an empty one included).
uint32_t JoinAnswer(std::string_view password, uint32_t challenge);

struct JoinPasswordRules {
    std::string_view gamePassword;
    std::string_view adminPassword;
    int32_t maxConnections = 0;
    int32_t adminSlots = 0;
};

enum JoinAnswerVerdict : int32_t {
    JOINPW_ACCEPTED = 0,
    JOINPW_ADMIN = 1, // the admin password: an admin slot may be taken
    JOINPW_FULL = 2,  // the places left are admin slots
    JOINPW_WRONG = 3,
};

// The host's check of a non-zero answer; `nonAdminConnections` counts the
// established links and admitted joiners without the admin mark.
JoinAnswerVerdict CheckJoinAnswer(const JoinPasswordRules& rules, uint32_t challenge, uint32_t answer,
                                  int32_t nonAdminConnections);

// The brake on guessing (platform::Milliseconds time): true when a join
// request of `userName` from `address` is closed.
bool JoinRequestsBlocked(uint32_t address, const char* userName);
// Counts a wrong answer; true when it closed the whole address (log it once).
bool NoteWrongAnswer(uint32_t address, const char* userName);
void ResetWrongAnswers();

} // namespace qv
