/*
 * Computes and checks the password answers of a join, and counts wrong ones to slow down guessing.
 * Host and guest run the same JoinAnswer over the challenge, so a check is a recomputation and a
 * comparison. Wrong answers land in two tables, one keyed by address and name, one by address
 * alone, which share their functions and differ only in their rule. CheckJoinAnswer touches
 * neither table, so its caller has to call JoinRequestsBlocked and NoteWrongAnswer itself.
 */
#include "net/join_password.h"

#include "core/game_clock.h"
#include "core/text_codes.h"
#include "net/wire_bytes.h"
#include "platform/clock.h"
#include "platform/crypto.h"

#include <array>
#include <cstring>

namespace qv {

namespace {

constexpr char kAnswerLabel[] = "QVR join";
constexpr size_t kLabelSize = sizeof kAnswerLabel - 1;
constexpr size_t kAddressesKept = 64;

// Wrong answers counted for one key: a user name at an address, or (with
// an empty name) the address as a whole.
struct WrongAnswers {
    uint32_t address = 0;
    std::array<char, kJoinUserNameSize> user{};
    uint32_t firstMs = 0;   // the first wrong answer of the current window
    uint32_t blockedMs = 0; // when the block began
    int32_t count = 0;
    bool blocked = false;
    bool used = false;
};

struct BrakeRule {
    int32_t allowed;
    uint32_t windowMs;
    uint32_t blockMs;
};

constexpr BrakeRule kUserRule{kWrongAnswersAllowed, kWrongAnswerWindowMs, kJoinBlockMs};
constexpr BrakeRule kAddressRule{kWrongAnswersPerAddress, kAddressWindowMs, kAddressBlockMs};

using BrakeTable = std::array<WrongAnswers, kAddressesKept>;
BrakeTable g_userBrakes;
BrakeTable g_addressBrakes;

// The unsigned difference stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 it gives 32
// ms.
bool Within(uint32_t since, uint32_t span) { return platform::Milliseconds() - since < span; }

bool AnswerMatches(std::string_view password, uint32_t challenge, uint32_t answer) {
    uint8_t expected[4];
    uint8_t given[4];
    PutU32(expected, JoinAnswer(password, challenge));
    PutU32(given, answer);
    return platform::EqualInConstantTime(expected, given);
}

} // namespace

uint32_t MakeJoinChallenge(bool gamePasswordSet) {
    g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
    // Bit 0 is cleared before the flag goes in: a random 0x1235 becomes 0x1234 without a game
    // password.
    return (platform::RandomU32() & ~1u) | (gamePasswordSet ? 1u : 0u);
}

uint32_t JoinAnswer(std::string_view password, uint32_t challenge) {
    std::array<uint8_t, kLabelSize + 4> message;
    std::memcpy(message.data(), kAnswerLabel, kLabelSize);
    PutU32(message.data() + kLabelSize, challenge);
    const auto mac = platform::HmacSha256(
        {reinterpret_cast<const uint8_t*>(password.data()), password.size()}, message);
    const uint32_t answer = GetU32(mac.data());
    return answer == 0 ? 1 : answer;
}

JoinAnswerVerdict CheckJoinAnswer(const JoinPasswordRules& rules, uint32_t challenge, uint32_t answer,
                                  int32_t nonAdminConnections) {
    // Tried first, so that an admin gets in while only admin slots are left. The empty test keeps
    // an answer made with an empty password from earning the admin verdict.
    if (!rules.adminPassword.empty() && AnswerMatches(rules.adminPassword, challenge, answer)) return JOINPW_ADMIN;
    // The 1 is the host itself: with 16 connections and 2 admin slots, 13 non-admins fill the
    // ordinary places.
    if (rules.adminSlots > 0 && nonAdminConnections >= rules.maxConnections - rules.adminSlots - 1) return JOINPW_FULL;
    if (!rules.gamePassword.empty() && !AnswerMatches(rules.gamePassword, challenge, answer)) return JOINPW_WRONG;
    return JOINPW_ACCEPTED;
}

namespace {

bool SameKey(const WrongAnswers& entry, uint32_t address, const char* user) {
    // Without the used test a cleared entry would match address 0 with an empty name.
    return entry.used && entry.address == address && IsNameMatch(entry.user.data(), user);
}

// A block that ran out frees its entry.
bool Blocked(WrongAnswers& entry, const BrakeRule& rule) {
    if (!entry.blocked) return false;
    if (Within(entry.blockedMs, rule.blockMs)) return true;
    entry = {};
    return false;
}

bool KeyBlocked(BrakeTable& table, const BrakeRule& rule, uint32_t address, const char* user) {
    for (WrongAnswers& entry : table)
        if (SameKey(entry, address, user) && Blocked(entry, rule)) return true;
    return false;
}

// The key's entry; else a free one, one whose window ran out, or the one whose window began earliest.
WrongAnswers& TakeEntry(BrakeTable& table, const BrakeRule& rule, uint32_t address, const char* user) {
    // The whole table is searched for the key first; taking a free slot earlier could give one key
    // two entries.
    for (WrongAnswers& entry : table)
        if (SameKey(entry, address, user)) return entry;
    WrongAnswers* slot = nullptr;
    for (WrongAnswers& entry : table)
        if (!entry.used || (!Blocked(entry, rule) && !Within(entry.firstMs, rule.windowMs))) {
            slot = &entry;
            break;
        }
    if (!slot) {
        slot = &table[0];
        // The signed difference orders times across the counter's wrap: 0xFFFFFFF0 minus 0x10 is
        // -32, so it counts as earlier.
        for (WrongAnswers& entry : table)
            if (static_cast<int32_t>(entry.firstMs - slot->firstMs) < 0) slot = &entry;
    }
    *slot = {};
    slot->used = true;
    slot->address = address;
    std::strncpy(slot->user.data(), user, slot->user.size() - 1);
    return *slot;
}

// True when this answer began the key's block.
bool CountWrongAnswer(BrakeTable& table, const BrakeRule& rule, uint32_t address, const char* user) {
    WrongAnswers& entry = TakeEntry(table, rule, address, user);
    if (entry.blocked) return false;
    // The window is fixed to its first wrong answer: under the 60 s rule, after answers at 0 s and
    // 50 s, one at 61 s starts again at 1.
    if (entry.count == 0 || !Within(entry.firstMs, rule.windowMs)) {
        entry.count = 0;
        entry.firstMs = platform::Milliseconds();
    }
    if (++entry.count < rule.allowed) return false;
    entry.blocked = true;
    entry.blockedMs = platform::Milliseconds();
    return true;
}

} // namespace

bool JoinRequestsBlocked(uint32_t address, const char* userName) {
    return KeyBlocked(g_addressBrakes, kAddressRule, address, "") ||
           KeyBlocked(g_userBrakes, kUserRule, address, userName);
}

bool NoteWrongAnswer(uint32_t address, const char* userName) {
    // Both tables count the answer, but a block of the name alone is not reported to the caller.
    CountWrongAnswer(g_userBrakes, kUserRule, address, userName);
    return CountWrongAnswer(g_addressBrakes, kAddressRule, address, "");
}

void ResetWrongAnswers() {
    g_userBrakes.fill({});
    g_addressBrakes.fill({});
}

} // namespace qv
