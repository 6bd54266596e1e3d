// Messages over screens: a message box over the screen, or a message line in
// the error colour when there is no screen or the screen already has a
// sub-screen (core/screen.h's ShowScreenMessage lands here).
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;

void ShowMessageOverScreen(Screen* screen, const char* text);
// A formatted text of at most 127 characters.
void ShowScreenMessageF(Screen* screen, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text with a name (a file, a player) as the box's second line in code
// page 0, or the message line "text ^Lname".
void ShowScreenMessageWithName(Screen* screen, const char* text, const char* name);

} // namespace qv
