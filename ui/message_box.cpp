/*
 * Keeps a single modal dialog in a static screen object. OpenMessageBox fills it, makes it the
 * given screen's sub-screen and raises the modal order; BoxFrame then adds its controls again each
 * frame while it is alive. A button or key ends in Close, which puts the modal order back and runs
 * the callback only for a confirmed question. Whether a callback was given decides between a
 * question with two buttons and a notice with one.
 */
#include "ui/message_box.h"

#include "core/keys.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/interface_drawing.h"
#include "ui/messages.h"
#include "ui/screen_defaults.h"
#include "ui/text_entry.h"

namespace qv {

namespace {

struct MessageBox : Screen {
    MessageBoxCallback callback = nullptr;
    char text[128] = {};
    char secondLine[128] = {};
    int32_t userValue = 0;
    int32_t userValue2 = 0;
    int32_t kind = MESSAGEBOX_PLAIN;
    int32_t savedModalOrder = 0;
};
MessageBox g_box;

// Copies what it needs out of g_box and clears alive before the callback runs, because the
// callback may open the box again, which overwrites these fields and is refused while alive is
// set.
void Close(bool confirmed) {
    Screen* parent = g_box.parent;
    const MessageBoxCallback callback = g_box.callback;
    const int32_t a = g_box.userValue, b = g_box.userValue2;
    g_box.alive = 0;
    g_modalOrder = g_box.savedModalOrder;
    if (parent) ReturnToScreen(parent);
    if (confirmed && callback) callback(parent, a, b);
}

void OnButton(Screen*, const ControlWord&, const ControlWord& value) {
    // Button value 0 confirms: Yes or OK of a question. No, Cancel and the OK of a notice carry 1.
    Close(value.As<int32_t>() == 0);
}

Screen* BoxFrame(Screen* screen) {
    // The box is static, so a closed one is only reported as gone, not deleted.
    if (!g_box.alive) return nullptr;
    RunSubScreen(screen);
    if (ScreenIsBlocked(screen)) return screen;
    InterfaceColours& c = g_interfaceColours;
    AddControl(nullptr, -0.42f, -0.47f, 0.42f, -0.19f, {}, {}, {}, {}, CTL_PARAM_BUTTON, NamedStyle(kNamedGrey),
               nullptr);
    AddControl(nullptr, -0.42f, -0.45f, 0.42f, -0.37f, {}, g_box.text, -1, {}, CTL_STRIP_TEXT, NamedStyle(kNamedBlack),
               nullptr);
    if (g_box.secondLine[0] != '\0') {
        const auto add = g_box.kind == MESSAGEBOX_NAME ? AddPlainControl : AddControl;
        add(nullptr, -0.42f, -0.37f, 0.42f, -0.29f, {}, g_box.secondLine, -1, {}, CTL_STRIP_TEXT,
            NamedStyle(kNamedBlack), nullptr);
    }
    if (g_box.callback) {
        const bool cancelOk = g_box.kind == MESSAGEBOX_CANCEL_OK;
        AddControl(screen, -0.35f, -0.29f, -0.15f, -0.21f, 1, cancelOk ? msg::ButtonCancel : msg::ButtonNo, {}, {},
                   CTL_SOLID_BUTTON, &c.buttonRed, OnButton);
        AddControl(screen, 0.15f, -0.29f, 0.35f, -0.21f, 0, cancelOk ? msg::ButtonOk : msg::ButtonYes, {}, {},
                   CTL_SOLID_BUTTON, &c.buttonGreen, OnButton);
    } else {
        AddControl(screen, -0.13f, -0.29f, 0.13f, -0.21f, 1, msg::ButtonOk, {}, {}, CTL_SOLID_BUTTON, &c.buttonGreen,
                   OnButton);
    }
    return screen;
}

void BoxKey(Screen*, int32_t key) {
    if (g_box.callback) {
        // A question treats every key passed here other than Enter and y as a no, while a notice
        // ignores keys it does not know.
        Close(key == kVkEnter || key == 'y' || key == 'Y');
        return;
    }
    if (key == kVkEnter || key == kVkEscape || key == ' ') Close(false);
}

} // namespace

void OpenMessageBox(Screen* screen, MessageBoxCallback callback, const char* text, const char* secondLine,
                    int32_t userValue, int32_t userValue2, int32_t kind) {
    // Here the second line is dropped and a question stays unanswered: its callback never runs.
    if (g_graphicsOn == 0) {
        AddSystemLine(text ? text : "", kColourError);
        return;
    }
    // A request made while the box is up is dropped, not queued.
    if (!screen || screen->subScreen || g_box.alive) return;
    InitScreen(&g_box, screen, BoxFrame, BoxKey, DefaultScreenMouse, nullptr, false);
    g_box.callback = callback;
    CopyCodedText(g_box.text, text, sizeof g_box.text);
    CopyCodedText(g_box.secondLine, secondLine, sizeof g_box.secondLine);
    g_box.userValue = userValue;
    g_box.userValue2 = userValue2;
    g_box.kind = kind;
    // Must be read before the next line overwrites it, since Close restores this value.
    g_box.savedModalOrder = g_modalOrder;
    g_modalOrder = MODAL_ORDER_DIALOG;
    g_keys.modalDialogOpen = 1;
    OpenSubScreen(screen, &g_box);
    SetCurrentScreen(&g_box);
}

bool MessageBoxOpen() {
    return g_box.alive != 0;
}

} // namespace qv
