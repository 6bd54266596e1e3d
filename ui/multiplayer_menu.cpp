#include "ui/multiplayer_menu.h"

#include "core/program_state.h"
#include "core/screen.h"
#include "net/multiplayer_session.h"

namespace qv {

namespace {

Screen* HostMenuFrame(Screen* screen) {
    if (!screen->alive) {
        delete screen;
        return nullptr;
    }
    RunSubScreen(screen);
    ScreenIsBlocked(screen); // closes the menu once a leave is pending
    return screen;
}

void HostMenuKey(Screen*, int32_t) {}

void HostMenuMouse(Screen*, const MouseState&) {}

} // namespace

Screen* OpenMultiplayerMenu(Screen* parent) {
    if (g_startMode == START_JOIN) { // a host by name is found through the master server
        g_startMode = START_NORMAL;
        StartJoinByHostName();
        return nullptr;
    }
    if (g_startMode == START_HOST) StartHostAfterIntro();
    auto* menu = new Screen;
    InitScreen(menu, parent, HostMenuFrame, HostMenuKey, HostMenuMouse, nullptr, false);
    SetCurrentScreen(menu);
    return menu;
}

} // namespace qv
