/*
 * Draws a page of fixed tips as a sub-screen. The creator formats the title once with the number
 * of tips, opens the page under its parent and makes it current. The frame function then adds the
 * box and the text rows anew on each unblocked frame, and deletes the screen once it is no longer
 * alive.
 */
#include "ui/tips_screen.h"

#include "core/screen.h"
#include "ui/control_list.h"
#include "ui/screen_defaults.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"

#include <array>
#include <cstdio>

namespace qv {

namespace {

constexpr const char* const* kTips[] = {&msg::TipEscMenu, &msg::TipChat, &msg::TipWheel, &msg::TipClutch,
                                        &msg::TipBrakes};
constexpr int32_t kTipCount = static_cast<int32_t>(std::size(kTips));
constexpr float kLineHeight = 0.06f;
constexpr float kLineSpacing = 0.1f;
RgbColour g_tipColour{200, 200, 200, 0};

struct TipsScreen : Screen {
    std::array<char, 32> title{};
};

Screen* TipsFrame(Screen* screen) {
    auto* tips = static_cast<TipsScreen*>(screen);
    if (!tips->alive) {
        delete tips;
        return nullptr;
    }
    RunSubScreen(tips);
    if (ScreenIsBlocked(tips)) return tips;
    BeginOptionPage(tips->title.data(), 0);
    AddControl(nullptr, -0.87f, -0.75f, 0.87f, -0.25f, {}, "", {}, {}, CTL_BUTTON, &g_interfaceColours.bigText,
               nullptr);
    // Rows start 0.1 apart: the fifth runs from -0.33 to -0.27, just inside the box's bottom at
    // -0.25. A sixth would start at -0.23, below the box.
    float y = -0.73f;
    for (const char* const* tip : kTips) {
        AddControl(nullptr, -0.85f, y, 0.85f, y + kLineHeight, {}, tip, {}, {}, CTL_TEXT, &g_tipColour, nullptr);
        y += kLineSpacing;
    }
    return tips;
}

void TipsKey(Screen*, int32_t) {}

} // namespace

Screen* CreateTipsScreen(Screen* parent) {
    auto* tips = new TipsScreen;
    std::snprintf(tips->title.data(), tips->title.size(), msg::TipsTitle, kTipCount);
    InitScreen(tips, parent, TipsFrame, TipsKey, DefaultScreenMouse, "tips", false);
    OpenSubScreen(parent, tips);
    SetCurrentScreen(tips);
    return tips;
}

} // namespace qv
