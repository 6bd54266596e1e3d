// Messages shown over a screen: a modal message box, or a system message line
// when there is no screen or the screen already has a sub-screen.
#pragma once

namespace qv {

struct Screen;

void ShowScreenMessage(Screen* screen, const char* text);
// The two texts joined by one blank.
void ShowScreenMessagePair(Screen* screen, const char* text, const char* text2);

} // namespace qv
