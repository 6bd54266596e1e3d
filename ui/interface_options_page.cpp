/*
 * Adds the page's controls anew each frame: colour and opacity rows bound to the fields of
 * g_interfaceColours, geometry buttons and the style samples. A geometry button carries an index
 * from 0 to 5 to InterfaceGeometryButton, which resets a pair or opens a text entry; the typed
 * answer returns with the same index to SetInterfaceGeometry. Row helpers take their positions
 * from the current row layout, so that must be selected before a column is added.
 */
#include "ui/interface_options_page.h"

#include "core/message_table.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "scene/view_layout.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/screen_messages.h"
#include "ui/settings_saving.h"
#include "ui/text_entry_dialog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

constexpr int32_t kInterfaceLeftLayout = 12;
constexpr int32_t kInterfaceRightLayout = 13;
constexpr int32_t kGeometryTextLength = 8;

struct InterfaceOptionsPage : Screen {
    // Order: centre x, centre y, scale x, scale y. They live in the page so the pointers given to
    // AddControl stay valid after AddGeometryRow returns.
    std::array<std::array<char, 16>, 4> geometryTexts{};
};

void ApplyColoursCallback(Screen*, const ControlWord&, const ControlWord&) {
    ApplyInterfaceColours();
}

void GeometryCallback(Screen* page, const ControlWord&, const ControlWord& which) {
    InterfaceGeometryButton(page, which.As<int32_t>());
}

void NothingCallback(Screen*, const ControlWord&, const ControlWord&) {}

// The index is row * 3 + column: 0 to 2 for the centre, 3 to 5 for the scale. The third column is
// the reset button and has no value, so 2, 5 and unknown indices give null.
float* GeometryValue(int32_t which) {
    ConfigSettings& s = g_settings;
    switch (which) {
    case 0:
        return &s.screenCx;
    case 1:
        return &s.screenCy;
    case 3:
        return &s.screenXmul;
    case 4:
        return &s.screenYmul;
    default:
        return nullptr;
    }
}

const char* GeometryName(int32_t which) {
    switch (which) {
    case 0:
        return "centre X";
    case 1:
        return "centre Y";
    case 3:
        return "X scale";
    default:
        return "Y scale";
    }
}

void TypedGeometry(Screen* page, const char* text, int32_t which) {
    SetInterfaceGeometry(page, text, which);
}

// A typed number: digits (after blanks, a sign and a point) begin it, and it is finite.
bool ReadTypedNumber(const char* text, float& value) {
    // "-.5" passes, since the sign and the point are skipped and 5 is a digit; "-" and "x1" fail.
    // Parsing starts again at the sign, kept in `start`. The cast is needed because isdigit is
    // undefined for negative char values.
    const char* p = text;
    while (*p == ' ') ++p;
    const char* start = p;
    if (*p == '-' || *p == '+') ++p;
    if (*p == '.') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    value = ParseFloat(start);
    // A NaN would slip through the range test in SetInterfaceGeometry, where both comparisons
    // would be false.
    return std::isfinite(value);
}

// Labels and colours pair up by position and must both hold `count` entries. Each colour takes two
// row heights, and `y` comes back at the first free row: nine colours move it by 18 heights.
void AddColourColumn(const char* const* labels, RgbColour* const* colours, size_t count, float& y,
                     ControlCallback callback) {
    const float h = CurrentRowLayout().height;
    for (size_t i = 0; i < count; ++i) {
        AddOptionColourRow(nullptr, labels[i], y, colours[i], 0, 255, callback);
        y += 2 * h;
    }
}

void AddGeometryRow(InterfaceOptionsPage* page, const char* label, float y, int32_t first) {
    const OptionRowLayout& l = CurrentRowLayout();
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + l.height, {}, label, {}, {}, CTL_TEXT_NO_BOX,
               &g_interfaceColours.textUnselected, nullptr);
    const float third = (l.valueX1 - l.valueX0) / 3;
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t which = first + i;
        const char* text = "reset";
        if (i < 2) {
            // Maps the two value buttons of each row to the four buffers: `first` 0 gives 0 and 1,
            // `first` 3 gives 2 and 3.
            auto& buffer = page->geometryTexts[static_cast<size_t>(first / 3 * 2 + i)];
            std::snprintf(buffer.data(), buffer.size(), i == 0 ? "x %.2f" : "y %.2f",
                          static_cast<double>(*GeometryValue(which)));
            text = buffer.data();
        }
        AddControl(page, l.valueX0 + third * static_cast<float>(i), y, l.valueX0 + third * static_cast<float>(i + 1),
                   y + l.height, which, text, {}, {}, CTL_BUTTON, &g_interfaceColours.textUnselected,
                   GeometryCallback);
    }
}

void CloseInterfacePage(Screen* page, const ControlWord&, const ControlWord&) {
    CloseScreen(page);
}

