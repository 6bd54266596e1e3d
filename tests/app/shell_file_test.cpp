#include "app/shell_file.h"

#include "app/command_line.h"
#include "core/exit_codes.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

using platform::MessageBoxAnswer;
using platform::MessageBoxRequest;

std::string Replay(const std::string& body) {
    return "QVRSPR" + std::string("\x01\x00", 2) + body;
}
std::string SetupFile(const std::string& body) {
    return "KXSETT" + std::string("\x01\x00", 2) + body;
}

// The user starts the program from their download folder (the working
// folder) with a file from there; the program's own folder is another one.
class ShellFile : public testing::Test {
protected:
    void SetUp() override {
        for (const char* kind : {"spr", "mpr", "setups", "layout"})
            game.Write(std::string("data/") + kind + "/.keep", "");
        platform::SetProgramFolderOverride(game.Path().string());
        platform::SetInstanceFolder(game.Path().string());
        platform::SetMessageBoxBackend(
            [this](const MessageBoxRequest& request) -> std::optional<MessageBoxAnswer> {
                boxes.push_back(std::string(request.caption) + "|" + request.text);
                return request.kind == platform::MessageBoxKind::YesNo ? answer : MessageBoxAnswer::Ok;
            });
        ResetExitCode();
        g_pendingReplay = {};
    }
    void TearDown() override {
        platform::SetMessageBoxBackend({});
        platform::SetInstanceFolder("");
        platform::SetProgramFolderOverride("");
        ResetExitCode();
        g_pendingReplay = {};
    }

