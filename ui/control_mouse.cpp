/*
 * Turns mouse events into changes of the variables behind the controls and into calls to their
 * screens. HandleControlMouse is the entry: a running drag takes the event first, then the wheel,
 * then a search of the list. Buttons need a press and a release, tracked in g_controlPress, while
 * sliders and thumbs act on the press and copy what they need into g_drag, because the list is
 * rebuilt while a drag runs. A right click on a slider with a format opens a text entry, whose
 * text comes back through the ApplyTyped functions and relies on the same g_drag.
 */
#include "ui/control_mouse.h"

#include "core/leave_request.h"
#include "core/math_constants.h"
#include "core/message_table.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/string_helpers.h"
#include "sound/interface_sounds.h"
#include "sound/sound_device.h"
#include "ui/interface_geometry.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/text_entry_dialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kDownLeft = 1;
constexpr int32_t kDownRight = 2;
// Modifiers add to the button's code, so equality with kDownRight means a plain right click, while
// code & kDownRight also accepts 6 and 10.
constexpr int32_t kCopyCode = kDownRight + kClickCtrl;   // 6
constexpr int32_t kPasteCode = kDownRight + kClickShift; // 10
constexpr int32_t kTypedEntryLength = 16;

// The slider being dragged, or whose value is being typed in; and the
// clipboards, which live for the whole run.
struct ControlDragState {
    ControlDragMode mode = DRAG_NONE;
    Screen* owner = nullptr;
    ControlCallback callback = nullptr;
    int32_t startX = 0; // pixels
    int32_t lastX = 0;
    int32_t startY = 0;
    uint8_t kind = 0;
    // One control word fills these four pointers, so at most one is non-null. They point at the
    // caller's variable, which must outlive the drag or the typed entry.
    float* floatValue = nullptr;
    uint8_t* byteValue = nullptr;
    uint16_t* wordValue = nullptr;
    int32_t* intValue = nullptr;
    float floatStart = 0;
    int32_t intStart = 0;
    float floatMin = 0; // DRAG_FLOAT; also the float range a typed value is tested against
    float floatMax = 0;
    int32_t intMin = 0;
    int32_t intMax = 0;
    float step = 0;      // the current slider step, 0 none
    // Kept apart from step, which the next mouse event on a float slider overwrites.
    float typedStep = 0; // the step of the slider whose value is being typed in
    float factor = 1; // always 1
    int32_t extent = 1; // the control's extent in pixels
    bool normalised = false;
    uint8_t byteMin = 0;
    uint8_t byteMax = 0;
    // Thumb drags: the rows shown and the total.
    int32_t shownRows = 0;
    int32_t totalRows = 0;
};

ControlDragState g_drag;
float g_floatClipboard = 0;
int32_t g_intClipboard = 0;
RgbColour g_colourClipboard;

bool Under(const InterfaceControl& c, const MouseState& mouse) {
    return c.Contains(mouse.x, mouse.y);
}

int32_t ExtentPixels(float units, float viewPixels) {
    // At least 1, because drags divide by the result.
    return std::max(1, static_cast<int32_t>(std::lround(units * viewPixels)));
}

void Notify(Screen* owner, ControlCallback callback, int32_t a) {
    if (callback) callback(owner, a, 0);
}

void RememberSlider(const InterfaceControl& c) {
    g_drag.owner = c.owner;
    g_drag.callback = c.callback;
    g_drag.kind = c.kind;
    g_drag.floatValue = c.value.As<float*>();
    g_drag.byteValue = c.value.As<uint8_t*>();
    g_drag.wordValue = c.value.As<uint16_t*>();
    g_drag.intValue = c.value.As<int32_t*>();
    g_drag.normalised = c.flag != 0;
    g_drag.byteMin = c.byteMin;
    g_drag.byteMax = c.byteMax;
}

