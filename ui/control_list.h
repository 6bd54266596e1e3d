// The interface controls each screen builds in its frame (buttons, tabs,
// sliders, option rows) and their mouse handling.
//
// Screens add the controls they want to show to one list in every drawn
// frame; the list is drawn at the end of the frame and hit-tested by the
// mouse until the next frame empties it. Only the list exists yet: nothing
// draws or hit-tests it, so no slider is ever being dragged and a mouse event
// meets no control.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstdint>

namespace qv {

struct Screen;
struct MouseState;

using ControlCallback = void (*)(Screen* owner, int32_t a, int32_t b);

// The kinds of control in use so far.
enum ControlKind : uint8_t {
    CTL_TEXT_NO_BOX = 13, // left-aligned text, never boxed
};

struct InterfaceControl {
    float x0 = 0; // screen units: x from -1 (left) to 1, y from -1 (top) to 1
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
    // Four words whose meaning depends on the kind: values, pointers to
    // values, texts, formats, counts.
    intptr_t value = 0;
    intptr_t text = 0;
    intptr_t param = 0;
    intptr_t extra = 0;
    uint8_t kind = 0;
    uint8_t flag = 0;
    uint8_t byteMin = 0;
    uint8_t byteMax = 0;
    uint8_t codePage = 0; // of the control's text
    const RgbColour* style = nullptr;
    Screen* owner = nullptr; // receives the callbacks
    ControlCallback callback = nullptr;
};

inline constexpr int32_t kMaxControls = 1024;

struct ControlList {
    int32_t count = 0;
    std::array<InterfaceControl, kMaxControls> controls;
};

extern ControlList g_controlList;

// Adds a control whose text is in the translation's code page; null when the
// list is full.
InterfaceControl* AddControl(Screen* owner, float x0, float y0, float x1, float y1, intptr_t value,
                             intptr_t text, intptr_t param, intptr_t extra, uint8_t kind,
                             const RgbColour* style, ControlCallback callback);
// The same for a text in code page 0 (file names, numbers, untranslated text).
InterfaceControl* AddPlainControl(Screen* owner, float x0, float y0, float x1, float y1, intptr_t value,
                                  intptr_t text, intptr_t param, intptr_t extra, uint8_t kind,
                                  const RgbColour* style, ControlCallback callback);

// Empties the list at the start of each frame.
void ResetControlList();
// Ends a slider drag; true when one was ended (the key that caused it is then
// not delivered).
bool CancelControlDrag();
void HandleControlMouse(Screen* screen, const MouseState& mouse);

} // namespace qv
