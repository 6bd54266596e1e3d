#include "core/screen.h"

#include "core/keys.h"
#include "core/leave_request.h"
#include "core/program_state.h"
#include "core/message_lines.h"
#include "gfx/background_picture.h"
#include "race/game_session.h"
#include "ui/chat_entry.h"
#include "ui/control_list.h"
#include "ui/interface_state.h"
#include "ui/replay_bar.h"

namespace qv {

Screen* g_currentScreen = nullptr;

Screen* InitScreen(Screen* screen, Screen* parent, ScreenFrameFn frameFn, ScreenKeyFn keyFn,
                   ScreenMouseFn mouseFn, const char* name, bool wantsKeyDown) {
    screen->parent = parent;
    screen->subScreen = nullptr;
    screen->alive = 1;
    screen->frame = frameFn;
    screen->key = keyFn;
    screen->mouse = mouseFn;
    screen->name = name;
    screen->wantsKeyDown = wantsKeyDown && g_graphicsOn != 0 ? 1 : 0;
    if (g_keys.deliveringKeyDown && !screen->wantsKeyDown) g_keys.swallowNextChar = 1;
    return screen;
}

int32_t SetCurrentScreen(Screen* screen) {
    g_currentScreen = screen;
    return screen && screen->name ? SetBackgroundPicture(screen->name) : 0;
}

Screen* OpenSubScreen(Screen* screen, Screen* sub) {
    EndReplayBarDrag();
    if (sub) screen->subScreen = sub;
    return sub;
}

void RunSubScreen(Screen* screen) {
    if (screen->subScreen) screen->subScreen = screen->subScreen->frame(screen->subScreen);
}

int32_t CloseScreen(Screen* screen) {
    const int32_t result = SetCurrentScreen(screen->parent);
    screen->alive = 0;
    return result;
}

void ReturnToScreen(Screen* screen) {
    screen->subScreen = nullptr;
    if (g_graphicsOn != 0) g_keys.modalDialogOpen = 0;
    SetCurrentScreen(screen);
}

bool ScreenIsBlocked(Screen* screen) {
    if (screen->subScreen) return true;
    if (LeavePending()) CloseScreen(screen);
    return g_noDrawThisFrame != 0;
}

void DefaultScreenKeys(Screen* screen, int32_t key) {
    switch (key) {
    case kVkEnter:
    case kVkEscape:
    case 'Q':
    case 'X':
        CloseScreen(screen);
        return;
    case 'H':
        g_messageArea.showHistory ^= 1;
        return;
    case 'T':
        OpenChatEntry(screen, nullptr);
        return;
    case kVkDivide:
    case kVkSlash:
        OpenChatEntry(screen, "/");
        return;
    case 'N':
        if (g_keys.shiftDown) {
            ToggleSound();
            return;
        }
        break;
    default:
        break;
    }
    HandleGameKey(key);
}

void DefaultScreenMouse(Screen* screen, const MouseState& mouse) {
    HandleControlMouse(screen, mouse);
}

} // namespace qv
