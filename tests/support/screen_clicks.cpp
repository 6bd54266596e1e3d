/*
 * Drives a screen through its control list, as a player would. A parent screen runs the screen
 * under test; helpers then find a control by its shown text and send the mouse handler a press and
 * a release at its centre.
 */
#include "tests/support/screen_clicks.h"

#include "core/program_state.h"
#include "core/screen.h"
#include "ui/control_drawing.h"
#include "ui/control_mouse.h"

namespace qv::test {

namespace {

Screen* RunSubScreenOnly(Screen* screen) {
    RunSubScreen(screen);
    return screen;
}

} // namespace

void IgnoreKeys(Screen*, int32_t) {}

void OpenParentScreen(Screen& parent, const char* name) {
    InitScreen(&parent, nullptr, RunSubScreenOnly, IgnoreKeys, nullptr, name, false);
    SetCurrentScreen(&parent);
}

void CloseSubScreens(Screen& parent, const std::function<void()>& frame, int32_t frames) {
    // The frame limit ends the loop even if a screen never detaches from its parent.
    for (int32_t i = 0; i < frames && parent.subScreen != nullptr; ++i) {
        Screen* last = &parent;
        while (last->subScreen != nullptr) last = last->subScreen;
        CloseScreen(last);
        frame();
    }
}

std::string ShownText(const InterfaceControl& control) {
    char shown[128];
    ControlShownText(control, shown, sizeof shown, '*');
    return shown;
}

// Scans from the front, so with duplicate texts the lowest index wins.
const InterfaceControl* FindShown(const std::string& text) {
    for (int32_t i = 0; i < g_controlList.count; ++i)
        if (ShownText(g_controlList.controls[static_cast<size_t>(i)]) == text)
            return &g_controlList.controls[static_cast<size_t>(i)];
    return nullptr;
}

bool ListShows(const std::string& text) {
    return FindShown(text) != nullptr;
}

void ClickAt(float x, float y, int32_t button) {
    const int32_t graphics = g_graphicsOn;
    g_graphicsOn = 1;
    MouseState m;
    m.x = x;
    m.y = y;
    m.click = button;
    HandleControlMouse(g_currentScreen, m);
    // The position is kept and only the button fields change; g_currentScreen is read again, so
    // the release reaches whichever screen the press left current.
    m.click = 0;
    m.release = button;
    HandleControlMouse(g_currentScreen, m);
    g_graphicsOn = graphics;
}

void ClickOn(const InterfaceControl& control, int32_t button) {
    ClickAt((control.x0 + control.x1) / 2, (control.y0 + control.y1) / 2, button);
}

} // namespace qv::test
