/*
 * Links screens into a chain of parents and sub-screens and tracks the current one. InitScreen
 * must fill a screen before its frame function can run; a sub-screen is then run through its owner
 * by RunSubScreen. Pictures and messages go to the listener, and without one they are skipped.
 */
#include "core/screen.h"

#include "core/file_names.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/program_state.h"

#include <cstdio>

namespace qv {

Screen* g_currentScreen = nullptr;

namespace {

ScreenListener* g_screenListener = nullptr;

} // namespace

void SetScreenListener(ScreenListener* listener) {
    g_screenListener = listener;
}

void ShowScreenMessage(Screen* screen, const char* text) {
    if (g_screenListener) g_screenListener->ShowMessage(screen, text);
}

void ShowScreenMessagePair(Screen* screen, const char* text, const char* path) {
    char joined[320];
    std::snprintf(joined, sizeof joined, "%s %s", text, PathForMessage(path).c_str());
    ShowScreenMessage(screen, joined);
}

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
    // When a key press opens this screen, the character that follows it would otherwise land here
    // as input.
    if (g_keys.deliveringKeyDown && !screen->wantsKeyDown) g_keys.swallowNextChar = 1;
    return screen;
}

int32_t SetCurrentScreen(Screen* screen) {
    g_currentScreen = screen;
    if (!screen || !screen->name || !g_screenListener) return 0;
    return g_screenListener->ShowBackgroundPicture(screen->name);
}

Screen* OpenSubScreen(Screen* screen, Screen* sub) {
    if (g_screenListener) g_screenListener->SubScreenOpening();
    if (sub) screen->subScreen = sub;
    return sub;
}

void RunSubScreen(Screen* screen) {
    // The frame function returns the sub-screen to keep, so null unlinks it.
    if (screen->subScreen) screen->subScreen = screen->subScreen->frame(screen->subScreen);
}

int32_t CloseScreen(Screen* screen) {
    // Only makes the parent current and marks this screen dead; nothing is freed.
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
    // An open sub-screen comes first, so a pending leave closes screens from the innermost
    // outwards.
    if (screen->subScreen) return true;
    if (LeavePending()) CloseScreen(screen);
    return g_noDrawThisFrame != 0;
}

} // namespace qv