void StartDrag(const InterfaceControl& c, ControlDragMode mode, const MouseState& mouse) {
    RememberSlider(c);
    g_drag.mode = mode;
    g_drag.factor = 1;
    // Setting lastX to the press position makes ContinueDrag wait for sideways movement, so a
    // press alone doesn't round a slider's value to a step.
    g_drag.startX = g_drag.lastX = mouse.pixelX;
    g_drag.startY = mouse.pixelY;
    // Screen units run from -1 to 1, two across the view, hence the half: a control 0.5 wide in a
    // 1000 pixel view is 250 pixels.
    g_drag.extent = ExtentPixels(0.5f * (c.x1 - c.x0), GetInterfaceGeometry().viewWidth);
    if (g_drag.floatValue) g_drag.floatStart = *g_drag.floatValue;
    if (g_drag.byteValue) g_drag.intStart = *g_drag.byteValue;
    if (g_drag.wordValue) g_drag.intStart = *g_drag.wordValue;
    if (g_drag.intValue) g_drag.intStart = *g_drag.intValue;
}

int32_t IntValue(const InterfaceControl& c) {
    if (const uint8_t* b = c.value.As<uint8_t*>()) return *b;
    if (const uint16_t* w = c.value.As<uint16_t*>()) return *w;
    return 0;
}

void SetIntValue(const InterfaceControl& c, int32_t v) {
    if (uint8_t* b = c.value.As<uint8_t*>()) *b = static_cast<uint8_t>(std::clamp(v, 0, 255));
    if (uint16_t* w = c.value.As<uint16_t*>()) *w = static_cast<uint16_t>(std::clamp(v, 0, 65535));
}

// Right click on a slider with a format: its value typed in.
void OpenTypedEntry(const InterfaceControl& c) {
    const char* format = c.extra.Text();
    if (!format || !c.owner) return;
    // Copied now, because the list may have been rebuilt by the time the typed text arrives.
    RememberSlider(c);
    g_drag.typedStep = SliderStepFromFormat(format, c.kind);
    g_drag.floatMin = c.text.As<float>();
    g_drag.floatMax = c.param.As<float>();
    double shown = 0;
    TextEntryCallback callback = ApplyTypedFloat;
    switch (c.kind) {
    case CTL_BYTE_RANGE_SLIDER: {
        const float span = c.byteMax != c.byteMin ? static_cast<float>(c.byteMax - c.byteMin) : 1.0f;
        // Maps the byte linearly onto the shown range: with bytes 0..200, a range of 0..1 and a
        // byte of 50 the title shows 0.25. Equal byte limits use a span of 1 to avoid dividing by
        // zero.
        shown = g_drag.floatMin + (g_drag.floatMax - g_drag.floatMin) * static_cast<float>(IntValue(c) - c.byteMin) / span;
        callback = ApplyTypedByte;
        break;
    }
    case CTL_WORD_SLIDER:
        shown = c.flag ? g_drag.floatMin + (g_drag.floatMax - g_drag.floatMin) * static_cast<float>(IntValue(c)) *
                                               (1.0f / 65534.0f)
                       : static_cast<float>(IntValue(c));
        callback = ApplyTypedWord;
        break;
    default: {
        const float* value = c.value.As<float*>();
        shown = value ? *value : 0.0f;
        if (c.kind == CTL_MILLI_SLIDER) shown *= 0.001;
        if (c.kind == CTL_ANGLE_SLIDER) shown *= 180.0 / kPi;
        break;
    }
    }
    char number[64];
    std::snprintf(number, sizeof number, format, shown);
    char title[160];
    std::snprintf(title, sizeof title, msg::EnterNewValueFor, number);
    OpenTextEntry(c.owner, callback, title, kTypedEntryLength, c.kind, nullptr, 0, ENTRY_ANY_TEXT, nullptr);
}

