// The mouse on the controls of the list: clicks (acted on at the release of
// the button inside the control that was pressed, one a frame), the wheel
// over wheel areas, slider and scroll-thumb drags, copying and pasting slider
// values and colours (Ctrl or Shift with the right button), and slider values
// typed in after a right click.
//
// Main thread only.
#pragma once

#include "ui/control_list.h"

#include <cstdint>

namespace qv {

struct MouseState;

enum ControlDragMode : int32_t {
    DRAG_NONE = 0,
    DRAG_FLOAT = 1, // kinds 28..30
    DRAG_BYTE = 2,  // kinds 31 and 32
    DRAG_WORD = 3,  // kind 33
    DRAG_THUMB = 4, // kind 34
};

// Mouse down codes: the button plus these when held.
inline constexpr int32_t kClickCtrl = 4;
inline constexpr int32_t kClickShift = 8;

// Handles one mouse event for `screen`: the drag mode while dragging, 1 when
// a control took the event, 0 when none did (or the program is leaving or
// runs without graphics).
int32_t HandleControlMouse(Screen* screen, const MouseState& mouse);
// Ends a slider drag, putting the value from before it back: true when one
// was ended (the key that caused it is then not delivered). A scroll-thumb
// drag is not cancelled.
bool CancelControlDrag();
ControlDragMode CurrentDragMode();

// With the current slider step s (0: none), v rounded to a multiple of s,
// then limited to [min, max].
float SnapSliderValue(float minimum, float value, float maximum);
// The step of a slider whose format shows n decimals ("%.2f": 0.01); for
// kind 29 times 1000, for kind 30 in radians; 0 without decimals.
float SliderStepFromFormat(const char* format, uint8_t kind);

// The text entry's callbacks of a typed slider value (kind in the value word).
void ApplyTypedFloat(Screen* owner, const char* text, int32_t kind);
void ApplyTypedByte(Screen* owner, const char* text, int32_t kind);
void ApplyTypedWord(Screen* owner, const char* text, int32_t kind);

} // namespace qv
