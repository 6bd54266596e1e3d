// The tips page: its title counts its five tips, each a text line in the
// tips' grey, and its keys do nothing (the first run's buttons close it).
#include "core/keys.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/tips_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

TEST(TipsScreen, ATitledBoxOfFiveGreyTipsThatKeysLeaveOpen) {
    const int32_t savedGraphics = g_graphicsOn;
    g_graphicsOn = 1;
    g_noDrawThisFrame = 0;
    Screen parent;
    test::OpenParentScreen(parent, nullptr);
    Screen* tips = CreateTipsScreen(&parent);
    for (int32_t key : {kVkEscape, kVkEnter, int32_t{'Q'}}) tips->key(tips, key);
    ResetControlList();
    parent.frame(&parent);
    ASSERT_EQ(parent.subScreen, tips);

    std::vector<std::string> lines;
    std::string title;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        if (c.kind == CTL_TITLE) title = c.text.Text();
        if (c.kind == CTL_TEXT) {
            lines.emplace_back(c.text.Text());
            EXPECT_EQ(c.style->red, 200);
        }
    }
    EXPECT_EQ(title, "5 Tips");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Press ^7ESC^8 in the setup screen or in-game to bring up a list of options");

    CloseScreen(tips);
    parent.frame(&parent);
    EXPECT_EQ(parent.subScreen, nullptr);
    g_graphicsOn = savedGraphics;
    SetCurrentScreen(nullptr); // the parent goes with the test
}

} // namespace
} // namespace qv