void ApplyStepper(const InterfaceControl& c, int32_t code) {
    // A right click, with or without a modifier, steps by ten.
    const int32_t n = (code & kDownRight) != 0 ? 10 : 1;
    switch (c.kind) {
    case CTL_BYTE_PLUS:
    case CTL_BYTE_MINUS:
    case CTL_WORD_PLUS:
    case CTL_WORD_MINUS: {
        const bool plus = c.kind == CTL_BYTE_PLUS || c.kind == CTL_WORD_PLUS;
        const int32_t limit = c.extra.As<int32_t>();
        int32_t v = IntValue(c);
        // Ratio mode ignores the limit in extra. Example: 4681 / 65534 * 7 + 0.5 is 1.0, so r
        // starts from 1000; one step up makes it 1001, f is 1.001, and 0.501 * 65534 / 7 is stored
        // as 4690. Counting in whole thousandths keeps repeated steps from drifting.
        if ((c.kind == CTL_WORD_PLUS || c.kind == CTL_WORD_MINUS) && c.param.As<int32_t>() != 0) {
            // A ratio 0.5..7.5 stored as 0..65534, stepped by 0.001.
            const auto r = static_cast<int32_t>(std::lround((v * (1.0f / 65534.0f) * 7 + 0.5f) * 999.99994f)) +
                           (plus ? n : -n);
            const float f = std::clamp(static_cast<float>(r) * 0.001f, 0.5f, 7.5f);
            v = static_cast<int32_t>(std::lround((f - 0.5f) * 65534.0f / 7.0f));
        } else {
            // extra is the upper limit for plus and the lower one for minus: 250 plus ten with a
            // limit of 255 stops at 255.
            v = plus ? std::min(v + n, limit) : std::max(v - n, limit);
        }
        SetIntValue(c, v);
        break;
    }
    case CTL_FLOAT_PLUS:
    case CTL_FLOAT_MINUS: {
        float* value = c.value.As<float*>();
        const float step = c.param.As<float>();
        if (!value || step == 0) break;
        const float limit = c.extra.As<float>();
        // Counts whole steps first, so a value off the grid lands on it: 0.26 with a step of 0.1
        // counts as 3, and one step up gives 0.4.
        const auto k = static_cast<float>(std::lround(*value / step));
        if (c.kind == CTL_FLOAT_PLUS)
            *value = std::min((k + static_cast<float>(n)) * step, limit);
        else
            *value = std::max((k - static_cast<float>(n)) * step, limit);
        break;
    }
    default:
        return;
    }
    Notify(c.owner, c.callback, 0);
}

void ScrollBy(const InterfaceControl& c, int32_t rows) {
    int32_t* first = c.value.As<int32_t*>();
    if (!first) return;
    // Scrolling down stops at the total less the rows shown (param - text): 100 rows with 30..50
    // in view stop at 80.
    if (rows < 0)
        *first = std::max(*first + rows, 0);
    else
        *first = std::min(*first + rows, c.extra.As<int32_t>() - c.param.As<int32_t>() + c.text.As<int32_t>());
}

