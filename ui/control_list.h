// The interface controls every screen is built of: buttons, tabs, texts,
// fields, sliders, steppers, scroll bars, swatches, icons.
//
// The interface is immediate: in each drawn frame the current screen's frame
// function adds the controls it wants to one list, the list is drawn at the
// end of the frame (ui/interface_drawing.h) and hit-tested by the mouse
// (ui/control_mouse.h) until the next frame empties it. Nothing of a control
// outlives its frame but what it points at: sliders, steppers and choice
// buttons change the caller's variables through typed pointers, and clicks
// reach the owning screen through its callback.
//
// Main thread only.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstdint>
#include <variant>

namespace qv {

struct Screen;
struct ControlWord;

// callback(owner, a, b): the two words depend on the control's kind.
using ControlCallback = void (*)(Screen* owner, const ControlWord& a, const ControlWord& b);

// One of a control's four words (value, text, param, extra) or a callback
// word: a value of the type its kind reads, never an integer standing in
// for something else. Texts are `const char*`; a pointer to a text variable
// (a message) is `const char* const*`; a table of them `const char* const* const*`;
// a text buffer a field writes is `char*`.
using ControlWordBase = std::variant<std::monostate, int32_t, uint32_t, float, const char*, char*,
                                     const char* const*, const char* const* const*, int32_t*, uint8_t*,
                                     uint16_t*, float*, ControlCallback>;
struct ControlWord : ControlWordBase {
    using ControlWordBase::ControlWordBase;
    ControlWord() = default;

    // The word as T; T's empty value (0, null) when it holds another type.
    template <typename T> T As() const {
        const T* held = std::get_if<T>(static_cast<const ControlWordBase*>(this));
        return held ? *held : T{};
    }
    // A text held directly or through a text variable; null when none.
    const char* Text() const;
    bool Empty() const { return index() == 0; }
};

enum ControlKind : uint8_t {
    CTL_BUTTON = 0,            // text = label
    CTL_BUTTON_BIG_TEXT = 1,   // text = label, 1.5 times the usual height
    CTL_MARK_BUTTON = 2,       // opaque box in its style; text non-null: marked with a bullet
    CTL_SOLID_BUTTON = 3,      // opaque box, black label
    CTL_PARAM_BUTTON = 4,      // text = label
    CTL_BUTTON_SHORT_TEXT = 5, // text = label, centred in the box less 0.15 at the right
    CTL_TAB = 6,               // text = label, right-aligned
    CTL_TITLE = 7,             // text = the title; the banner at the top left
    CTL_TEXT_FIELD = 8,        // value = buffer (char*), text = buffer, param = maximum length, extra = entry title
    CTL_HIDDEN_FIELD = 9,      // as 8, shown as bullets, typed single-byte
    CTL_SINGLE_BYTE_FIELD = 10,
    CTL_EDIT_LINE = 11,        // text, param = caret position
    CTL_STRIP_TEXT = 12,       // text, param = caret position (0 or more) or strip colour (-6..-3)
    CTL_TEXT_NO_BOX = 13,
    CTL_TEXT = 14,
    CTL_TEXT_RIGHT = 15,
    CTL_LINK_LEFT = 16,        // text, extra = box mode (0 none, 1 Button Col, other Big Col)
    CTL_LINK_CENTRE = 17,
    CTL_LINK_RIGHT = 18,
    CTL_FLOAT_TEXT_RIGHT = 19, // value = float, text = format, extra = 2: param is a second float
    CTL_FLOAT_TEXT_LEFT = 20,
    CTL_THOUSANDTHS_TEXT = 21, // value = float, shown times 0.001
    CTL_DEGREES_TEXT = 22,     // value = float radians, shown in degrees
    CTL_HIDDEN_EDIT_LINE = 23, // text, param = caret position; shown as bullets
    CTL_CYCLE_BUTTON = 24,     // value = int*, text = table of text variables, param = count, extra = change callback
    CTL_FLAG_BUTTON = 25,      // value = flags int*, text = table of two text variables, param = mask, extra = change
    CTL_CHOICE_BUTTON = 26,    // text = text variable, param = choice index, extra = change callback
    CTL_HELP_BUTTON = 27,      // value = label, param = topic word
    CTL_FLOAT_SLIDER = 28,     // value = float*, text = minimum, param = maximum (floats), extra = format
    CTL_MILLI_SLIDER = 29,     // as 28; the variable holds thousandths
    CTL_ANGLE_SLIDER = 30,     // as 28; the variable holds radians, shown in degrees
    CTL_BYTE_SLIDER = 31,      // value = uint8_t*, text = minimum, param = maximum (ints)
    CTL_BYTE_RANGE_SLIDER = 32, // value = uint8_t*, text/param = float range shown, extra = format; byteMin, byteMax
    CTL_WORD_SLIDER = 33,      // value = uint16_t*, text/param = float range, extra = format; flag = normalised
    CTL_SCROLL_THUMB = 34,     // value = int* first shown row, text = first row, param = end row, extra = total rows
    CTL_BYTE_PLUS = 35,        // value = uint8_t*, extra = int limit
    CTL_BYTE_MINUS = 36,
    CTL_WORD_PLUS = 37,        // value = uint16_t*, param = ratio mode, extra = int limit
    CTL_WORD_MINUS = 38,
    CTL_FLOAT_PLUS = 39,       // value = float*, param = float step, extra = float limit
    CTL_FLOAT_MINUS = 40,
    CTL_SCROLL_UP = 41,        // as 34
    CTL_SCROLL_DOWN = 42,
    CTL_WHEEL_AREA = 43,       // as 34: the wheel scrolls; clicks pass through
    CTL_INT_BUTTON = 44,       // value = int, text = format
    CTL_FLOAT_BUTTON = 45,     // value = float, text = format
    CTL_FILLED_RECT = 46,      // value = ARGB (uint32_t)
    CTL_COLOUR_SWATCH = 47,    // style = the colour edited; text non-null: marked
    CTL_INT_TEXT = 48,         // value = int, text = format
    CTL_TIME_TEXT = 49,        // value = time in hundredths (int), text = prefix
    CTL_TIME_BUTTON = 50,
    CTL_VERTICAL_GLYPHS = 51,  // text = three characters
    CTL_CAR_SET_ROW = 52,      // text = 32-bit set (uint32_t), param = strip colour (-6..-3)
    CTL_HOT_AREA = 53,
    CTL_CHAR_CELL = 54,        // a cell of the character picker (ui/character_picker.h)
    CTL_ICON = 55,             // param = icon number
    kControlKindCount = 56,
};

struct InterfaceControl {
    float x0 = 0; // screen units: x from -1 (left) to 1, y from -1 (top) to 1
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
    ControlWord value;
    ControlWord text;
    ControlWord param;
    ControlWord extra;
    uint8_t kind = 0;
    uint8_t flag = 0;    // kind 33: the 16-bit value is normalised (0..65534 spans the range)
    uint8_t byteMin = 0; // kind 32
    uint8_t byteMax = 0;
    uint8_t codePage = 0; // of the control's text
    RgbColour* style = nullptr; // its colour (kind 47: the colour edited); null draws white
    Screen* owner = nullptr;    // receives the callbacks; without one most kinds take no clicks
    ControlCallback callback = nullptr;

