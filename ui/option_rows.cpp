/*
 * Builds the parts of a screen out of controls: a page picks one of the column layouts, then adds
 * rows by their top y, a typical row being a label, its value controls and a help button. The
 * chosen layout is shared state that stays in force until the next choice, so BeginOptionPage or
 * SelectOptionRowLayout has to come before the rows. Positions run from -1 to 1, with y growing
 * downwards. Many value controls get a pointer to the caller's variable, which must outlive them.
 * Editing a field takes two steps: OpenFieldEntry remembers the buffer and StoreEnteredText fills
 * it later.
 */
#include "ui/option_rows.h"

#include "core/program_state.h"
#include "core/screen.h"
#include "gfx/graphics_engine.h"
#include "gfx/render_engine.h"
#include "ui/control_mouse.h"
#include "ui/help_screen.h"
#include "ui/interface_colours.h"
#include "ui/interface_drawing.h"
#include "ui/messages.h"
#include "ui/text_entry.h"
#include "ui/text_entry_dialog.h"

#include <algorithm>
#include <cstring>

namespace qv {

// The numbers follow the field order of OptionRowLayout: label, value and help columns as left and
// right edges, then the row height. Pages refer to a layout by its index, so the order must stay.
// The last two have a help column of no width, so rows on them need a null topic.
const std::array<OptionRowLayout, kOptionRowLayoutCount> kOptionRowLayouts = {{
    {-0.95f, -0.3f, 0.0f, 0.1f, 0.1f, 0.2f, 0.06f},
    {0.35f, 0.9f, 0.0f, 0.1f, 0.1f, 0.2f, 0.1f},
    {0.2f, 0.9f, 0.0f, 0.1f, 0.1f, 0.2f, 0.1f},
    {-0.95f, -0.35f, 0.0f, 0.1f, 0.1f, 0.2f, 0.1f},
    {0.65f, 0.95f, 0.0f, 0.1f, 0.1f, 0.2f, 0.1f},
    {-0.75f, -0.25f, -0.25f, 0.25f, 0.3f, 0.35f, 0.06f},
    {-0.65f, -0.25f, -0.25f, 0.15f, 0.2f, 0.25f, 0.05f},
    {-1.0f, -0.65f, -0.65f, -0.3f, -0.3f, -0.2f, 0.05f},
    {0.2f, 0.6f, 0.6f, 1.0f, -0.2f, -0.1f, 0.05f},
    {-0.85f, -0.5f, -0.5f, -0.15f, 0.25f, 0.35f, 0.05f},
    {0.15f, 0.5f, 0.5f, 0.85f, 0.9f, 1.0f, 0.05f},
    {0.0f, 0.85f, 0.0f, 0.1f, 0.1f, 0.2f, 0.06f},
    {-0.95f, -0.65f, -0.65f, -0.25f, 0.0f, 0.0f, 0.05f},
    {-0.2f, 0.1f, 0.1f, 0.5f, 0.0f, 0.0f, 0.05f},
}};

namespace {

// Used both as the bottom of the title bar and as the top of the message lines, so the two meet
// without overlapping.
constexpr float kTitleBottom = -0.85f;
// Both signs are single bytes above 0x7F, whose glyph depends on the code page; that is why they
// are added with AddPlainControl and not AddControl.
constexpr char kDecreaseSign[] = "\x8B";
constexpr char kIncreaseSign[] = "\x9B";

// Points into the constant table and is never null, so the row adders use it unchecked; before any
// choice it is layout 0.
const OptionRowLayout* g_rowLayout = &kOptionRowLayouts[0];
// Not owned. It keeps its value after the text is stored, until the next OpenFieldEntry replaces
// it.
char* g_fieldBuffer = nullptr;

void AddLabel(Screen* owner, const char* label, float y) {
    const OptionRowLayout& l = *g_rowLayout;
    AddControl(owner, l.labelX0, y, l.labelX1, y + l.height, {}, label, {}, {}, CTL_TEXT, &g_interfaceColours.textUnselected,
               nullptr);
}

// The topic goes into the parameter slot and the label into the value slot, because a callback
// receives (parameter, value) and OpenHelpTopicCallback expects the topic first.
void AddHelp(Screen* owner, const char* label, const char* topic, float y) {
    if (!topic) return;
    const OptionRowLayout& l = *g_rowLayout;
    AddControl(owner, l.helpX0, y, l.helpX1, y + l.height, label, {}, topic, {}, CTL_HELP_BUTTON,
               &g_interfaceColours.textUnselected, OpenHelpTopicCallback);
}

} // namespace

const OptionRowLayout& CurrentRowLayout() {
    return *g_rowLayout;
}

// An index outside the table is clamped, not refused: -1 selects layout 0 and 20 selects layout
// 13.
void SelectOptionRowLayout(int32_t layoutIndex) {
    g_rowLayout = &kOptionRowLayouts[static_cast<size_t>(std::clamp(layoutIndex, 0, kOptionRowLayoutCount - 1))];
}

// Has to run before anything else is drawn in the frame, since the clear wipes the whole target;
// OptionsMenuFrame calls it ahead of its sub-screen for that reason.
void AddPageBackdrop() {
    // The frame is cleared to it rather than covered by a control, which the
    // interface would draw over what the page draws itself during its frame
    // (the driver's figure, the controls' gauge and pedal bars).
    if (g_noDrawThisFrame == 0 && TopFrameBackgroundMode() <= 1 && FrameStarted() && !FrameDeviceLost() &&
        ActiveDevice() != nullptr)
        ClearRenderTarget(kPageBackdropColour, CLEAR_TARGET);
}

void BeginOptionPage(const char* title, int32_t layoutIndex, bool plain) {
    SelectOptionRowLayout(layoutIndex);
    SetMessageLinesTop(kTitleBottom);
    // Both functions have the same signature, so one call below serves either; a parameter added
    // to only one of them breaks this line.
    const auto add = plain ? AddPlainControl : AddControl;
    add(nullptr, -1.0f, -1.0f, 1.0f, kTitleBottom, {}, title, {}, {}, CTL_TITLE, &g_interfaceColours.titleGrey, nullptr);
}

// Sits in the bottom left corner, the same place as AddBottomButton, so a screen should use one or
// the other.
InterfaceControl* AddBackButton(Screen* owner, ControlWord value, ControlCallback callback, const char* text) {
    // AddBackButton and AddBottomButton set this mark; AddGoButton and AddLowerRightButton leave
    // it alone.
    g_controlPress.bottomButtonMark = BOTTOM_SCREEN_BUTTON;
    return AddControl(owner, -1.0f, 0.85f, -0.75f, 1.0f, value, text ? text : msg::ButtonBack, {}, {},
                      CTL_SOLID_BUTTON, &g_interfaceColours.buttonRed, callback);
}

InterfaceControl* AddOkButton(Screen* owner, ControlWord value, ControlCallback callback) {
    return AddBackButton(owner, value, callback, msg::ButtonOk);
}

// Like the back button but 0.35 wide instead of 0.25, for longer texts, and in the caller's style.
// A null text still becomes "back".
InterfaceControl* AddBottomButton(Screen* owner, ControlWord value, ControlCallback callback, const char* text,
                                  RgbColour* style) {
    g_controlPress.bottomButtonMark = BOTTOM_SCREEN_BUTTON;
    return AddControl(owner, -1.0f, 0.85f, -0.65f, 1.0f, value, text ? text : msg::ButtonBack, {}, {},
                      CTL_SOLID_BUTTON, style, callback);
}

// The right edge stays at 1.0 and extraWidth moves only the left one: 0.1 makes the button start
// at 0.65 instead of 0.75.
InterfaceControl* AddGoButton(Screen* owner, ControlWord value, ControlCallback callback, const char* text,
                              float extraWidth) {
    return AddControl(owner, 0.75f - extraWidth, 0.85f, 1.0f, 1.0f, value, text ? text : msg::ButtonGo, {}, {},
                      CTL_SOLID_BUTTON, &g_interfaceColours.buttonGreen, callback);
}

// Unlike the other corner buttons it has no default, so the text is passed on as given, even when
// null.
InterfaceControl* AddLowerRightButton(Screen* owner, ControlWord value, ControlCallback callback, const char* text,
                                      RgbColour* style) {
    return AddControl(owner, 0.7f, 0.85f, 0.95f, 0.95f, value, text, {}, {}, CTL_PARAM_BUTTON, style, callback);
}

// The two buttons meet at x = 0 and share one callback, which tells them apart by the value, 0 or
// 1.
void AddPageButtons(Screen* owner, ControlCallback callback) {
    AddPlainControl(owner, -0.15f, 0.85f, 0.0f, 0.95f, 0, kDecreaseSign, {}, {}, CTL_PARAM_BUTTON,
                    &g_interfaceColours.textUnselected, callback);
    AddPlainControl(owner, 0.0f, 0.85f, 0.15f, 0.95f, 1, kIncreaseSign, {}, {}, CTL_PARAM_BUTTON,
                    &g_interfaceColours.textUnselected, callback);
}

// Takes up the label column only; the value and help columns of the row stay free.
void AddOptionButton(Screen* owner, const char* text, float y, ControlWord value, ControlCallback callback) {
    const OptionRowLayout& l = *g_rowLayout;
    AddControl(owner, l.labelX0, y, l.labelX1, y + l.height, value, text, {}, {}, CTL_PARAM_BUTTON,
               &g_interfaceColours.bigText, callback);
}

// Placed like AddOptionButton, but the caller passes the style, so it can show which tab is
// selected.
void AddOptionTab(Screen* owner, const char* text, float y, ControlWord value, ControlCallback callback,
                  RgbColour* style) {
    const OptionRowLayout& l = *g_rowLayout;
    AddControl(owner, l.labelX0, y, l.labelX1, y + l.height, value, text, {}, {}, CTL_TAB, style, callback);
}

void AddMenuButton(Screen* owner, const char* text, const char* note, float y, ControlWord value,
                   ControlCallback callback) {
    const OptionRowLayout& l = *g_rowLayout;
    const float h = l.height;
    AddControl(owner, l.labelX0, y, l.labelX1, y + h, value, text, {}, {}, CTL_BUTTON_SHORT_TEXT, &g_interfaceColours.bigText,
               callback);
    // The note covers the right 0.15 of the button and is inset by about a sixth of the height
    // above and below: with a height of 0.06 that is 0.01 at each end, leaving a strip 0.04 high.
    // It has neither owner nor callback, so the click belongs to the button.
    if (note)
        AddControl(nullptr, l.labelX1 - 0.15f, y + 0.167f * h, l.labelX1, y + h - 0.167f * h, {}, note, -1, {},
                   CTL_STRIP_TEXT, &g_interfaceColours.textUnselected, nullptr);
}

// The control's own callback is the shared CycleValueCallback; `change` travels along as a control
// word. The table needs at least `count` entries.
void AddOptionCycleRow(Screen* owner, const char* label, float y, int32_t* value, int32_t count, TextTable texts,
                       ControlCallback change, const char* topic) {
    const OptionRowLayout& l = *g_rowLayout;
    AddLabel(owner, label, y);
    AddControl(owner, l.valueX0, y, l.valueX1, y + l.height, value, texts, count, change, CTL_CYCLE_BUTTON,
               &g_interfaceColours.textUnselected, CycleValueCallback);
    AddHelp(owner, label, topic, y);
}

void AddOptionInfoRow(Screen* owner, const char* label, float y, const char* text, const char* topic) {
    const OptionRowLayout& l = *g_rowLayout;
    AddLabel(owner, label, y);
    AddControl(nullptr, l.valueX0, y, l.valueX1, y + l.height, {}, text, {}, {}, CTL_BUTTON,
               &g_interfaceColours.textUnavailable, nullptr);
    AddHelp(owner, label, topic, y);
}

// Splits the value column into `count` equal buttons. In layout 5 the column runs from -0.25 to
// 0.25, so four choices are 0.125 wide and the second spans -0.125 to 0. With a count of 0 only
// the label and the help button appear, and with a null value no choice is shown as chosen.
void AddOptionChoiceRow(Screen* owner, const char* label, float y, int32_t* value, int32_t count, TextTable texts,
                        ControlCallback change, const char* topic, int32_t order) {
    const OptionRowLayout& l = *g_rowLayout;
    AddLabel(owner, label, y);
    const float width = count > 0 ? (l.valueX1 - l.valueX0) / static_cast<float>(count) : 0;
    for (int32_t i = 0; i < count; ++i) {
        // `i` is the place on the screen and `f` the number stored in the value. With three
        // choices and order 1, places 0, 1 and 2 stand for 2, 1 and 0, so texts and stored numbers
        // stay paired.
        const int32_t f = order == 1 ? count - 1 - i : i;
        const bool chosen = value && *value == f;
        const float x0 = l.valueX0 + width * static_cast<float>(i);
        // The last button ends exactly on the column's edge, so rounding in the repeated width
        // leaves no gap or overhang.
        const float x1 = i == count - 1 ? l.valueX1 : x0 + width;
        // The chosen button carries no `change` unless order is 3, so clicking it again does not
        // report a change. This covers order 2 as well: ClearChoiceCallback gets an empty word
        // there.
        const ControlWord changeWord = chosen && order != 3 ? ControlWord{} : ControlWord{change};
        AddControl(owner, x0, y, x1, y + l.height, value, texts[f], f, changeWord, CTL_CHOICE_BUTTON,
                   chosen ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected,
                   order == 2 && chosen ? ClearChoiceCallback : SetChoiceCallback);
    }
    AddHelp(owner, label, topic, y);
}

// Same arrangement as the cycle row, with the bit mask in the place of the count and
// ToggleMaskCallback as the handler. Several rows can share one `flags` variable, each with its
// own mask. There is no help button.
void AddOptionFlagRow(Screen* owner, const char* label, float y, int32_t* flags, int32_t mask, TextTable texts,
                      ControlCallback change) {
    const OptionRowLayout& l = *g_rowLayout;
    AddLabel(owner, label, y);
    AddControl(owner, l.valueX0, y, l.valueX1, y + l.height, flags, texts, mask, change, CTL_FLAG_BUTTON,
               &g_interfaceColours.textUnselected, ToggleMaskCallback);
}

// The buffer goes in twice, as the control's value and as the text it shows, and the label is
// handed along a second time in a parameter slot. The text, password and plain text rows differ
// only in the kind they pass here.
void AddOptionFieldRow(Screen* owner, const char* label, float y, char* buffer, int32_t maxLength,
                       const char* topic, uint8_t kind) {
    const OptionRowLayout& l = *g_rowLayout;
    AddLabel(owner, label, y);
    AddPlainControl(owner, l.valueX0, y, l.valueX1, y + l.height, buffer, buffer, maxLength, label, kind,
                    &g_interfaceColours.textString, nullptr);
    AddHelp(owner, label, topic, y);
}

void AddOptionTextRow(Screen* owner, const char* label, float y, char* buffer, int32_t maxLength, const char* topic) {
    AddOptionFieldRow(owner, label, y, buffer, maxLength, topic, CTL_TEXT_FIELD);
}

void AddOptionPasswordRow(Screen* owner, const char* label, float y, char* buffer, int32_t maxLength,
                          const char* topic) {
    AddOptionFieldRow(owner, label, y, buffer, maxLength, topic, CTL_HIDDEN_FIELD);
}

void AddOptionPlainTextRow(Screen* owner, const char* label, float y, char* buffer, int32_t maxLength,
                           const char* topic) {
    AddOptionFieldRow(owner, label, y, buffer, maxLength, topic, CTL_SINGLE_BYTE_FIELD);
}

// Takes only the height from the current layout. The label ends where the field begins, so labelX0
// must lie left of fieldX0.
void AddTextFieldAt(Screen* owner, const char* label, float labelX0, float fieldX0, float fieldX1, float y,
                    char* buffer, int32_t maxLength) {
    const float h = g_rowLayout->height;
    AddControl(owner, labelX0, y, fieldX0, y + h, {}, label, {}, {}, CTL_TEXT, &g_interfaceColours.textUnselected, nullptr);
    AddPlainControl(owner, fieldX0, y, fieldX1, y + h, buffer, buffer, maxLength, label, CTL_TEXT_FIELD,
                    &g_interfaceColours.textString, nullptr);
}

// The buttons take 0.1 at each end of the value column and the number gets the rest: in layout 5
// they are -0.25 to -0.15 and 0.15 to 0.25. The column must therefore be wider than 0.2, which
// rules out layouts 0 to 4 and 11. Steppers sharing one callback need button values two apart,
// such as 0, 2 and 4.
void AddOptionStepperRow(Screen* owner, const char* label, const char* format, float y, int32_t buttonValue,
                         int32_t shownValue, ControlCallback callback, const char* topic) {
    const OptionRowLayout& l = *g_rowLayout;
    AddLabel(owner, label, y);
    // Without a callback the buttons lose their owner too, and all three parts turn grey together.
    Screen* buttonOwner = callback ? owner : nullptr;
    RgbColour* style = callback ? &g_interfaceColours.textUnselected : &g_interfaceColours.textUnavailable;
    const float y1 = y + l.height;
    AddPlainControl(buttonOwner, l.valueX0, y, l.valueX0 + 0.1f, y1, buttonValue, kDecreaseSign, {}, {}, CTL_BUTTON,
                    style, callback);
    AddPlainControl(nullptr, l.valueX0 + 0.1f, y, l.valueX1 - 0.1f, y1, shownValue, format, {}, {}, CTL_INT_BUTTON,
                    style, nullptr);
    AddPlainControl(buttonOwner, l.valueX1 - 0.1f, y, l.valueX1, y1, buttonValue + 1, kIncreaseSign, {}, {},
                    CTL_BUTTON, style, callback);
    AddHelp(owner, label, topic, y);
}

// The label takes the slot in which the slider rows pass their number format, with 0 as the
// number.
void AddOptionValueButtonRow(Screen* owner, const char* label, float y, const char* text, ControlWord value,
                             ControlCallback callback, const char* topic) {
    const OptionRowLayout& l = *g_rowLayout;
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + l.height, 0.0f, label, {}, {}, CTL_FLOAT_TEXT_LEFT,
               &g_interfaceColours.textUnselected, nullptr);
    // Both branches place the same text in the same spot, so a row keeps its look and position
    // when it becomes unavailable.
    if (callback)
        AddControl(owner, l.valueX0, y, l.valueX1, y + l.height, value, text, {}, {}, CTL_PARAM_BUTTON,
                   &g_interfaceColours.bigText, callback);
    else
        AddControl(nullptr, l.valueX0, y, l.valueX1, y + l.height, value, text, {}, {}, CTL_PARAM_BUTTON,
                   &g_interfaceColours.textUnavailable, nullptr);
    AddHelp(owner, label, topic, y);
}

