#include "net/join_password.h"

#include "core/game_clock.h"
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

struct WrongAnswers {
    uint32_t address = 0;
    uint32_t firstMs = 0;   // the first wrong answer of the current window
    uint32_t blockedMs = 0; // when the block began
    int32_t count = 0;
    bool blocked = false;
    bool used = false;
};

std::array<WrongAnswers, kAddressesKept> g_wrongAnswers;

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
    if (!rules.adminPassword.empty() && AnswerMatches(rules.adminPassword, challenge, answer)) return JOINPW_ADMIN;
    if (rules.adminSlots > 0 && nonAdminConnections >= rules.maxConnections - rules.adminSlots - 1) return JOINPW_FULL;
    if (!rules.gamePassword.empty() && !AnswerMatches(rules.gamePassword, challenge, answer)) return JOINPW_WRONG;
    return JOINPW_ACCEPTED;
}

bool JoinRequestsBlocked(uint32_t address) {
    for (WrongAnswers& entry : g_wrongAnswers) {
        if (!entry.used || entry.address != address || !entry.blocked) continue;
        if (Within(entry.blockedMs, kJoinBlockMs)) return true;
        entry = {};
    }
    return false;
}

void NoteWrongAnswer(uint32_t address) {
    WrongAnswers* slot = nullptr;
    for (WrongAnswers& entry : g_wrongAnswers)
        if (entry.used && entry.address == address) slot = &entry;
    if (!slot) { // a free entry, else the one whose window began earliest
        for (WrongAnswers& entry : g_wrongAnswers)
            if (!entry.used || (!entry.blocked && !Within(entry.firstMs, kWrongAnswerWindowMs))) {
                slot = &entry;
                break;
            }
        if (!slot) {
            slot = &g_wrongAnswers[0];
            for (WrongAnswers& entry : g_wrongAnswers)
                if (static_cast<int32_t>(entry.firstMs - slot->firstMs) < 0) slot = &entry;
        }
        *slot = {};
        slot->used = true;
        slot->address = address;
    }
    if (slot->blocked) return;
    if (slot->count == 0 || !Within(slot->firstMs, kWrongAnswerWindowMs)) {
        slot->count = 0;
        slot->firstMs = platform::Milliseconds();
    }
    if (++slot->count >= kWrongAnswersAllowed) {
        slot->blocked = true;
        slot->blockedMs = platform::Milliseconds();
    }
}

void ResetWrongAnswers() { g_wrongAnswers.fill({}); }

} // namespace qv
