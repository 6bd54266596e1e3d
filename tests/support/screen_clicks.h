// A screen's controls as a test reads and clicks them: a parent screen that
// runs the screen under test as its sub-screen, the shown texts of the
// current control list, and a left click delivered as the window does (press,
// then release at the same place) to the current screen.
#pragma once

#include "ui/control_list.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {
struct Screen;
}

namespace qv::test {

// Makes `parent` a current screen whose frame only runs its sub-screen and
// which takes no keys.
void OpenParentScreen(Screen& parent, const char* name);
// A screen's key handler that takes no key.
void IgnoreKeys(Screen*, int32_t key);
// Closes the screens open under `parent`, innermost first, running `frame`
// after each close (a screen frees itself in its frame); at most `frames`.
void CloseSubScreens(Screen& parent, const std::function<void()>& frame, int32_t frames = 4);

// What the control shows (caret codes removed, hidden fields as '*').
std::string ShownText(const InterfaceControl& control);
// The first control of the current list that shows exactly the text, or null.
const InterfaceControl* FindShown(const std::string& text);
// Some control of the current list shows exactly the text.
bool ListShows(const std::string& text);
// A left click (button 2: right) at (x, y) in screen units on the current
// screen; the mouse takes clicks only with graphics on, which it is for the click.
void ClickAt(float x, float y, int32_t button = 1);
void ClickOn(const InterfaceControl& control, int32_t button = 1);

} // namespace qv::test