namespace {

// Shared by the plain and angle sliders, which differ only in the label and slider kinds. The
// value column holds a minus button, the slider and a plus button, the outer two 0.03 wide.
void AddSliderRow(Screen* owner, const char* format, float y, float* value, float minimum, float maximum,
                  ControlCallback callback, uint8_t labelKind, uint8_t sliderKind) {
    const OptionRowLayout& l = *g_rowLayout;
    // The number is read when the row is added, so the label follows the slider only as the page
    // adds its rows again. A null value shows 0.
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + l.height, value ? *value : 0.0f, format, {}, {}, labelKind,
               &g_interfaceColours.textUnselected, nullptr);
    const float y0 = y + 0.005f, y1 = y + l.height - 0.005f;
    // The step of the minus and plus buttons is worked out from the format, so editing a format
    // can also change how far one click moves the value.
    const float step = SliderStepFromFormat(format, sliderKind);
    // The minus button carries only the minimum and the plus button only the maximum, the limit
    // each one moves towards.
    AddPlainControl(owner, l.valueX0, y0, l.valueX0 + 0.03f, y1, value, {}, step, minimum, CTL_FLOAT_MINUS,
                    &g_interfaceColours.textUnselected, callback);
    AddControl(owner, l.valueX0 + 0.03f, y0, l.valueX1 - 0.03f, y1, value, minimum, maximum, format, sliderKind,
               &g_interfaceColours.bigText, callback);
    AddPlainControl(owner, l.valueX1 - 0.03f, y0, l.valueX1, y1, value, {}, step, maximum, CTL_FLOAT_PLUS,
                    &g_interfaceColours.textUnselected, callback);
}

} // namespace

