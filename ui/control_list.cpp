#include "ui/control_list.h"

#include "core/text_codes.h"

namespace qv {

ControlList g_controlList;

namespace {

InterfaceControl* Append(Screen* owner, float x0, float y0, float x1, float y1, intptr_t value, intptr_t text,
                         intptr_t param, intptr_t extra, uint8_t kind, const RgbColour* style,
                         ControlCallback callback, int32_t codePage) {
    if (g_controlList.count >= kMaxControls) return nullptr;
    InterfaceControl& control = g_controlList.controls[g_controlList.count++];
    control = {
        x0,    y0,    x1,      y1, value, text, param, extra, kind, 0, 0, 0, static_cast<uint8_t>(codePage),
        style, owner, callback};
    return &control;
}

} // namespace

InterfaceControl* AddControl(Screen* owner, float x0, float y0, float x1, float y1, intptr_t value,
                             intptr_t text, intptr_t param, intptr_t extra, uint8_t kind,
                             const RgbColour* style, ControlCallback callback) {
    return Append(owner, x0, y0, x1, y1, value, text, param, extra, kind, style, callback,
                  TranslationCodePage());
}

InterfaceControl* AddPlainControl(Screen* owner, float x0, float y0, float x1, float y1, intptr_t value,
                                  intptr_t text, intptr_t param, intptr_t extra, uint8_t kind,
                                  const RgbColour* style, ControlCallback callback) {
    return Append(owner, x0, y0, x1, y1, value, text, param, extra, kind, style, callback, 0);
}

void ResetControlList() {
    g_controlList.count = 0;
}

bool CancelControlDrag() {
    return false;
}

void HandleControlMouse(Screen*, const MouseState&) {}

} // namespace qv
