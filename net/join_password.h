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
// Five wrong answers from one address within 60 s close that address's join
// requests without a challenge for the next 60 s.
//
// Passwords, answers and challenges are never logged or shown.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

inline constexpr int32_t kWrongAnswersAllowed = 5;
inline constexpr uint32_t kWrongAnswerWindowMs = 60000;
inline constexpr uint32_t kJoinBlockMs = 60000;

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

// The brake on guessing, by the joiner's address (platform::Milliseconds time).
bool JoinRequestsBlocked(uint32_t address);
void NoteWrongAnswer(uint32_t address);
void ResetWrongAnswers();

} // namespace qv