void AddOptionSliderRow(Screen* owner, const char* format, float y, float* value, float minimum, float maximum,
                        ControlCallback callback) {
    AddSliderRow(owner, format, y, value, minimum, maximum, callback, CTL_FLOAT_TEXT_LEFT, CTL_FLOAT_SLIDER);
}

// The value and its limits are passed on unconverted, so all three must be in the same unit.
void AddOptionAngleSliderRow(Screen* owner, const char* format, float y, float* radians, float minimum,
                             float maximum, ControlCallback callback) {
    AddSliderRow(owner, format, y, radians, minimum, maximum, callback, CTL_DEGREES_TEXT, CTL_ANGLE_SLIDER);
}

// The sliders point straight at the colour's bytes, so moving one changes the caller's colour
// itself. Each takes a third of the height: from y 0 to 0.12, red ends at 0.04, green at 0.08 and
// blue at 0.12.
void AddColourSliders(Screen* owner, bool marked, float x0, float y0, float x1, float y1, RgbColour* colour,
                      int32_t minimum, int32_t maximum, ControlCallback callback) {
    const float middle = (x0 + x1) / 2;
    AddControl(owner, x0, y0, middle, y1, {}, marked ? 1 : 0, {}, {}, CTL_COLOUR_SWATCH, colour, callback);
    // With no colour only the swatch is added; the channel addresses below need a real object.
    if (!colour) return;
    uint8_t* channels[3] = {&colour->red, &colour->green, &colour->blue};
    const int tints[3] = {kNamedSliderRed, kNamedSliderGreen, kNamedSliderBlue};
    const float third = (y1 - y0) / 3;
    for (int32_t i = 0; i < 3; ++i)
        AddControl(owner, middle, y0 + third * static_cast<float>(i), x1, y0 + third * static_cast<float>(i + 1),
                   channels[i], minimum, maximum, {}, CTL_BYTE_SLIDER, NamedStyle(tints[i]), callback);
}

