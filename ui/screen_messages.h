// The interface's side of messages over screens (ShowScreenMessage,
// core/screen.h): a modal message box, or a system message line when there is
// no screen or the screen already has a sub-screen.
#pragma once

namespace qv {

struct Screen;

void ShowMessageOverScreen(Screen* screen, const char* text);

} // namespace qv
