// QV_CONTROL_LIST=<file>, a test aid: after every drawn frame the file is
// rewritten (a temporary file renamed over it) with what the frame showed,
// so end-to-end tests find the controls where a person sees them.
//
// Line 1: "controls", the frame number, game ms, the window's client width
// and height, the current screen's name ("-" for none), 1 while a game
// session exists else 0. Then per control, in the order added: its kind;
// x0, y0, x1, y1 in window client pixels; 1 when a left click on it acts,
// else 0; the text it shows (caret codes removed, one '*' per character of a
// hidden field). Then per shown message line: "msg", its background's
// rectangle, 0, its text; then, in a game while one shows, "info", an empty
// rectangle, 0 and the display's information text (what a key said). Fields are separated by tabs; tabs and line ends
// in texts become blanks. Without the variable nothing is written.
#pragma once

#include <string>

namespace qv {

// Writes the file when QV_CONTROL_LIST names one.
void WriteControlListFile();
// The file's text for the frame just drawn.
std::string ControlListText(int frameNumber);

} // namespace qv