// Twice as high as other rows, so the next row must start at least two heights further down.
void AddOptionColourRow(Screen* owner, const char* label, float y, RgbColour* colour, int32_t minimum,
                        int32_t maximum, ControlCallback callback) {
    const OptionRowLayout& l = *g_rowLayout;
    AddLabel(owner, label, y);
    AddColourSliders(owner, false, l.valueX0, y, l.valueX1, y + 2 * l.height, colour, minimum, maximum, callback);
}

// Chooses its parts by height. From 0.121 up there are two arrows of 0.04 with the thumb between
// them; from 0.081 the arrows take half each, so 0.1 gives two of 0.05 without a thumb; below that
// the down arrow fills the whole bar.
void AddScrollBar(Screen* owner, float listX0, float barX0, float y0, float barX1, float y1, int32_t* firstRow,
                  int32_t shownRows, int32_t totalRows) {
    const int32_t f = firstRow ? *firstRow : 0;
    // One past the last visible row: first row 5 with 10 shown gives 15. It is not limited here,
    // so it can exceed totalRows in a short list.
    const int32_t e = f + shownRows;
    const float h = y1 - y0;
    RgbColour* style = &g_interfaceColours.textUnselected;
    // Holds for the lowest bars, where no up arrow is added and the down arrow starts at the top.
    float downTop = y0;
    if (h >= 0.081f) {
        const float arrow = h >= 0.121f ? 0.04f : h / 2;
        AddSymbolControl(owner, barX0, y0, barX1, y0 + arrow, firstRow, f, e, totalRows, CTL_SCROLL_UP, style,
                         nullptr);
        if (h >= 0.121f)
            AddControl(nullptr, barX0, y0 + arrow, barX1, y1 - arrow, firstRow, f, e, totalRows, CTL_SCROLL_THUMB,
                       style, nullptr);
        downTop = y1 - arrow;
    }
    AddSymbolControl(owner, barX0, downTop, barX1, y1, firstRow, f, e, totalRows, CTL_SCROLL_DOWN, style, nullptr);
    AddControl(nullptr, listX0, y0, barX1, y1, firstRow, f, e, totalRows, CTL_WHEEL_AREA, NamedStyle(kNamedGrey),
               nullptr);
}

