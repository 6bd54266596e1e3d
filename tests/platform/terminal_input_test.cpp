// Lines typed on standard input, fed through a pipe.
#include "platform/terminal_input.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace qv::platform {
namespace {

// Hands the read end of a pipe to TerminalLines and plays the user at the write end. Both ends are
// in this one thread, so TakeLine must return at once when the pipe is empty; a blocking read
// would hang the test.
class TerminalInput : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(ends), 0);
        terminal = TerminalLines(ends[0]);
    }
    void TearDown() override {
        close(ends[0]);
        if (ends[1] != -1) close(ends[1]);
    }
    void Type(const std::string& bytes) {
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void EndInput() {
        close(ends[1]);
        // Marks the end as closed, so TearDown does not close the number again.
        ends[1] = -1;
    }
    // Every line taken over a few frames (one read each).
    std::vector<std::string> TakeAll() {
        std::vector<std::string> lines;
        std::string line;
        // The count is fixed because a false from TakeLine means only that no line is ready now,
        // not that the input is over.
        for (int frame = 0; frame < 8; ++frame)
            while (terminal.TakeLine(line)) lines.push_back(line);
        return lines;
    }

    int ends[2] = {-1, -1};
    TerminalLines terminal;
};

TEST_F(TerminalInput, NothingTypedIsNoLineAndNoWait) {
    std::string line = "kept";
    EXPECT_FALSE(terminal.TakeLine(line));
    EXPECT_EQ(line, "kept");
    EXPECT_FALSE(terminal.Ended());
}

TEST_F(TerminalInput, LinesEndAtAnyLineEndAndEmptyOnesAreSkipped) {
    // The \n after \r and the run \n\n\r\r produce only empty lines, which are dropped; "last" has
    // no line end yet and is held back.
    Type("/player Ann\r\nhello there\n\n\r\r/leave\rlast");
    EXPECT_EQ(TakeAll(), (std::vector<std::string>{"/player Ann", "hello there", "/leave"}));
    // An unfinished line waits for the rest of it.
    Type(" part\n");
    EXPECT_EQ(TakeAll(), (std::vector<std::string>{"last part"}));
}

TEST_F(TerminalInput, ALongLineIsCutAndItsRestDropped) {
    // The 600 extra characters are dropped up to the line end, so they neither form a line of
    // their own nor run into "next".
    const std::string longLine = std::string(kTerminalLineLength, 'a') + std::string(600, 'b');
    Type(longLine + "\nnext\n");
    const auto lines = TakeAll();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(kTerminalLineLength, 'a'));
    EXPECT_EQ(lines[1], "next");
}

TEST_F(TerminalInput, TheEndOfInputGivesTheLastLineThenEnds) {
    Type("first\nunfinished");
    EndInput();
    EXPECT_EQ(TakeAll(), (std::vector<std::string>{"first", "unfinished"}));
    EXPECT_TRUE(terminal.Ended());
    std::string line;
    EXPECT_FALSE(terminal.TakeLine(line));
}

} // namespace
} // namespace qv::platform