// A completed click on `c` with the button code of its press.
void ActOnClick(const InterfaceControl& c, int32_t code) {
    switch (c.kind) {
    case CTL_TEXT_FIELD:
    case CTL_HIDDEN_FIELD:
    case CTL_SINGLE_BYTE_FIELD: {
        const int32_t type = c.kind == CTL_TEXT_FIELD ? ENTRY_ANY_TEXT
                             : c.kind == CTL_HIDDEN_FIELD ? ENTRY_PASSWORD
                                                          : ENTRY_SINGLE_BYTE;
        OpenFieldEntry(c.owner, c.param.As<int32_t>(), c.value.As<char*>(), c.extra.Text(), type);
        return;
    }
    case CTL_CYCLE_BUTTON:
    case CTL_FLAG_BUTTON:
    case CTL_CHOICE_BUTTON:
        if (!c.callback) return;
        // Runs before the change callback in extra, which therefore sees the new value.
        c.callback(c.owner, c.param, c.value);
        if (const ControlCallback change = c.extra.As<ControlCallback>()) change(c.owner, 0, 0);
        return;
    case CTL_BYTE_PLUS:
    case CTL_BYTE_MINUS:
    case CTL_WORD_PLUS:
    case CTL_WORD_MINUS:
    case CTL_FLOAT_PLUS:
    case CTL_FLOAT_MINUS:
        ApplyStepper(c, code);
        return;
    case CTL_SCROLL_UP:
        ScrollBy(c, -1);
        return;
    case CTL_SCROLL_DOWN:
        ScrollBy(c, 1);
        return;
    default:
        break;
    }
    if (!c.callback) return;
    switch (c.kind) {
    case CTL_BUTTON:
    case CTL_BUTTON_BIG_TEXT:
    case CTL_MARK_BUTTON:
    case CTL_LINK_LEFT:
    case CTL_LINK_CENTRE:
    case CTL_LINK_RIGHT:
    case CTL_VERTICAL_GLYPHS:
    case CTL_CHAR_CELL:
        // These kinds receive the button code, so the screen can tell left from right clicks and
        // see modifiers.
        c.callback(c.owner, code, c.value);
        return;
    case CTL_INT_BUTTON:
    case CTL_FLOAT_BUTTON:
        c.callback(c.owner, code, c.param);
        return;
    default:
        c.callback(c.owner, c.param, c.value);
        return;
    }
}

// A press or release on a float slider.
void FloatSliderEvent(const InterfaceControl& c, const MouseState& mouse) {
    // SnapSliderValue reads this step from g_drag, so it has to be set before a drag moves the
    // value or a paste is snapped.
    g_drag.step = SliderStepFromFormat(c.extra.Text(), c.kind);
    float* value = c.value.As<float*>();
    const float low = c.text.As<float>(), high = c.param.As<float>();
    switch (mouse.click) {
    case kDownLeft:
        if (!value) return;
        StartDrag(c, DRAG_FLOAT, mouse);
        g_drag.floatMin = low;
        g_drag.floatMax = high;
        return;
    case kDownRight:
        OpenTypedEntry(c);
        return;
    case kCopyCode:
        if (value) g_floatClipboard = *value;
        return;
    case kPasteCode:
        if (!value) return;
        *value = SnapSliderValue(low, g_floatClipboard, high);
        // A paste reports 10, whereas drags, steppers and typed values report 0.
        Notify(c.owner, c.callback, 10);
        return;
    default:
        return;
    }
}

// A press on a byte or word slider; the search goes on beneath it.
void IntSliderEvent(const InterfaceControl& c, const MouseState& mouse) {
    const auto [low, high] = IntSliderRange(c);
    const bool hasValue = c.value.As<uint8_t*>() || c.value.As<uint16_t*>();
    switch (mouse.click) {
    case kDownLeft:
        if (!hasValue) return;
        StartDrag(c, c.kind == CTL_WORD_SLIDER ? DRAG_WORD : DRAG_BYTE, mouse);
        g_drag.intMin = low;
        g_drag.intMax = high;
        return;
    case kDownRight:
        // A CTL_BYTE_SLIDER keeps its limits as ints, which the typed entry's float range would
        // read as 0.
        if (c.kind != CTL_BYTE_SLIDER) OpenTypedEntry(c);
        return;
    case kCopyCode:
        if (hasValue) g_intClipboard = IntValue(c);
        return;
    case kPasteCode:
        if (!hasValue) return;
        // std::clamp needs a low bound not above the high one, hence the std::max: a reversed
        // range yields low.
        SetIntValue(c, std::clamp(g_intClipboard, low, std::max(low, high)));
        Notify(c.owner, c.callback, 10);
        return;
    default:
        return;
    }
}

int32_t ContinueDrag(const MouseState& mouse) {
    if (mouse.rightHeld) {
        CancelControlDrag();
        return 1;
    }
    if (!mouse.leftHeld) {
        g_drag.mode = DRAG_NONE;
        return 0;
    }
    if (g_drag.mode == DRAG_THUMB) {
        // The extent is the thumb's length in pixels, so moving by one thumb length scrolls by the
        // rows shown: 80 pixels with an extent of 80 and 20 rows shown is 20 rows.
        const int64_t d = static_cast<int64_t>(mouse.pixelY - g_drag.startY) * g_drag.shownRows / g_drag.extent;
        if (d != 0 && g_drag.intValue) {
            const int64_t row = g_drag.intStart + d;
            *g_drag.intValue = row < 0 ? 0
                                       : static_cast<int32_t>(
                                             std::max<int64_t>(0, std::min<int64_t>(row, g_drag.totalRows - g_drag.shownRows)));
        }
        return g_drag.mode;
    }
    if (mouse.pixelX == g_drag.lastX) return g_drag.mode;
    g_drag.lastX = mouse.pixelX;
    // Measured from the press and not from the last event, so rounding doesn't add up and the same
    // pointer position gives the same value.
    const int32_t dx = mouse.pixelX - g_drag.startX;
    bool changed = false;
    if (g_drag.mode == DRAG_FLOAT && g_drag.floatValue) {
        const float v = SnapSliderValue(g_drag.floatMin,
                                        (g_drag.floatMax - g_drag.floatMin) * g_drag.factor * static_cast<float>(dx) /
                                                static_cast<float>(g_drag.extent) +
                                            g_drag.floatStart,
                                        g_drag.floatMax);
        changed = v != *g_drag.floatValue;
        *g_drag.floatValue = v;
    } else {
        // Crossing the control's full width covers the whole range: range 0..100, extent 200,
        // start 40 and 50 pixels to the right give 40 + 25 = 65. The product is 64-bit to keep it
        // from overflowing.
        const int64_t v = g_drag.intStart + static_cast<int64_t>(dx) * (g_drag.intMax - g_drag.intMin) / g_drag.extent;
        const auto clamped = static_cast<int32_t>(std::clamp<int64_t>(v, g_drag.intMin, std::max(g_drag.intMin, g_drag.intMax)));
        if (g_drag.byteValue) {
            changed = *g_drag.byteValue != clamped;
            *g_drag.byteValue = static_cast<uint8_t>(std::clamp(clamped, 0, 255));
        } else if (g_drag.wordValue) {
            changed = *g_drag.wordValue != clamped;
            *g_drag.wordValue = static_cast<uint16_t>(std::clamp(clamped, 0, 65535));
        }
    }
    // Movement too small to reach another value doesn't call the screen.
    if (changed) Notify(g_drag.owner, g_drag.callback, 0);
    return g_drag.mode;
}

// A typed number: digits (after blanks and a sign) must begin it.
bool IsTypedNumber(const char* text) {
    while (*text == ' ') ++text;
    if (*text == '-' || *text == '+') ++text;
    // A leading separator is allowed, so "-.5" and ",5" pass, while "abc" and a lone sign fail.
    if (*text == '.' || *text == ',') ++text;
    return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

// The range test of a typed value; false after telling the user why not.
bool TypedValueInRange(Screen* owner, const char* text, float& v) {
    if (!IsTypedNumber(text)) {
        ShowScreenMessage(owner, GetNumberedText(MSGNUM_PARAMETER_INVALID));
        return false;
    }
    v = ParseFloat(text);
    if (v < g_drag.floatMin) {
        ShowScreenMessage(owner, msg::NewValueTooLow);
        return false;
    }
    if (v > g_drag.floatMax) {
        ShowScreenMessage(owner, msg::NewValueTooHigh);
        return false;
    }
    return true;
}

} // namespace

ControlDragMode CurrentDragMode() {
    return g_drag.mode;
}

float SnapSliderValue(float minimum, float value, float maximum) {
    // Rounds before limiting, so a limit that is no multiple of the step can still be reached:
    // step 0.1, minimum 0.25 and value 0.21 round to 0.2 and return 0.25. A step of 0 leaves the
    // value unrounded.
    if (g_drag.step != 0) value = std::round(value / g_drag.step) * g_drag.step;
    return value < minimum ? minimum : value > maximum ? maximum : value;
}

float SliderStepFromFormat(const char* format, uint8_t kind) {
    if (!format) return 0;
    const char* percent = std::strchr(format, '%');
    // The precision must directly follow the first percent sign, and one digit of it is read:
    // "%.2f" gives 0.01, "%.0f" gives 1, and "%5.1f" gives 0, meaning no rounding.
    if (!percent || percent[1] != '.' || !std::isdigit(static_cast<unsigned char>(percent[2]))) return 0;
    float step = std::pow(10.0f, -static_cast<float>(percent[2] - '0'));
    if (kind == CTL_MILLI_SLIDER) step *= 1000;
    if (kind == CTL_ANGLE_SLIDER) step *= kPi / 180;
    return step;
}

bool CancelControlDrag() {
    switch (g_drag.mode) {
    case DRAG_FLOAT:
        if (g_drag.floatValue) *g_drag.floatValue = g_drag.floatStart;
        break;
    case DRAG_BYTE:
        if (g_drag.byteValue) *g_drag.byteValue = static_cast<uint8_t>(g_drag.intStart);
        break;
    case DRAG_WORD:
        if (g_drag.wordValue) *g_drag.wordValue = static_cast<uint16_t>(g_drag.intStart);
        break;
    // Reached by a thumb drag as well as by no drag; nothing is put back and the mode stays as it
    // is.
    default:
        return false;
    }
    Notify(g_drag.owner, g_drag.callback, 0);
    g_drag.mode = DRAG_NONE;
    return true;
}

int32_t HandleControlMouse(Screen*, const MouseState& mouse) {
    if (LeavePending() || g_graphicsOn == 0) return 0;
    // Until the drag ends it receives the mouse alone, so no button or wheel area reacts
    // meanwhile.
    if (g_drag.mode != DRAG_NONE) return ContinueDrag(mouse);
    if (mouse.click == 0 && mouse.release == 0 && mouse.wheel == 0) return 0;
    ControlPressState& press = g_controlPress;
    // Once a click is delivered, further clicks and wheel turns are dropped until ResetControlList
    // clears the flag, since the callback may have changed what the screen shows.
    if (g_controlList.count == 0 || press.clickTaken) {
        press.button = 0;
        return 0;
    }
    if (mouse.wheel != 0) {
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.kind != CTL_WHEEL_AREA || !Under(c, mouse)) continue;
            ScrollBy(c, mouse.wheel == 1 ? -1 : 1);
            return 1;
        }
    }
    if (mouse.click != 0 || mouse.release != 0) {
        // Goes backwards, so a control added later, and thus drawn over earlier ones, gets the
        // click first.
        for (int32_t i = g_controlList.count - 1; i >= 0; --i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (!Under(c, mouse)) continue;
            switch (c.kind) {
            case CTL_FLOAT_SLIDER:
            case CTL_MILLI_SLIDER:
            case CTL_ANGLE_SLIDER:
                FloatSliderEvent(c, mouse);
                return 1;
            case CTL_BYTE_SLIDER:
            case CTL_BYTE_RANGE_SLIDER:
            case CTL_WORD_SLIDER:
                IntSliderEvent(c, mouse);
                continue;
            case CTL_SCROLL_THUMB:
                if (mouse.click == kDownLeft && c.value.As<int32_t*>()) {
                    // Must come first: StartDrag sets the extent from the control's width, and the
                    // thumb's height replaces it below.
                    StartDrag(c, DRAG_THUMB, mouse);
                    const int32_t total = std::max(1, c.extra.As<int32_t>());
                    g_drag.shownRows = c.param.As<int32_t>() - c.text.As<int32_t>();
                    g_drag.totalRows = c.extra.As<int32_t>();
                    // The control spans the whole track and the thumb takes the share shown /
                    // total of it. A track 1.0 high in an 800 pixel view with 20 of 100 rows shown
                    // gives 1.0 * 0.1 * 800 = 80 pixels.
                    g_drag.extent = ExtentPixels((c.y1 - c.y0) * (static_cast<float>(g_drag.shownRows) * 0.5f /
                                                                  static_cast<float>(total)),
                                                 GetInterfaceGeometry().viewHeight);
                }
                continue;
            case CTL_WHEEL_AREA:
                continue;
            case CTL_COLOUR_SWATCH:
                if (!c.style) continue;
                if (mouse.click == kCopyCode) {
                    g_colourClipboard = *c.style;
                } else if (mouse.click == kPasteCode) {
                    *c.style = g_colourClipboard;
                    Notify(c.owner, c.callback, 10);
                }
                continue;
            default:
                break;
            }
            // Without an owner these kinds let the click through to what lies beneath.
            if (!c.owner) continue;
            if (mouse.click != 0) {
                PlayInterfaceSound(SMP_BUTTON_CLICK);
                // The position is remembered rather than the control, whose slot may hold another
                // one by the time of the release.
                press.button = mouse.click;
                press.x = mouse.x;
                press.y = mouse.y;
                return 1;
            }
            // A click counts when the control under the release also contains the point of the
            // press; otherwise the press is dropped.
            if (press.button == 0 || !c.Contains(press.x, press.y)) {
                press.button = 0;
                return 1;
            }
            press.clickTaken = 1;
            const int32_t code = press.button;
            press.button = 0;
            ActOnClick(c, code);
            return 1;
        }
    }
    // Released over nothing that takes clicks: the press is dropped, or a later release could
    // complete it.
    if (mouse.release != 0) press.button = 0;
    return 0;
}

