/*
 * Holds the pending full-screen request and applies the cursor clip, which is remembered
 * separately for windowed and full-screen use.
 */
#include "core/main_window.h"

#include "core/program_state.h"
#include "core/settings.h"
#include "platform/window.h"

namespace qv {

MainWindowState g_mainWindow;

namespace {

constexpr int32_t kClipWindowed = 0x100;
constexpr int32_t kClipFullScreen = 0x200;

int32_t CurrentClipBit() {
    return MainWindowIsWindowed() ? kClipWindowed : kClipFullScreen;
}

} // namespace

bool MainWindowIsWindowed() {
    return g_settings.startWindowed != 0;
}

void RequestFullScreenMode(int32_t index) {
    // In full screen the current mode's index is ignored; from a window the same index is still a
    // request.
    if (index != -1 && (MainWindowIsWindowed() || index != g_fullScreenModeIndex))
        g_mainWindow.fullScreenRequest = index;
}

bool ToggleCursorClip() {
    // Flips the current mode's bit alone, so the other mode keeps its choice.
    g_settings.screenFlags ^= CurrentClipBit();
    ApplyCursorClip();
    return (g_settings.screenFlags & CurrentClipBit()) != 0;
}

// Without a window there is nothing to clip the cursor to.
void ApplyCursorClip() {
    platform::SetCursorGrab((g_settings.screenFlags & CurrentClipBit()) != 0);
}

void ReleaseCursorClip() {
    platform::SetCursorGrab(false);
}

} // namespace qv
