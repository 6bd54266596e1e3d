/*
 * Notes the full-screen mode before requesting a window, and requests that mode again only if the
 * program is windowed by then; the return clears the flag either way, so repeating it does
 * nothing.
 */
#include "ui/connect_window.h"

#include "core/main_window.h"
#include "core/program_state.h"
#include "core/settings.h"

namespace qv {

void SwitchToWindowForConnect(ConnectWindow& window) {
    if (g_settings.windowedLink == 0 || g_graphicsOn == 0 || MainWindowIsWindowed()) return;
    window.fullScreenMode = g_fullScreenModeIndex;
    g_mainWindow.windowRequest = 1;
    window.switched = true;
}

void ReturnFromConnectWindow(ConnectWindow& window) {
    if (window.switched && MainWindowIsWindowed()) RequestFullScreenMode(window.fullScreenMode);
    window.switched = false;
}

} // namespace qv
