#include "net/join_password.h"

#include "core/game_clock.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

class JoinHandshake : public testing::Test {
protected:
    void SetUp() override {
        platform::SetClockSource([this] { return nowMs; });
        ResetWrongAnswers();
    }
    void TearDown() override {
        ResetWrongAnswers();
        platform::SetClockSource({});
    }
    uint32_t nowMs = 5000;
};

TEST_F(JoinHandshake, AnswersAreTheKeyedHashOfTheChallenge) {
    // Values of an independent HMAC-SHA-256.
    EXPECT_EQ(JoinAnswer("secret", 0x12345679), 0x240ad312u);
    EXPECT_EQ(JoinAnswer("", 0x00000001), 0xc661dee4u); // an empty password still answers
    EXPECT_EQ(JoinAnswer("admin", 0xFFFFFFFE), 0xa8c02dd9u);
    EXPECT_NE(JoinAnswer("secret", 0x12345679), JoinAnswer("secret", 0x1234567B));
}

TEST_F(JoinHandshake, ChallengesAreRandomWithThePasswordFlagInBitZero) {
    const uint32_t seed = g_gameClock.seed;
    std::set<uint32_t> seen;
    for (int i = 0; i < 64; ++i) {
        const uint32_t challenge = MakeJoinChallenge(i % 2 == 0);
        EXPECT_EQ(challenge & 1u, i % 2 == 0 ? 1u : 0u);
        seen.insert(challenge);
    }
    EXPECT_GT(seen.size(), 60u);
    EXPECT_NE(g_gameClock.seed, seed); // the frame seed advances as before
}

TEST_F(JoinHandshake, ThePasswordTable) {
    struct Case {
        const char* game;
        const char* admin;
        int32_t adminSlots;
        int32_t nonAdmin; // connections without the admin mark
        const char* given;
        JoinAnswerVerdict verdict;
    };
    const Case cases[] = {
        {"race", "", 0, 1, "race", JOINPW_ACCEPTED},
        {"race", "", 0, 1, "Race", JOINPW_WRONG},
        {"race", "", 0, 1, "", JOINPW_WRONG},
        {"race", "boss", 0, 1, "boss", JOINPW_ADMIN},    // the admin password also lets in
        {"", "boss", 0, 1, "anything", JOINPW_ACCEPTED}, // no game password: only the admin mark is at stake
        {"", "boss", 0, 1, "boss", JOINPW_ADMIN},
        {"race", "boss", 2, 5, "race", JOINPW_FULL},     // 8 places, 2 for admins, the host and 5 guests in
        {"race", "boss", 2, 4, "race", JOINPW_ACCEPTED},
        {"race", "boss", 2, 7, "boss", JOINPW_ADMIN},    // an admin still gets in
        {"race", "boss", 2, 5, "nope", JOINPW_FULL},
    };
    for (const Case& c : cases) {
        const uint32_t challenge = MakeJoinChallenge(c.game[0] != 0);
        const JoinPasswordRules rules{c.game, c.admin, 8, c.adminSlots};
        EXPECT_EQ(CheckJoinAnswer(rules, challenge, JoinAnswer(c.given, challenge), c.nonAdmin), c.verdict)
            << c.game << "/" << c.admin << " given " << c.given;
    }
    // An answer for one challenge fails the next.
    const JoinPasswordRules rules{"race", "", 8, 0};
    const uint32_t first = MakeJoinChallenge(true);
    const uint32_t second = first ^ 0x100;
    EXPECT_EQ(CheckJoinAnswer(rules, second, JoinAnswer("race", first), 1), JOINPW_WRONG);
}

TEST_F(JoinHandshake, FiveWrongAnswersWithinAMinuteBlockTheAddressForAMinute) {
    const uint32_t guesser = 0x0A000005;
    const uint32_t other = 0x0A000006;
    for (int i = 0; i < 4; ++i) NoteWrongAnswer(guesser);
    EXPECT_FALSE(JoinRequestsBlocked(guesser));
    nowMs += 59999;
    NoteWrongAnswer(guesser);
    EXPECT_TRUE(JoinRequestsBlocked(guesser));
    EXPECT_FALSE(JoinRequestsBlocked(other));
    nowMs += 59999;
    EXPECT_TRUE(JoinRequestsBlocked(guesser));
    nowMs += 1;
    EXPECT_FALSE(JoinRequestsBlocked(guesser));

    // Spread over more than a minute, wrong answers do not add up.
    for (int i = 0; i < 8; ++i) {
        NoteWrongAnswer(other);
        nowMs += 20000;
    }
    EXPECT_FALSE(JoinRequestsBlocked(other));
}

} // namespace
} // namespace qv
