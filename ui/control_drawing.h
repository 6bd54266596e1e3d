// Drawing the controls of the list: their frames into the interface batch and
// their texts into the current text layer, and the text each control shows.
//
// Main thread only.
#pragma once

#include "ui/control_list.h"

#include <cstddef>
#include <cstdint>

namespace qv {

// Text sizes of a control h high: 0.7 h from 0.099 up, else 0.85 h;
// characters half as wide.
float ControlTextHeight(float h);

// The control has an owner, a press is in progress, and both the press and
// the pointer lie in it: it is drawn darker.
bool IsControlHeld(const InterfaceControl& control);

// Every control's box, slider knob, swatch, strip and icon in the order
// added; the batch is flushed after the last.
void DrawControlFrames(bool boxed);
// Every control's text queued into the current text layer.
void DrawControlTexts(bool boxed);

// What the control shows as text, caret codes kept: its label, the entry of
// a cycle, flag or choice button, the formatted number or race time, a
// character cell's character, one bullet per character of a hidden field.
// `bullet` stands for those bullets. Empty for kinds that show no text.
void ControlShownText(const InterfaceControl& control, char* out, size_t size, char bullet);

} // namespace qv
