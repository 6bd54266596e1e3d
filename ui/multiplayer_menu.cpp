#include "ui/multiplayer_menu.h"

#include "core/leave_request.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "net/multiplayer_session.h"
#include "net/net_session.h"
#include "ui/control_list.h"
#include "ui/entry_screen.h"
#include "ui/host_list_screen.h"
#include "ui/host_setup_screen.h"
#include "ui/join_screen.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/race_setup_screen.h"
#include "ui/screen_defaults.h"
#include "ui/skin_download_rows.h"
#include "ui/text_entry_dialog.h"

#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kMultiplayerMenuRowsLayout = 5;
constexpr int32_t kMultiplayerMenuLayout = 1;
const char* const* const kMenuNoYes[] = {&msg::SmallNo, &msg::SmallYes};

constexpr size_t kShortestUserName = 3;

struct MultiplayerMenu : SkinDownloadRowsScreen {
    bool hostStart = false;   // opened by a host start: it waits while that host runs
    bool lobbyOpened = false; // a session's lobby ran over the menu
    char userToFind[sizeof g_settings.findUser] = {}; // typed, taken once the entry closed
    bool userTyped = false;
    bool closing = false; // it closes once the connect threads have ended
    char closingTitle[32] = {};
};

void StartNewHostButton(Screen* menu, const ControlWord&, const ControlWord&) {
    OpenSubScreen(menu, CreateHostSetupScreen(menu));
}

void HostListButton(Screen* menu, const ControlWord&, const ControlWord&) {
    OpenSubScreen(menu, CreateHostListScreen(menu));
}

void JoinHostButton(Screen* menu, const ControlWord&, const ControlWord&) {
    CreateJoinScreen(menu, nullptr, JOIN_MODE_HOST);
}

void UserToFindEntered(Screen* screen, const char* text, int32_t) {
    auto* menu = static_cast<MultiplayerMenu*>(screen);
    std::snprintf(menu->userToFind, sizeof menu->userToFind, "%s", text);
    menu->userTyped = true;
}

void FindUserButton(Screen* menu, const ControlWord&, const ControlWord&) {
    const int32_t length = sizeof g_settings.findUser - 1;
    OpenTextEntry(menu, UserToFindEntered, msg::MultiplayerUserToFind, length, length, g_settings.findUser, 0,
                  ENTRY_ANY_TEXT, nullptr);
}

// The name typed for "Find user online" (once its entry closed): a user search, or why not.
void FindUserOnline(MultiplayerMenu* menu) {
    if (!menu->userTyped) return;
    menu->userTyped = false;
    if (std::strlen(menu->userToFind) < kShortestUserName)
        return ShowScreenMessage(menu, msg::MultiplayerValidUserName);
    std::memcpy(g_settings.findUser, menu->userToFind, sizeof g_settings.findUser);
    CreateJoinScreen(menu, nullptr, JOIN_MODE_USER);
}

void CloseMenuButton(Screen* menu, const ControlWord&, const ControlWord&) {
    static_cast<MultiplayerMenu*>(menu)->closing = true;
}

// The menu waits for the connect threads (a host list's checks, a join's
// connect) to end, showing how many still run.
void RunClosing(MultiplayerMenu* menu) {
    const int32_t running = CountConnectThreads();
    if (running == 0) {
        CloseScreen(menu);
        return;
    }
    if (running == 1) std::snprintf(menu->closingTitle, sizeof menu->closingTitle, "%s", msg::MultiplayerClosingOne);
    else std::snprintf(menu->closingTitle, sizeof menu->closingTitle, msg::MultiplayerClosingMany, running);
    BeginOptionPage(menu->closingTitle, kMultiplayerMenuRowsLayout);
}

bool InSession() {
    const SessionRole role = CurrentSessionRole();
    return role == SESSION_ROLE_HOST || role == SESSION_ROLE_GUEST;
}

