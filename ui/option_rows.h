// The pieces most screens are built from: the title bar, rows of a label and
// a value with an optional help button laid out by one of 14 column layouts,
// the screen buttons in the bottom corners, scroll bars, colour sliders and
// text fields.
//
// Main thread only.
#pragma once

#include "ui/control_list.h"

#include <array>
#include <cstdint>

namespace qv {

struct OptionRowLayout {
    float labelX0, labelX1;
    float valueX0, valueX1;
    float helpX0, helpX1;
    float height;
};
inline constexpr int32_t kOptionRowLayoutCount = 14;
extern const std::array<OptionRowLayout, kOptionRowLayoutCount> kOptionRowLayouts;
// The layout the row adders use (BeginOptionPage chooses it).
const OptionRowLayout& CurrentRowLayout();

// Texts a choice, cycle or flag row shows: a table of text variables.
using TextTable = const char* const* const*;

// Chooses the layout the row adders use (a page without a title bar).
void SelectOptionRowLayout(int32_t layoutIndex);
// Chooses the layout, moves the message lines below the title and adds the
// title bar (in code page 0 when `plain`).
void BeginOptionPage(const char* title, int32_t layoutIndex, bool plain = false);

// Page labels are drawn for a light picture behind them: outside a race,
// where no picture is shown, an even grey is laid over the whole window
// first; over a race the race shows through.
inline constexpr uint32_t kPageBackdropColour = 0xFF74787Cu;
void AddPageBackdrop();

// Screen buttons in the bottom corners; a null text takes "back", "OK" or "GO".
InterfaceControl* AddBackButton(Screen* owner, ControlWord value, ControlCallback callback, const char* text = nullptr);
InterfaceControl* AddOkButton(Screen* owner, ControlWord value, ControlCallback callback);
InterfaceControl* AddBottomButton(Screen* owner, ControlWord value, ControlCallback callback, const char* text,
                                  RgbColour* style);
InterfaceControl* AddGoButton(Screen* owner, ControlWord value, ControlCallback callback, const char* text = nullptr,
                              float extraWidth = 0);
InterfaceControl* AddLowerRightButton(Screen* owner, ControlWord value, ControlCallback callback, const char* text,
                                      RgbColour* style);
// The previous and next page buttons (values 0 and 1).
void AddPageButtons(Screen* owner, ControlCallback callback);

// Rows at top y of the current layout; a null topic adds no help button.
void AddOptionButton(Screen* owner, const char* text, float y, ControlWord value, ControlCallback callback);
void AddOptionTab(Screen* owner, const char* text, float y, ControlWord value, ControlCallback callback,
                  RgbColour* style);
void AddMenuButton(Screen* owner, const char* text, const char* note, float y, ControlWord value,
                   ControlCallback callback);
void AddOptionCycleRow(Screen* owner, const char* label, float y, int32_t* value, int32_t count, TextTable texts,
                       ControlCallback change, const char* topic);
void AddOptionInfoRow(Screen* owner, const char* label, float y, const char* text, const char* topic);
// order 1 lists the choices backwards; 2 lets a click on the chosen one clear
// the choice (-1); 3 calls `change` from the chosen button too.
void AddOptionChoiceRow(Screen* owner, const char* label, float y, int32_t* value, int32_t count, TextTable texts,
                        ControlCallback change, const char* topic, int32_t order);
void AddOptionFlagRow(Screen* owner, const char* label, float y, int32_t* flags, int32_t mask, TextTable texts,
                      ControlCallback change);
// A text field of kind 8, 9 (shown as bullets) or 10 (single-byte text).
void AddOptionFieldRow(Screen* owner, const char* label, float y, char* buffer, int32_t maxLength,
                       const char* topic, uint8_t kind);
void AddOptionTextRow(Screen* owner, const char* label, float y, char* buffer, int32_t maxLength, const char* topic);
void AddOptionPasswordRow(Screen* owner, const char* label, float y, char* buffer, int32_t maxLength,
                          const char* topic);
void AddOptionPlainTextRow(Screen* owner, const char* label, float y, char* buffer, int32_t maxLength,
                           const char* topic);
void AddTextFieldAt(Screen* owner, const char* label, float labelX0, float fieldX0, float fieldX1, float y,
                    char* buffer, int32_t maxLength);
// Decrease and increase buttons (values buttonValue and buttonValue + 1)
// around the shown number; without a callback they are greyed and do nothing.
void AddOptionStepperRow(Screen* owner, const char* label, const char* format, float y, int32_t buttonValue,
                         int32_t shownValue, ControlCallback callback, const char* topic);
void AddOptionValueButtonRow(Screen* owner, const char* label, float y, const char* text, ControlWord value,
                             ControlCallback callback, const char* topic);
// The label is the format showing the value ("%.2f").
void AddOptionSliderRow(Screen* owner, const char* format, float y, float* value, float minimum, float maximum,
                        ControlCallback callback);
void AddOptionAngleSliderRow(Screen* owner, const char* format, float y, float* radians, float minimum,
                             float maximum, ControlCallback callback);
// A swatch on the left half and red, green and blue byte sliders on the right.
void AddColourSliders(Screen* owner, bool marked, float x0, float y0, float x1, float y1, RgbColour* colour,
                      int32_t minimum, int32_t maximum, ControlCallback callback);
void AddOptionColourRow(Screen* owner, const char* label, float y, RgbColour* colour, int32_t minimum,
                        int32_t maximum, ControlCallback callback);
// Arrows, a thumb when there is room, and a wheel area over the list and the bar.
void AddScrollBar(Screen* owner, float listX0, float barX0, float y0, float barX1, float y1, int32_t* firstRow,
                  int32_t shownRows, int32_t totalRows);

// The help button's callback: the help screen for the topic over the owner.
void OpenHelpTopicCallback(Screen* owner, const ControlWord& topic, const ControlWord& label);
// Opens the text entry for a field's buffer; the entered text is stored back by StoreEnteredText.
void OpenFieldEntry(Screen* owner, int32_t maxLength, char* buffer, const char* title, int32_t entryType);
// Copies at most maxLength - 1 bytes of the text into the remembered buffer,
// never splitting a double-byte character, and terminates it.
void StoreEnteredText(Screen* owner, const char* text, int32_t maxLength);

} // namespace qv
