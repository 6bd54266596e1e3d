#include "core/screen.h"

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
    screen->wantsKeyDown = wantsKeyDown ? 1 : 0;
    return screen;
}

int32_t SetCurrentScreen(Screen* screen) {
    g_currentScreen = screen;
    return 0;
}

Screen* OpenSubScreen(Screen* screen, Screen* sub) {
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
    SetCurrentScreen(screen);
}

bool ScreenIsBlocked(Screen* screen) {
    return screen->subScreen != nullptr;
}

void DefaultScreenKeys(Screen*, int32_t) {}
void DefaultScreenMouse(Screen*, const MouseState&) {}

} // namespace qv
