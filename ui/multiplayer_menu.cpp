#include "ui/multiplayer_menu.h"

#include "core/program_state.h"
#include "core/screen.h"
#include "net/multiplayer_session.h"
#include "ui/control_list.h"
#include "ui/host_list_screen.h"
#include "ui/host_options_screen.h"
#include "ui/host_setup_screen.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"

namespace qv {

namespace {

constexpr int32_t kMultiplayerMenuLayout = 1;

struct MultiplayerMenu : Screen {
    bool hostStart = false; // opened by a host start: it only waits for the program to leave
};

void StartNewHostButton(Screen* menu, const ControlWord&, const ControlWord&) {
    OpenSubScreen(menu, CreateHostSetupScreen(menu));
}

void HostListButton(Screen* menu, const ControlWord&, const ControlWord&) {
    OpenSubScreen(menu, CreateHostListScreen(menu));
}

void HostOptionsButton(Screen* menu, const ControlWord&, const ControlWord&) {
    OpenSubScreen(menu, CreateHostOptionsScreen(menu));
}

void CloseMenuButton(Screen* menu, const ControlWord&, const ControlWord&) {
    CloseScreen(menu);
}

Screen* MultiplayerMenuFrame(Screen* screen) {
    auto* menu = static_cast<MultiplayerMenu*>(screen);
    if (!menu->alive) {
        delete menu;
        return nullptr;
    }
    if (!menu->hostStart) AddPageBackdrop();
    RunSubScreen(menu);
    if (ScreenIsBlocked(menu) || menu->hostStart) return menu; // a pending leave closes the menu
    BeginOptionPage(msg::MenuMultiplayer, kMultiplayerMenuLayout);
    // A running host changes its options here rather than start another.
    if (CurrentSessionRole() == SESSION_ROLE_NONE) {
        AddMenuButton(menu, msg::MultiplayerHostList, nullptr, -0.6f, 0, HostListButton);
        AddMenuButton(menu, msg::MultiplayerStartHost, nullptr, -0.5f, 0, StartNewHostButton);
    }
    else if (CurrentSessionRole() == SESSION_ROLE_HOST)
        AddMenuButton(menu, msg::HostOptionsButton, nullptr, -0.5f, 0, HostOptionsButton);
    AddBackButton(menu, 0, CloseMenuButton);
    return menu;
}

void MultiplayerMenuKey(Screen* screen, int32_t key) {
    if (!static_cast<MultiplayerMenu*>(screen)->hostStart) DefaultScreenKeys(screen, key);
}

void MultiplayerMenuMouse(Screen* screen, const MouseState& mouse) {
    if (!static_cast<MultiplayerMenu*>(screen)->hostStart) DefaultScreenMouse(screen, mouse);
}

} // namespace

Screen* OpenMultiplayerMenu(Screen* parent) {
    if (g_startMode == START_JOIN) { // a host by name is found through the master server
        g_startMode = START_NORMAL;
        StartJoinByHostName();
        return nullptr;
    }
    auto* menu = new MultiplayerMenu;
    if (g_startMode == START_HOST) {
        menu->hostStart = true;
        StartHostAfterIntro();
    }
    InitScreen(menu, parent, MultiplayerMenuFrame, MultiplayerMenuKey, MultiplayerMenuMouse, nullptr, true);
    SetCurrentScreen(menu);
    return menu;
}

} // namespace qv
