/*
 * Checks the reply to a replay message and what it leaves in g_pendingReplay. The fixture resets
 * the shared globals around the test, which moves from no entry screen, through an idle one, to
 * one already opening a replay.
 */
#include "app/instance_hand_over.h"

#include "app/command_line.h"
#include "app/shell_file.h"
#include "core/settings.h"
#include "tests/support/game_folder.h"
#include "ui/entry_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

class HandOverAnswer : public testing::Test {
protected:
    void SetUp() override {
        savedSettings = g_settings;
        g_pendingReplay = {};
        g_startMode = START_NORMAL;
    }
    void TearDown() override {
        // The globals are nulled after the delete so that no later test sees a dangling screen.
        delete g_entryScreen;
        g_entryScreen = nullptr;
        g_currentScreen = nullptr;
        g_pendingReplay = {};
        g_settings = savedSettings;
    }

    test::GameFolder folder; // no autoexec script
    ConfigSettings savedSettings;
};

TEST_F(HandOverAnswer, AReplayIsTakenOnlyByAnIdleEntryScreen) {
    EXPECT_EQ(HandleFileFromOtherInstance("file 1 race"), HANDOVER_BUSY); // no entry screen yet

    CreateEntryScreen(nullptr);
    ASSERT_TRUE(CanStartReplay());
    // The kind digit outranks the name: "file 3" lacks a name yet is ignored, while "file 1" is
    // unreadable. A 63-character name passes and 64 fails.
    const struct {
        std::string message;
        int32_t reply;
    } cases[] = {
        {"file 1 Hot Lap", HANDOVER_PLAYING},
        {"file 2 club race", HANDOVER_PLAYING},
        {"file 3", HANDOVER_IGNORED},
        {"file 4", HANDOVER_IGNORED},
        {"file 0", HANDOVER_IGNORED},
        {"hello", HANDOVER_IGNORED},
        {"file 1", HANDOVER_NAME_UNREADABLE},
        {"file 1 ../cfg", HANDOVER_NAME_UNREADABLE},
        {"file 2 sub/race", HANDOVER_NAME_UNREADABLE},
        {"file 1 " + std::string(64, 'n'), HANDOVER_NAME_UNREADABLE},
        {"file 1 " + std::string(63, 'n'), HANDOVER_PLAYING},
    };
    for (const auto& c : cases) {
        // A replay left pending by an accepted case would make the next answer busy.
        g_pendingReplay = {};
        EXPECT_EQ(HandleFileFromOtherInstance(c.message), c.reply) << c.message;
        if (c.reply == HANDOVER_PLAYING) {
            // In "file 2 club race", index 5 holds the 2 and the name starts at index 7.
            EXPECT_EQ(g_pendingReplay.kind, c.message[5] - '0') << c.message;
            EXPECT_EQ(g_pendingReplay.name, c.message.substr(7)) << c.message;
        } else {
            EXPECT_EQ(g_pendingReplay.kind, PENDING_NONE) << c.message;
        }
    }

    // Busy opening a replay: the next one is refused.
    QueueReplay(g_entryScreen, "first", false);
    EXPECT_EQ(HandleFileFromOtherInstance("file 1 second"), HANDOVER_BUSY);
}

} // namespace
} // namespace qv
