/*
 * Shows a modal list over a screen and reports the chosen index through a callback. Opening saves
 * the modal order and the dialog mark and makes the picker the parent's sub-screen; a choice, the
 * cancel button and a key all end in Close, which undoes this. The one static picker is used again
 * each time, and its alive flag tells whether it is open.
 */
#include "ui/list_picker.h"

#include "core/keys.h"
#include "core/program_state.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/interface_drawing.h"
#include "ui/messages.h"
#include "ui/screen_defaults.h"

namespace qv {

namespace {

struct ListPicker : Screen {
    ListPickerCallback callback = nullptr;
    const char* const* title = nullptr;
    // Pointers are kept, not copies of the texts, so the arrays have to stay valid until the
    // picker closes.
    const char* const* const* list = nullptr;
    int32_t count = 0;
    int32_t userValue = 0;
    int32_t current = -1;
    int32_t savedModalOrder = 0;
    int32_t savedDialogOpen = 0;
};
ListPicker g_picker;

constexpr float kListRowHeight = 0.06f;

void Close(int32_t chosen) {
    Screen* parent = g_picker.parent;
    const ListPickerCallback callback = g_picker.callback;
    const int32_t userValue = g_picker.userValue;
    g_picker.alive = 0;
    g_modalOrder = g_picker.savedModalOrder;
    if (parent) {
        parent->subScreen = nullptr;
        SetCurrentScreen(parent);
    }
    // Over another dialog (the text entry's code pages) that dialog stays open.
    g_keys.modalDialogOpen = g_picker.savedDialogOpen;
    // Comes last, with the picker closed and the parent current again, so the callback may open
    // the picker anew. A chosen value of -1 makes no call.
    if (chosen >= 0 && callback) callback(parent, userValue, chosen);
}

void OnChoice(Screen*, const ControlWord& index, const ControlWord&) {
    Close(index.As<int32_t>());
}

void OnCancel(Screen*, const ControlWord&, const ControlWord&) {
    Close(-1);
}

Screen* PickerFrame(Screen* screen) {
    if (!g_picker.alive) return nullptr;
    RunSubScreen(screen);
    if (ScreenIsBlocked(screen)) return screen;
    InterfaceColours& c = g_interfaceColours;
    const int32_t n = g_picker.count;
    // The box grows with the rows: for 5 it ends at 0.3 + 0.24 - 0.47 = 0.07, just below the
    // cancel button, which ends at 0.05.
    AddControl(nullptr, -0.42f, -0.47f, 0.42f, kListRowHeight * static_cast<float>(n) + 0.24f - 0.47f, {}, {}, {}, {},
               CTL_PARAM_BUTTON, NamedStyle(kNamedGrey), nullptr);
    AddControl(nullptr, -0.42f, -0.45f, 0.42f, -0.37f, {}, g_picker.title, -1, {}, CTL_STRIP_TEXT,
               &c.textUnselected, nullptr);
    float y = -0.35f;
    for (int32_t i = 0; i < n; ++i, y += kListRowHeight)
        AddControl(screen, -0.35f, y, 0.35f, y + kListRowHeight, {}, g_picker.list[i], i, {}, CTL_CHOICE_BUTTON,
                   i == g_picker.current ? &c.textSelected : &c.textUnselected, OnChoice);
    AddControl(screen, -0.13f, y + 0.02f, 0.13f, y + 0.1f, {}, msg::ButtonCancel, {}, {}, CTL_SOLID_BUTTON,
               &c.buttonRed, OnCancel);
    return screen;
}

void PickerKey(Screen*, int32_t) {
    Close(-1);
}

} // namespace

void OpenListPicker(Screen* screen, ListPickerCallback callback, const char* const* title,
                    const char* const* const* list, int32_t count, int32_t userValue, int32_t current) {
    // A picker already open is left as it is; opening it again would overwrite its callback and
    // the saved values Close needs.
    if (g_graphicsOn == 0 || !screen || screen->subScreen || g_picker.alive || !list) return;
    InitScreen(&g_picker, screen, PickerFrame, PickerKey, DefaultScreenMouse, nullptr, false);
    g_picker.callback = callback;
    g_picker.title = title;
    g_picker.list = list;
    g_picker.count = count;
    g_picker.userValue = userValue;
    g_picker.current = current;
    g_picker.savedModalOrder = g_modalOrder;
    g_picker.savedDialogOpen = g_keys.modalDialogOpen;
    g_modalOrder = MODAL_ORDER_DIALOG;
    g_keys.modalDialogOpen = 1;
    OpenSubScreen(screen, &g_picker);
    SetCurrentScreen(&g_picker);
}

bool ListPickerOpen() {
    return g_picker.alive != 0;
}

} // namespace qv