Screen* MultiplayerMenuFrame(Screen* screen) {
    auto* menu = static_cast<MultiplayerMenu*>(screen);
    if (!menu->alive) {
        delete menu;
        return nullptr;
    }
    if (!menu->hostStart && !InSession()) AddPageBackdrop();
    if (menu->closing) {
        RunClosing(menu);
        return menu;
    }
    RunSubScreen(menu);
    FinishSkinConfirmation(*menu);
    if (menu->subScreen != nullptr) return menu;
    // A leave, or a session that ended asking for a restart or a quit, closes
    // the menu once the connect threads have ended.
    if (LeavePending() || g_hostRestartState != HOST_RESTART_NONE) {
        menu->closing = true;
        RunClosing(menu);
        return menu;
    }
    if (g_noDrawThisFrame != 0) return menu;
    // A running session's lobby (the race setup screen) opens over the menu; a copy without a window has none.
    if (InSession() && !IsHostWithoutScreens()) {
        menu->lobbyOpened = OpenSubScreen(menu, CreateRaceSetupScreen(menu)) != nullptr;
        return menu;
    }
    // Once the started host has ended, the menu is the ordinary one.
    if (menu->lobbyOpened) menu->hostStart = false;
    if (menu->hostStart) return menu;
    if (OpenRequestedJoinScreen(menu) != nullptr) return menu; // a host clicked in the list
    FindUserOnline(menu);
    if (menu->subScreen != nullptr) return menu;
    BeginOptionPage(msg::MenuMultiplayer, kMultiplayerMenuRowsLayout);
    const float h = CurrentRowLayout().height;
    const float y = 1.5f * h - 0.66f;
    AddOptionCycleRow(menu, msg::WindowWhileConnecting, y, &g_settings.windowedLink, 2, kMenuNoYes, nullptr,
                      "con_wind");
    AddSkinDownloadRows(*menu, y + 1.5f * h, h, "skin_help");
    SelectOptionRowLayout(kMultiplayerMenuLayout);
    if (CurrentSessionRole() == SESSION_ROLE_NONE) {
        AddMenuButton(menu, msg::MultiplayerHostList, nullptr, -0.6f, 0, HostListButton);
        AddMenuButton(menu, msg::MultiplayerJoinHost, nullptr, -0.5f, 0, JoinHostButton);
        AddMenuButton(menu, msg::MultiplayerStartHost, nullptr, -0.4f, 0, StartNewHostButton);
        AddMenuButton(menu, msg::MultiplayerFindUser, nullptr, -0.3f, 0, FindUserButton);
    }
    AddBackButton(menu, 0, CloseMenuButton);
    return menu;
}

bool TakesInput(const Screen* screen) {
    const auto* menu = static_cast<const MultiplayerMenu*>(screen);
    return !menu->hostStart && !menu->closing;
}

void MultiplayerMenuKey(Screen* screen, int32_t key) {
    if (TakesInput(screen)) DefaultScreenKeys(screen, key);
}

void MultiplayerMenuMouse(Screen* screen, const MouseState& mouse) {
    if (TakesInput(screen)) DefaultScreenMouse(screen, mouse);
}

} // namespace

Screen* OpenMultiplayerMenu(Screen* parent) {
    // A host named on the command line is found through the master server: a
    // copy without screens joins it at once, one with a window on the join screen.
    const bool joinNamedHost = g_startMode == START_JOIN;
    if (joinNamedHost) {
        g_startMode = START_NORMAL;
        if (g_graphicsOn == 0 || IsHostWithoutScreens()) {
            StartJoinByHostName();
            return nullptr;
        }
    }
    auto* menu = new MultiplayerMenu;
    RememberSkinDownloadSettings(*menu);
    if (g_startMode == START_HOST) {
        menu->hostStart = true;
        StartHostAfterIntro();
    }
    InitScreen(menu, parent, MultiplayerMenuFrame, MultiplayerMenuKey, MultiplayerMenuMouse, nullptr, true);
    SetCurrentScreen(menu);
    if (joinNamedHost) {
            CreateJoinScreen(menu, g_settings.serverName, JOIN_MODE_HOST);
    }
    return menu;
}

} // namespace qv
