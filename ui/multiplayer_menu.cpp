#include "ui/multiplayer_menu.h"

#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "net/host_console.h"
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

// A host opens its sockets once its intro is over, so that no guest waits on
// a host still busy; one that cannot says why, and a windowless one ends.
void StartHost() {
    if (CurrentSessionRole() != SESSION_ROLE_NONE) return; // a restart opened them again already
    if (StartHosting()) return AnnounceHostStart();
    LogLine("host : could not open the sockets");
    if (g_hostLevel >= HOST_LEVEL_NO_GRAPHICS) QuitWithExitCode(kExitStartupFailure);
}

} // namespace

Screen* OpenMultiplayerMenu(Screen* parent) {
    if (g_startMode == START_JOIN) { // a host by name is found through the master server
        g_startMode = START_NORMAL;
        StartJoinByHostName();
        return nullptr;
    }
    if (g_startMode == START_HOST) StartHost();
    auto* menu = new Screen;
    InitScreen(menu, parent, HostMenuFrame, HostMenuKey, HostMenuMouse, nullptr, false);
    SetCurrentScreen(menu);
    return menu;
}

} // namespace qv