    // Runs the hand-over while a running copy answers with `reply`; returns
    // what that copy was sent.
    std::string HandOverAnswered(const char* argument, const std::string& reply, bool& goOn) {
        platform::InstanceServer server;
        EXPECT_EQ(server.Start(), platform::InstanceStart::Listening);
        std::string received;
        std::atomic<bool> done{false};
        std::thread runningCopy([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done && std::chrono::steady_clock::now() < end) {
                if (server.Poll(received)) {
                    server.Reply(reply);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        goOn = HandleShellFileArgument(true, argument);
        done = true;
        runningCopy.join();
        return received;
    }

    test::GameFolder downloads; // the working folder at the start
    test::TempFolder game;
    std::vector<std::string> boxes; // caption|text of every box shown
    MessageBoxAnswer answer = MessageBoxAnswer::No;
};

TEST_F(ShellFile, TextsThatNameNoFileGoOnStarting) {
    for (const char* text : {"", "/host=x", "notes.txt", "replay.sp"}) {
        EXPECT_TRUE(HandleShellFileArgument(false, text)) << text;
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ExitCode(), kExitOk);
}

TEST_F(ShellFile, BadFilesAreRefusedWithAnErrorCode) {
    downloads.Write("short.spr", "QVRS");
    downloads.Write("other.spr", SetupFile("x"));
    downloads.Write(".hidden.spr", Replay("x"));
    const std::string longName = std::string(64, 'n') + ".spr";
    downloads.Write(longName, Replay("x"));
    const struct {
        std::string argument;
        const char* message;
    } cases[] = {
        {"gone.spr", "Could not open SPR file"},
        {"short.spr", "SPR file is too short"},
        {"other.spr", "SPR file of unknown format"},
        {".hidden.spr", "SPR file name is not valid"},
        {longName, "SPR file name is too long"},
        {std::string(300, 'x') + ".lyt", "LYT file name is too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        boxes.clear();
        ResetExitCode();
        EXPECT_FALSE(HandleShellFileArgument(false, c.argument.c_str()));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], std::string("|") + c.message);
        EXPECT_EQ(ExitCode(), kExitFileArgumentError);
        std::filesystem::current_path(downloads.Path());
    }
}

TEST_F(ShellFile, AReplayIsCopiedAndPlayedByThisCopy) {
    const std::string replay = "QVRMPR" + std::string("\x01\x00", 2) + "laps";
    downloads.Write("Race One.mpr", replay);
    EXPECT_TRUE(HandleShellFileArgument(false, "\"Race One.mpr\"")); // quotes are not part of the name
    EXPECT_EQ(game.Read("data/mpr/Race One.mpr"), replay);
    EXPECT_STREQ(g_pendingReplay.name, "Race One");
    EXPECT_EQ(g_pendingReplay.kind, PENDING_MULTI_REPLAY);
    EXPECT_EQ(std::filesystem::current_path(), game.Path()); // the program runs in its own folder
    EXPECT_TRUE(boxes.empty());

    // The same replay again is played from the copy already there.
    std::filesystem::current_path(downloads.Path());
    EXPECT_TRUE(HandleShellFileArgument(false, "Race One.mpr"));
    EXPECT_TRUE(boxes.empty());

    // A file manager names the file by its absolute path.
    downloads.Write("Race Two.spr", Replay("x"));
    EXPECT_TRUE(HandleShellFileArgument(false, (downloads / "Race Two.spr").c_str()));
    EXPECT_EQ(game.Read("data/spr/Race Two.spr"), Replay("x"));
    EXPECT_STREQ(g_pendingReplay.name, "Race Two");
}

TEST_F(ShellFile, AnExistingTargetIsKeptUnlessTheUserAgrees) {
    downloads.Write("fast.set", SetupFile("new"));
    game.Write("data/setups/fast.set", SetupFile("old"));

    EXPECT_FALSE(HandleShellFileArgument(false, "fast.set")); // answered No
    EXPECT_EQ(game.Read("data/setups/fast.set"), SetupFile("old"));
    EXPECT_EQ(ExitCode(), kExitOk);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "A different file with the same name already exists|Overwrite the existing file?");

    boxes.clear();
    answer = MessageBoxAnswer::Yes;
    std::filesystem::current_path(downloads.Path());
    EXPECT_FALSE(HandleShellFileArgument(false, "fast.set"));
    EXPECT_EQ(game.Read("data/setups/fast.set"), SetupFile("new"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Copied file|data/setups/fast.set");
    EXPECT_EQ(ExitCode(), kExitOk);

    boxes.clear();
    std::filesystem::current_path(downloads.Path());
    EXPECT_FALSE(HandleShellFileArgument(false, "fast.set"));
    EXPECT_EQ(boxes, std::vector<std::string>{"No need to save|The same file already exists"});
    EXPECT_EQ(ExitCode(), kExitOk);
}

TEST_F(ShellFile, ACopyThatFailsIsAnError) {
    std::filesystem::remove_all(game.Path() / "data" / "layout");
    downloads.Write("club.lyt", "QVRLYT" + std::string("\x01\x00", 2));
    EXPECT_FALSE(HandleShellFileArgument(false, "club.lyt"));
    EXPECT_EQ(boxes, std::vector<std::string>{"|Error copying file"});
    EXPECT_EQ(ExitCode(), kExitFileArgumentError);
}

TEST_F(ShellFile, AReplayIsHandedToTheRunningCopy) {
    downloads.Write("hotlap.spr", Replay("x"));
    bool goOn = true;
    EXPECT_EQ(HandOverAnswered("hotlap.spr", "1", goOn), "file 1 hotlap");
    EXPECT_FALSE(goOn);
    EXPECT_EQ(ExitCode(), kExitOk);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(game.Read("data/spr/hotlap.spr"), Replay("x"));

    const struct {
        const char* reply;
        const char* message;
    } refusals[] = {
        {"3", "QVR is not in the entry screen"},
        {"2", "QVR is not in the entry screen"},
        {"4", "Atom error"},
        {"what", "Could not process message"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.reply);
        boxes.clear();
        ResetExitCode();
        std::filesystem::current_path(downloads.Path());
        HandOverAnswered("hotlap.spr", r.reply, goOn);
        EXPECT_FALSE(goOn);
        EXPECT_EQ(boxes, std::vector<std::string>{std::string("|") + r.message});
        EXPECT_EQ(ExitCode(), kExitHandOverFailed);
    }
}

TEST_F(ShellFile, ASetupIsAnnouncedToTheRunningCopy) {
    downloads.Write("wet.set", SetupFile("x"));
    bool goOn = true;
    EXPECT_EQ(HandOverAnswered("wet.set", "0", goOn), "file 3");
    EXPECT_FALSE(goOn);
    EXPECT_EQ(boxes, std::vector<std::string>{"Copied file|data/setups/wet.set"});
}

TEST(HandOverMessage, FormsAndParsing) {
    EXPECT_EQ(FormatHandOverMessage(2, "final lap"), "file 2 final lap");
    int32_t kind = 0;
    std::string name;
    EXPECT_TRUE(ParseHandOverMessage("file 2 final lap", kind, name));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(name, "final lap");
    EXPECT_TRUE(ParseHandOverMessage("file 4", kind, name));
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(name, "");
    for (const char* bad : {"", "file", "file 1", "file 5 x", "file 3 x", "files 1 x", "file 12 x"}) {
        EXPECT_FALSE(ParseHandOverMessage(bad, kind, name)) << bad;
    }
    EXPECT_FALSE(ParseHandOverMessage("file 1 " + std::string(64, 'n'), kind, name));
}

} // namespace
} // namespace qv