void OpenHelpTopicCallback(Screen* owner, const ControlWord& topic, const ControlWord& label) {
    // A screen has one sub-screen at a time, so a click is ignored while another is still open.
    if (!owner || owner->subScreen) return;
    OpenSubScreen(owner, OpenHelpScreen(owner, label.Text(), topic.Text(), HELP_INFORMATION));
}

void OpenFieldEntry(Screen* owner, int32_t maxLength, char* buffer, const char* title, int32_t entryType) {
    if (!owner || !buffer) return;
    // There is one remembered buffer for all fields, so it must stay valid until the entry is
    // finished, and a second entry started meanwhile would redirect the first one's text.
    g_fieldBuffer = buffer;
    // maxLength is passed twice: as a limit for the entry and as the number StoreEnteredText is
    // given back.
    OpenTextEntry(owner, StoreEnteredText, title, maxLength, maxLength, buffer, 0, entryType, nullptr);
}

void StoreEnteredText(Screen*, const char* text, int32_t maxLength) {
    // A length of 0 or less must stop here, because a negative one would become a huge size in the
    // cast below.
    if (!g_fieldBuffer || !text || maxLength <= 0) return;
    CopyCodedText(g_fieldBuffer, text, static_cast<size_t>(maxLength));
}

} // namespace qv
