#include "ui/controls_options_page.h"

#include "core/screen.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"

namespace qv {

namespace {

struct ControlsOptionsPage : Screen {
    int32_t firstRun = 0;
};

Screen* ControlsOptionsFrame(Screen* screen) {
    auto* page = static_cast<ControlsOptionsPage*>(screen);
    if (!page->alive) {
        delete page;
        return nullptr;
    }
    RunSubScreen(page);
    if (ScreenIsBlocked(page)) return page;
    BeginOptionPage(msg::OptionsTitleControls, 0);
    return page;
}

void ControlsOptionsKeys(Screen* screen, int32_t key) {
    if (static_cast<ControlsOptionsPage*>(screen)->firstRun) return;
    DefaultScreenKeys(screen, key);
}

} // namespace

Screen* CreateControlsOptionsPage(Screen* parent, int32_t firstRun) {
    auto* page = new ControlsOptionsPage;
    page->firstRun = firstRun;
    InitScreen(page, parent, ControlsOptionsFrame, ControlsOptionsKeys, DefaultScreenMouse, nullptr, false);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv
