/*
 * Builds the flat list of controls that a frame draws and hit-tests. The Add functions differ in
 * the code page or the slider fields they set, and all end in Append, which takes the next slot of
 * a fixed array. ResetControlList starts the list again, so a returned pointer is good until then.
 * Order matters later: the mouse code searches clicks from the last control back. The callbacks at
 * the end are ready-made actions that write through the pointer in a control's value word.
 */
#include "ui/control_list.h"

#include "core/text_codes.h"
#include "gfx/text/code_pages.h"

#include <cmath>

namespace qv {

ControlList g_controlList;
ControlPressState g_controlPress;

// As gives null for every type but the held one, so at most one test succeeds, and a number or an
// empty word ends at null. A text variable is read at the call, so it shows its current text.
const char* ControlWord::Text() const {
    if (const char* text = As<const char*>()) return text;
    if (const char* buffer = As<char*>()) return buffer;
    if (const char* const* variable = As<const char* const*>()) return *variable;
    return nullptr;
}

namespace {

InterfaceControl* Append(Screen* owner, float x0, float y0, float x1, float y1, const ControlWord& value,
                         const ControlWord& text, const ControlWord& param, const ControlWord& extra,
                         uint8_t kind, RgbColour* style, ControlCallback callback, int32_t codePage) {
    // A full list drops the control, so callers have to test the result before touching it, as the
    // slider functions below do.
    if (g_controlList.count >= kMaxControls) return nullptr;
    // Slots are reused without being cleared, hence every field is assigned below; one left out
    // would keep the value of an earlier control.
    InterfaceControl& control = g_controlList.controls[static_cast<size_t>(g_controlList.count++)];
    control.x0 = x0;
    control.y0 = y0;
    control.x1 = x1;
    control.y1 = y1;
    control.value = value;
    control.text = text;
    control.param = param;
    control.extra = extra;
    control.kind = kind;
    control.flag = 0;
    control.byteMin = 0;
    control.byteMax = 0;
    control.codePage = static_cast<uint8_t>(codePage);
    control.style = style;
    control.owner = owner;
    control.callback = callback;
    return &control;
}

} // namespace

void ResetControlList() {
    // The press itself (button and position) is kept, since its release may come some frames
    // later.
    g_controlList.count = 0;
    g_controlPress.clickTaken = 0;
    g_controlPress.bottomButtonMark = BOTTOM_FREE;
}

void SetInterfacePointer(float x, float y) {
    g_controlPress.pointerX = x;
    g_controlPress.pointerY = y;
}

InterfaceControl* AddControl(Screen* owner, float x0, float y0, float x1, float y1, ControlWord value,
                             ControlWord text, ControlWord param, ControlWord extra, uint8_t kind,
                             RgbColour* style, ControlCallback callback) {
    return Append(owner, x0, y0, x1, y1, value, text, param, extra, kind, style, callback, TranslationCodePage());
}

InterfaceControl* AddPlainControl(Screen* owner, float x0, float y0, float x1, float y1, ControlWord value,
                                  ControlWord text, ControlWord param, ControlWord extra, uint8_t kind,
                                  RgbColour* style, ControlCallback callback) {
    return Append(owner, x0, y0, x1, y1, value, text, param, extra, kind, style, callback, 0);
}

InterfaceControl* AddSymbolControl(Screen* owner, float x0, float y0, float x1, float y1, ControlWord value,
                                   ControlWord text, ControlWord param, ControlWord extra, uint8_t kind,
                                   RgbColour* style, ControlCallback callback) {
    return Append(owner, x0, y0, x1, y1, value, text, param, extra, kind, style, callback, kSymbolCodePage);
}

InterfaceControl* AddWordSlider(Screen* owner, float x0, float y0, float x1, float y1, uint16_t* value,
                                float minimum, float maximum, const char* format, bool normalised,
                                RgbColour* style, ControlCallback callback) {
    // The limits travel in the text and param words and must stay floats: As<float> would read an
    // int there as 0.
    InterfaceControl* control = AddControl(owner, x0, y0, x1, y1, value, minimum, maximum, format,
                                           CTL_WORD_SLIDER, style, callback);
    if (control) control->flag = normalised ? 1 : 0;
    return control;
}

InterfaceControl* AddByteSlider(Screen* owner, float x0, float y0, float x1, float y1, uint8_t* value,
                                float minimum, float maximum, const char* format, uint8_t byteMin,
                                uint8_t byteMax, RgbColour* style, ControlCallback callback) {
    InterfaceControl* control = AddControl(owner, x0, y0, x1, y1, value, minimum, maximum, format,
                                           CTL_BYTE_RANGE_SLIDER, style, callback);
    if (control) {
        control->byteMin = byteMin;
        control->byteMax = byteMax;
    }
    return control;
}

SliderRange IntSliderRange(const InterfaceControl& c) {
    switch (c.kind) {
    case CTL_BYTE_SLIDER:
        return {c.text.As<int32_t>(), c.param.As<int32_t>()};
    case CTL_BYTE_RANGE_SLIDER:
        return {c.byteMin, c.byteMax};
    default:
        if (c.flag) return {0, 65534};
        // Rounds to the nearest whole number, so limits 0.4 and 99.6 give 0..100.
        return {static_cast<int32_t>(std::lround(c.text.As<float>())),
                static_cast<int32_t>(std::lround(c.param.As<float>()))};
    }
}

void CycleValueCallback(Screen*, const ControlWord& count, const ControlWord& value) {
    int32_t* target = value.As<int32_t*>();
    const int32_t n = count.As<int32_t>();
    // With a count of 3 the value runs 0, 1, 2, 0; testing n avoids a remainder by zero.
    if (target && n > 0) *target = (*target + 1) % n;
}

void ToggleMaskCallback(Screen*, const ControlWord& mask, const ControlWord& value) {
    // Flips the mask's bits: mask 4 turns 1 into 5 and 5 back into 1.
    if (int32_t* target = value.As<int32_t*>()) *target ^= mask.As<int32_t>();
}

void SetChoiceCallback(Screen*, const ControlWord& choice, const ControlWord& value) {
    if (int32_t* target = value.As<int32_t*>()) *target = choice.As<int32_t>();
}

void ClearChoiceCallback(Screen*, const ControlWord&, const ControlWord& value) {
    if (int32_t* target = value.As<int32_t*>()) *target = -1;
}

} // namespace qv
