// The interface controls each screen builds in its frame (buttons, tabs,
// sliders, option rows) and their mouse handling.
//
// No screen builds controls yet: the list stays empty, so no slider is ever
// being dragged and a mouse event meets no control.
#pragma once

namespace qv {

struct Screen;
struct MouseState;

// Empties the list at the start of each frame.
void ResetControlList();
// Ends a slider drag; true when one was ended (the key that caused it is then
// not delivered).
bool CancelControlDrag();
void HandleControlMouse(Screen* screen, const MouseState& mouse);

} // namespace qv