void ApplyTypedFloat(Screen* owner, const char* text, int32_t kind) {
    if (!text || !*text || !g_drag.floatValue) return;
    float v = 0;
    if (!TypedValueInRange(owner, text, v)) return;
    if (kind == CTL_MILLI_SLIDER) v *= 1000;
    if (kind == CTL_ANGLE_SLIDER) v *= kPi * (1.0f / 180.0f);
    // The typed slider's own step replaces whatever the last slider event left, because
    // SnapSliderValue reads it from g_drag.
    g_drag.step = g_drag.typedStep;
    *g_drag.floatValue = SnapSliderValue(g_drag.floatMin, v, g_drag.floatMax);
    Notify(g_drag.owner, g_drag.callback, 0);
}

void ApplyTypedByte(Screen* owner, const char* text, int32_t) {
    if (!text || !*text || !g_drag.byteValue) return;
    float v = 0;
    if (!TypedValueInRange(owner, text, v)) return;
    const float span = g_drag.floatMax - g_drag.floatMin;
    // The value's place within the shown range, from 0 to 1, is then spread over the bytes: 0.25
    // in a range of 0..1 with bytes 0..200 stores 50. A range of zero width stores byteMin.
    const float fraction = span != 0 ? (v - g_drag.floatMin) / span : 0;
    *g_drag.byteValue = static_cast<uint8_t>(
        std::clamp<long>(std::lround(fraction * (g_drag.byteMax - g_drag.byteMin) + g_drag.byteMin), 0, 255));
    Notify(g_drag.owner, g_drag.callback, 0);
}

void ApplyTypedWord(Screen* owner, const char* text, int32_t) {
    if (!text || !*text || !g_drag.wordValue) return;
    float v = 0;
    if (!TypedValueInRange(owner, text, v)) return;
    const float span = g_drag.floatMax - g_drag.floatMin;
    // Normalised words spread 0..65534 over the range: 1 in a range of 0..2 stores 32767.
    // Otherwise the typed number itself is rounded.
    const long word = g_drag.normalised ? (span != 0 ? std::lround((v - g_drag.floatMin) * 65534.0f / span) : 0)
                                        : std::lround(v);
    *g_drag.wordValue = static_cast<uint16_t>(std::clamp<long>(word, 0, 65535));
    Notify(g_drag.owner, g_drag.callback, 0);
}

} // namespace qv