// Once the page is no longer alive, this saves, deletes it and returns null, so the caller must
// drop its pointer.
Screen* InterfaceOptionsFrame(Screen* screen) {
    auto* page = static_cast<InterfaceOptionsPage*>(screen);
    if (!page->alive) {
        SaveSettingsClosingPage();
        delete page;
        return nullptr;
    }
    RunSubScreen(page);
    if (ScreenIsBlocked(page)) return page;
    InterfaceColours& c = g_interfaceColours;

    BeginOptionPage(msg::DisplayInterfaceButton, kInterfaceLeftLayout);
    const float h = CurrentRowLayout().height;
    float y = -0.75f;
    AddOptionSliderRow(nullptr, "Big opacity %.2f", y, &c.bigOpacity, 0, 1, ApplyColoursCallback);
    y += h;
    const char* const bigLabels[] = {"Big colour", "Big text"};
    RgbColour* const bigColours[] = {&c.bigCol, &c.bigText};
    AddColourColumn(bigLabels, bigColours, std::size(bigLabels), y, nullptr);
    AddOptionSliderRow(nullptr, "Button opacity %.2f", y, &c.buttonOpacity, 0, 1, ApplyColoursCallback);
    y += h;
    const char* const buttonLabels[] = {"Button colour", "Text unselected", "Text selected", "Text unavailable",
                                        "Text string",   "Title colour",    "Button green",  "Button red",
                                        "Button alternate"};
    RgbColour* const buttonColours[] = {&c.buttonCol,  &c.textUnselected, &c.textSelected,
                                        &c.textUnavailable, &c.textString, &c.titleGrey,
                                        &c.buttonGreen, &c.buttonRed, &c.buttonAlt};
    AddColourColumn(buttonLabels, buttonColours, std::size(buttonLabels), y, nullptr);

    // From here CurrentRowLayout gives the right column, which AddColourColumn and AddGeometryRow
    // read for themselves, so `y` starts at the top again.
    SelectOptionRowLayout(kInterfaceRightLayout);
    y = -0.75f;
    const char* const mapLabels[] = {"Small map light", "Small map dark", "Car 1 lap ahead",
                                     "Car ahead",       "AI ahead",       "Own car",
                                     "AI behind",       "Car behind",     "Car 1 lap behind"};
    RgbColour* const mapColours[] = {&c.smallMapLight, &c.smallMapDark, &c.carLapAhead, &c.carAhead,    &c.aiAhead,
                                     &c.ownCar,        &c.aiBehind,     &c.carBehind,   &c.carLapBehind};
    AddColourColumn(mapLabels, mapColours, std::size(mapLabels), y, ApplyColoursCallback);
    AddGeometryRow(page, "Interface centre", y, 0);
    AddGeometryRow(page, "Interface scale", y + h, 3);

    // Style samples.
    AddControl(page, 0.6f, 0.75f, 0.95f, 0.8f, {}, "Test button", {}, {}, CTL_BUTTON, &c.textUnselected,
               NothingCallback);
    AddControl(page, 0.6f, 0.85f, 0.95f, 0.95f, {}, "Big button", {}, {}, CTL_PARAM_BUTTON, &c.bigText,
               NothingCallback);
    AddBackButton(page, 0, CloseInterfacePage);
    return page;
}

} // namespace

Screen* CreateInterfaceOptionsPage(Screen* parent) {
    auto* page = new InterfaceOptionsPage;
    InitScreen(page, parent, InterfaceOptionsFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

void InterfaceGeometryButton(Screen* page, int32_t which) {
    ConfigSettings& s = g_settings;
    if (which == 2 || which == 5) {
        if (which == 2)
            s.screenCx = s.screenCy = 0;
        else
            s.screenXmul = s.screenYmul = 1;
        ComputeViewLayout();
        return;
    }
    if (GeometryValue(which) == nullptr) return;
    char title[64];
    std::snprintf(title, sizeof title, msg::EnterNewValueFor, GeometryName(which));
    OpenTextEntry(page, TypedGeometry, title, kGeometryTextLength, which, nullptr, 0, ENTRY_ANY_TEXT, nullptr);
}

void SetInterfaceGeometry(Screen* page, const char* text, int32_t which) {
    float* value = GeometryValue(which);
    if (value == nullptr || text == nullptr) return;
    const bool centre = which < 2;
    const float low = centre ? -0.5f : 0.5f, high = centre ? 0.5f : 1.0f;
    float typed = 0;
    if (!ReadTypedNumber(text, typed)) {
        ShowScreenMessage(page, GetNumberedText(MSGNUM_PARAMETER_INVALID));
        return;
    }
    // The test comes before rounding, and the limits are whole hundredths, so rounding cannot
    // leave the range: 0.756 becomes 0.76, while 1.004 is refused although it would round to 1.
    if (typed < low || typed > high) {
        ShowScreenMessageF(page, msg::ValueMustBeBetween, static_cast<double>(low), static_cast<double>(high));
        return;
    }
    *value = std::round(typed * 100) / 100;
    ComputeViewLayout();
}

// The right edge lies at scaleX * 0.95 + centreX on the screen; what goes past 1 is divided by the
// scale to get interface units, and 0.05 more keeps a margin. Centre 0.5 with scale 1 gives 1.45,
// so dx = 0.45 + 0.05 = 0.5 and the box spans 0.1 to 0.45, ending at 0.95 on the screen. The max
// keeps a box that already fits from moving outwards. The scale must not be zero.
ButtonBox InterfaceButtonBox(float centreX, float centreY, float scaleX, float scaleY) {
    const float dx = std::max(0.0f, ((scaleX * 0.95f + centreX) - 1) / scaleX + 0.05f);
    const float dy = std::max(0.0f, ((scaleY * 0.95f + centreY) - 1) / scaleY + 0.05f);
    return {0.6f - dx, 0.85f - dy, 0.95f - dx, 0.95f - dy};
}

} // namespace qv
