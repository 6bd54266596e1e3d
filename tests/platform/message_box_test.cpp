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
    void TearDown() override { SetMessageBoxBackend(nullptr); }
};

TEST_F(MessageBox, WithoutAWindowTheTextGoesToStderrAndTheDefaultIsTaken) {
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
        {"Overwrite", Kind::YesNo, std::nullopt, Answer::No, "Overwrite: Is it installed? [No]\n"},
        {"Overwrite", Kind::YesNo, Answer::Yes, Answer::Yes, "Overwrite: Is it installed? [Yes]\n"},
        {"Go", Kind::OkCancel, std::nullopt, Answer::Cancel, "Go: Is it installed? [Cancel]\n"},
        // A default the box cannot give is not taken.
        {"Go", Kind::Ok, Answer::Yes, Answer::Ok, "Go: Is it installed?\n"},
        {"Go", Kind::YesNo, Answer::Ok, Answer::No, "Go: Is it installed? [No]\n"},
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
    EXPECT_EQ(seen.defaultAnswer, Answer::No);

    // An answer the box does not have is not passed on.
    backendAnswer = Answer::Ok;
    EXPECT_EQ(ShowMessageBox("Overwrite?", "", Kind::YesNo), Answer::No);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A backend that cannot show the box (no display) falls back to stderr.
    backendAnswer = std::nullopt;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox("Error checking files", nullptr, Kind::Ok, MessageBoxIcon::Error), Answer::Ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error checking files\n");
}

} // namespace
} // namespace qv::platform