    bool Contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

inline constexpr int32_t kMaxControls = 1024;

// The bottom-button mark of a frame: whether the bottom corners are taken.
enum BottomButtonMark : int32_t {
    BOTTOM_FREE = 0,
    BOTTOM_SCREEN_BUTTON = 1, // a bottom-left or bottom-right screen button was added
    BOTTOM_COVERED = 2,       // another screen covers the bottom edge
};

struct ControlList {
    int32_t count = 0;
    std::array<InterfaceControl, kMaxControls> controls;
};
extern ControlList g_controlList;

// The press in progress and what the frame has delivered.
struct ControlPressState {
    int32_t button = 0; // down code of the press in progress, 0 none
    float x = 0;        // where it was pressed, screen units
    float y = 0;
    int32_t clickTaken = 0; // 1 once a click was delivered in this frame
    int32_t bottomButtonMark = BOTTOM_FREE;
    float pointerX = -2; // the pointer now, screen units (off the screen until it moves)
    float pointerY = -2;
};
extern ControlPressState g_controlPress;

// Empties the list at the start of every drawn frame; clears the click-taken
// flag and the bottom-button mark.
void ResetControlList();
// The pointer moved (the window's events, in screen units).
void SetInterfacePointer(float x, float y);

// Appends a control whose text is in the translation's code page; null when
// the list holds 1024 already (the control is dropped).
InterfaceControl* AddControl(Screen* owner, float x0, float y0, float x1, float y1, ControlWord value,
                             ControlWord text, ControlWord param, ControlWord extra, uint8_t kind,
                             RgbColour* style, ControlCallback callback);
// The same with the text in code page 0 (file names, numbers, untranslated text).
InterfaceControl* AddPlainControl(Screen* owner, float x0, float y0, float x1, float y1, ControlWord value,
                                  ControlWord text, ControlWord param, ControlWord extra, uint8_t kind,
                                  RgbColour* style, ControlCallback callback);
// The same with the text in the font's symbol page (arrows and other symbols).
InterfaceControl* AddSymbolControl(Screen* owner, float x0, float y0, float x1, float y1, ControlWord value,
                                   ControlWord text, ControlWord param, ControlWord extra, uint8_t kind,
                                   RgbColour* style, ControlCallback callback);
// A CTL_WORD_SLIDER over the float range; `normalised`: 0..65534 spans it.
InterfaceControl* AddWordSlider(Screen* owner, float x0, float y0, float x1, float y1, uint16_t* value,
                                float minimum, float maximum, const char* format, bool normalised,
                                RgbColour* style, ControlCallback callback);
// A CTL_BYTE_RANGE_SLIDER: byteMin..byteMax shown as minimum..maximum.
InterfaceControl* AddByteSlider(Screen* owner, float x0, float y0, float x1, float y1, uint8_t* value,
                                float minimum, float maximum, const char* format, uint8_t byteMin,
                                uint8_t byteMax, RgbColour* style, ControlCallback callback);

// The integer range of a byte or word slider (kinds 31..33): kind 31 its int
// minimum and maximum, kind 32 byteMin..byteMax, kind 33 the float range
// rounded, or 0..65534 when normalised.
struct SliderRange {
    int32_t low = 0;
    int32_t high = 0;
};
SliderRange IntSliderRange(const InterfaceControl& control);

// The callbacks of choice buttons (kinds 24..26), called with (param, value):
// *value = (*value + 1) modulo param; *value ^= param; *value = param; *value = -1.
void CycleValueCallback(Screen* owner, const ControlWord& count, const ControlWord& value);
void ToggleMaskCallback(Screen* owner, const ControlWord& mask, const ControlWord& value);
void SetChoiceCallback(Screen* owner, const ControlWord& choice, const ControlWord& value);
void ClearChoiceCallback(Screen* owner, const ControlWord& choice, const ControlWord& value);

} // namespace qv
