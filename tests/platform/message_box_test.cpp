/*
 * Checks how a message box gets its answer from three sources: an installed backend, a line typed
 * on a terminal, or the default. A backend is asked first; when it has no answer the text goes to
 * stderr, and a question then reads the answer input if there is one. An answer the box does not
 * offer is replaced by the default. The backend and the answer input are global settings, which
 * the fixture sets and takes back around each test.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::platform {
namespace {

using Answer = MessageBoxAnswer;
using Kind = MessageBoxKind;

class MessageBox : public testing::Test {
protected:
    void SetUp() override { SetAnswerInput(nullptr); } // no terminal, whatever runs the tests
    void TearDown() override {
        // The backend installed by a test refers to that test's local variables, so it must not
        // stay installed for a later one.
        SetMessageBoxBackend(nullptr);
        SetAnswerInput(std::nullopt);
    }
};

TEST_F(MessageBox, WithoutAWindowTheTextGoesToStderrAndTheDefaultIsTaken) {
    // With no default given, Ok boxes answer Ok, YesNo boxes No and OkCancel boxes Cancel. An
    // empty caption also drops the colon after it, and a box with a single answer prints no
    // default in brackets.
    const struct {
        const char* caption;
        Kind kind;
        std::optional<Answer> defaultAnswer;
        Answer answer;
        const char* line;
    } cases[] = {
        {"Could not write to data folder", Kind::Ok, std::nullopt, Answer::Ok,
         "Could not write to data folder: Is it installed?\n"},
        {"", Kind::Ok, std::nullopt, Answer::Ok, "Is it installed?\n"},
        {"Overwrite", Kind::YesNo, std::nullopt, Answer::No,
         "Overwrite: Is it installed? [No] No: no terminal to answer on\n"},
        {"Overwrite", Kind::YesNo, Answer::Yes, Answer::Yes,
         "Overwrite: Is it installed? [Yes] Yes: no terminal to answer on\n"},
        {"Go", Kind::OkCancel, std::nullopt, Answer::Cancel,
         "Go: Is it installed? [Cancel] Cancel: no terminal to answer on\n"},
        // A default the box cannot give is not taken.
        {"Go", Kind::Ok, Answer::Yes, Answer::Ok, "Go: Is it installed?\n"},
        {"Go", Kind::YesNo, Answer::Ok, Answer::No,
         "Go: Is it installed? [No] No: no terminal to answer on\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const Answer answer =
            ShowMessageBox("Is it installed?", c.caption, c.kind, MessageBoxIcon::Warning, c.defaultAnswer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(answer, c.answer) << c.line;
    }
}

TEST_F(MessageBox, ABackendAnswersWhenItCanShowTheBox) {
    MessageBoxRequest seen;
    std::optional<Answer> backendAnswer = Answer::Yes;
    // Both variables are captured by reference, so assigning backendAnswer changes what the
    // installed backend says next.
    SetMessageBoxBackend([&](const MessageBoxRequest& request) {
        seen = request;
        return backendAnswer;
    });

    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox("Overwrite the existing file?", "A different file", Kind::YesNo,
                             MessageBoxIcon::Question),
              Answer::Yes);
    EXPECT_STREQ(seen.text, "Overwrite the existing file?");
    EXPECT_STREQ(seen.caption, "A different file");
    EXPECT_EQ(seen.kind, Kind::YesNo);
    EXPECT_EQ(seen.icon, MessageBoxIcon::Question);
    // The caller gave no default; it is filled in before the backend sees the request.
    EXPECT_EQ(seen.defaultAnswer, Answer::No);

    // An answer the box does not have is not passed on.
    backendAnswer = Answer::Ok;
    EXPECT_EQ(ShowMessageBox("Overwrite?", "", Kind::YesNo), Answer::No);
    // The capture spans both calls above: a box the backend has shown prints nothing, even when
    // its answer is replaced.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A backend that cannot show the box (no display) falls back to stderr.
    backendAnswer = std::nullopt;
    testing::internal::CaptureStderr();
    // A null caption is treated like an empty one, with no prefix before the text.
    EXPECT_EQ(ShowMessageBox("Error checking files", nullptr, Kind::Ok, MessageBoxIcon::Error), Answer::Ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error checking files\n");
}

// The answer lines a terminal may give, each read whole.
TEST_F(MessageBox, ATerminalAnswerIsOneShortLine) {
    // One line of 65 characters, too long to be accepted as an answer.
    const std::string longLine(65, 'y');
    // Upper and lower case are equal and a carriage return before the newline is dropped, but a
    // leading space is not. The same word depends on the box: n is No for YesNo and Cancel for
    // OkCancel.
    const struct {
        std::string input;
        Kind kind;
        std::optional<Answer> answer;
    } cases[] = {
        {"y\n", Kind::YesNo, Answer::Yes},     {"YES\r\n", Kind::YesNo, Answer::Yes},
        {"No\n", Kind::YesNo, Answer::No},     {"n\n", Kind::OkCancel, Answer::Cancel},
        {"yes\n", Kind::OkCancel, Answer::Ok}, {"yep\n", Kind::YesNo, std::nullopt},
        {"\n", Kind::YesNo, std::nullopt},     {" y\n", Kind::YesNo, std::nullopt},
        {"y", Kind::YesNo, std::nullopt}, // cut off by the end of input
        {"", Kind::YesNo, std::nullopt},       {longLine + "\n", Kind::YesNo, std::nullopt},
    };
    for (const auto& c : cases) {
        const bool wholeLine = c.input.ends_with('\n');
        std::string bytes = c.input + (wholeLine ? "no\n" : ""); // the next line stays unread
        // The stream reads straight from bytes, which therefore has to live until fclose.
        std::FILE* input = fmemopen(bytes.data(), bytes.size(), "r");
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(ReadTerminalAnswer(input, c.kind), c.answer) << c.input;
        if (wholeLine) {
            // Getting No from the second line shows that the first read took exactly its own line,
            // including the whole of the overlong one.
            EXPECT_EQ(ReadTerminalAnswer(input, Kind::YesNo), Answer::No) << c.input;
        }
        std::fclose(input);
    }
}

TEST_F(MessageBox, AQuestionIsAnsweredOnTheTerminal) {
    // The first box takes yes. The second gets maybe, which is no answer, and falls back to its
    // default, No.
    std::string bytes = "yes\nmaybe\n";
    std::FILE* input = fmemopen(bytes.data(), bytes.size(), "r");
    ASSERT_NE(input, nullptr);
    SetAnswerInput(input);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox("Overwrite?", "Same name", Kind::YesNo), Answer::Yes);
    EXPECT_EQ(ShowMessageBox("Overwrite?", "Same name", Kind::YesNo), Answer::No);
    // A recognised answer prints nothing after the prompt, while a default that is taken is
    // written out with a newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Same name: Overwrite? [No] (yes/no) Same name: Overwrite? [No] (yes/no) No\n");
    std::fclose(input);
}

} // namespace
} // namespace qv::platform
