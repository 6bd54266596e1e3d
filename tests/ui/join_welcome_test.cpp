// The host's welcome as the join screen shows it.
#include "ui/join_screen.h"
#include "ui/text_panel.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Eleven lines (one with an escape byte, one too long for a line) keep the
// first nine, the long one wrapped, the escape shown as "?".
TEST(JoinWelcome, TheWelcomeKeepsNineLinesWrappedAndPrintable) {
    std::string welcome = "Welcome to the \x1b[2Jrace\r\n" + std::string(150, 'w') + "\n";
    for (int i = 3; i <= 11; ++i) welcome += "line " + std::to_string(i) + "\n";
    TextPanel panel;
    ReadWelcomePanel(panel, welcome.c_str());
    EXPECT_EQ(9, panel.LineCount());
    EXPECT_STREQ("Welcome to the ?[2Jrace", panel.lines[0].data());
    EXPECT_EQ(std::string(150, 'w'), std::string(panel.lines[1].data()) + panel.lines[2].data());
    EXPECT_STREQ("line 3", panel.lines[3].data());
    EXPECT_STREQ("line 8", panel.lines[8].data());
    EXPECT_EQ(0, panel.lines[9][0]);

    ReadWelcomePanel(panel, "");
    EXPECT_EQ(0, panel.LineCount());
}

} // namespace
} // namespace qv
