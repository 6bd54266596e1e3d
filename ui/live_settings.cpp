/*
 * Lets the driver change brake balance and anti-roll bars on the running car, and shows them in a
 * panel with the car's host handicaps. LiveItemAvailable decides from the car's flags which items
 * there are, and keys, selection and panel go by it. The selected row is kept in
 * g_infoPages.selectedEntry, which the key handling, the panel and the short text share. A change
 * goes straight into the car's live settings and starts the countdown for sending it. The panel is
 * first worked out as lines of text and then drawn.
 */
#include "ui/live_settings.h"

#include "core/car_catalogue.h"
#include "core/text_codes.h"
#include "gfx/colour_packing.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "net/host_handicaps.h"
#include "ui/in_race_display.h"
#include "ui/info_pages.h"
#include "ui/interface_boxes.h"
#include "ui/messages.h"
#include "vehicle/car_dashboard_block.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

constexpr int32_t kLowestBrakeBalance = 5;
constexpr int32_t kHighestBrakeBalance = 95;
constexpr float kAntiRollStep = 1000; // N/m: 1 N/mm
constexpr float kLivePanelLineHeight = 0.05f;
constexpr float kLivePanelItemGap = 0.075f; // below an item's value line
constexpr float kLivePanelTextHeight = 0.04f;
constexpr float kLivePanelCharacterWidth = 0.02f;

uint32_t SelectedColour() {
    return PackColour(255, 255, 160);
}
uint32_t RowColour() {
    return PackColour(200, 200, 200);
}
uint32_t DiffersColour() {
    return PackColour(250, 140, 120);
}
constexpr uint32_t kTitleArgb = 0xFFA0A0F0;

// The live value of an item and the one in effect (the setup's).
float LiveValue(const CarObject& car, int32_t item) {
    switch (item) {
    case LIVE_BRAKE_BALANCE:
        return static_cast<float>(car.liveSettings.brakeBalance);
    case LIVE_FRONT_ANTI_ROLL:
        return car.liveSettings.frontAntiRoll;
    default:
        return car.liveSettings.rearAntiRoll;
    }
}

float SetupValue(const CarObject& car, int32_t item) {
    // Without a setup the live value stands in for it, so the panel finds no difference to mark.
    if (car.setup == nullptr) return LiveValue(car, item);
    switch (item) {
    case LIVE_BRAKE_BALANCE:
        return car.setup->brakeBalance;
    case LIVE_FRONT_ANTI_ROLL:
        // Axle 1 is the front one and axle 0 the rear.
        return car.setup->axle[1].antiRoll;
    default:
        return car.setup->axle[0].antiRoll;
    }
}

bool AnyItemAvailable(const CarObject& car) {
    for (int32_t item = 0; item < kLiveItemCount; ++item)
        if (LiveItemAvailable(car, item)) return true;
    return false;
}

// The next available item from `from` in `direction` (+1 or -1), wrapping.
int32_t NextAvailableItem(const CarObject& car, int32_t from, int32_t direction) {
    int32_t item = from;
    for (int32_t tries = 0; tries < kLiveItemCount; ++tries) {
        // Adding the count keeps the remainder from going negative: with a count of 3, going back
        // from 0 gives (0 - 1 + 3) % 3 = 2. A start of -1 going forward tries item 0 first.
        item = (item + direction + kLiveItemCount) % kLiveItemCount;
        if (LiveItemAvailable(car, item)) return item;
    }
    // Reached when no item is available; from comes back unchanged, even if it is no item itself.
    return from;
}

// One line at the panel's text left, narrowed to the text column.
void DrawPanelLine(const char* text, float y, uint32_t colour) {
    const int32_t page = TranslationCodePage();
    const float room = kHudPanelTextRight - kHudPanelTextLeft;
    float width = kLivePanelCharacterWidth;
    const float measured = MeasureText(text, width, page);
    // Only the width shrinks, the height stays: a text 1.25 times as wide as the column is drawn
    // with characters of 0.016 instead of 0.02.
    if (measured > room && measured > 0) width *= room / measured;
    DrawTextAt(text, kHudPanelTextLeft, y, width, kLivePanelTextHeight, colour, -1, page);
}

void FormatHandicaps(const CarObject& car, char* out, size_t size) {
    CarHandicap handicap;
    // A car whose code is not in the catalogue keeps the defaults of CarHandicap.
    if (const int index = CarIndexForCode(car.fileCode.data()); index >= 0)
        handicap = g_hostHandicaps[static_cast<size_t>(index)];
    char value[48] = {};
    if (handicap.addedMass == 0 && handicap.restriction == 0) {
        std::snprintf(value, sizeof value, "%s", msg::HandicapsNone);
    } else {
        // n is where the next piece is written. Without added mass it stays 0, so the restriction
        // starts the text and no " / " is put before it.
        int n = 0;
        if (handicap.addedMass != 0) n = std::snprintf(value, sizeof value, msg::HandicapMass, handicap.addedMass);
        if (handicap.addedMass != 0 && handicap.restriction != 0)
            n += std::snprintf(value + n, sizeof value - static_cast<size_t>(n), " / ");
        if (handicap.restriction != 0)
            std::snprintf(value + n, sizeof value - static_cast<size_t>(n), msg::HandicapRestriction,
                          handicap.restriction);
    }
    std::snprintf(out, size, "%s : %s", msg::HandicapsLabel, value);
}

} // namespace

// Both bars hang on one common flag, and each can be ruled out by a flag of its own. A number that
// is no item is never available, so a stale selection is caught here too.
bool LiveItemAvailable(const CarObject& car, int32_t item) {
    const bool antiRoll = (car.flags & kCarFlagLiveAntiRoll) != 0;
    switch (item) {
    case LIVE_BRAKE_BALANCE:
        return (car.flags & kCarFlagLiveBrakeBalance) != 0;
    case LIVE_FRONT_ANTI_ROLL:
        return antiRoll && (car.flags & CARFLAG_NO_FRONT_ANTIROLL) == 0;
    case LIVE_REAR_ANTI_ROLL:
        return antiRoll && (car.flags & CARFLAG_NO_REAR_ANTIROLL) == 0;
    default:
        return false;
    }
}

void LiveSettingKey(CarObject& car, int32_t key) {
    if (!AnyItemAvailable(car)) return;
    int32_t& row = g_infoPages.selectedEntry;
    // The stored row may be no item at all or one this car lacks; starting from -1 picks the first
    // one available.
    if (row < 0 || row >= kLiveItemCount || !LiveItemAvailable(car, row)) row = NextAvailableItem(car, -1, 1);
    const InfoPageKey action = ReadInfoPageKey(key);
    if (!action.taken) return;
    // A key that moves the selection changes no value and starts no sending.
    if (action.move != 0) {
        row = NextAvailableItem(car, row, action.move);
        return;
    }
    const int32_t step = action.step;
    CarObject::LiveSettings& live = car.liveSettings;
    if (row == LIVE_BRAKE_BALANCE) {
        // Worked out as a signed number, because the field is unsigned and a step down could
        // otherwise wrap round. From 95 a step of +1 gives 96, which is clamped back to 95.
        live.brakeBalance = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(live.brakeBalance) + step,
                                                             kLowestBrakeBalance, kHighestBrakeBalance));
    } else {
        float springLow = 0, springHigh = 0, damperLow = 0, damperHigh = 0, antiRollHigh = 0;
        // The call fills in all five limits, but only the upper one for the bars is used, and it
        // serves front and rear alike.
        car.GetSuspensionLimits(springLow, springHigh, damperLow, damperHigh, antiRollHigh);
        float& bar = row == LIVE_FRONT_ANTI_ROLL ? live.frontAntiRoll : live.rearAntiRoll;
        // A value that is not finite starts again from 0. Otherwise 20000 with a step of +1
        // becomes 21000.
        const float stepped = std::isfinite(bar) ? bar + kAntiRollStep * static_cast<float>(step) : 0;
        // The upper bound is kept at 0 or more, since std::clamp needs its low bound not to exceed
        // the high one.
        bar = std::clamp(stepped, 0.0f, std::max(antiRollHigh, 0.0f));
    }
    // Set anew by each step, also by one that the limits cancelled.
    car.race.liveSettingsCountdown = kLiveSettingsSendSteps;
}

// Works out the panel's position, texts and colours without drawing. A remote car gets only the
// line of handicaps.
LiveSettingsPanel ChooseLiveSettingsPanel(const CarObject& car) {
    LiveSettingsPanel panel;
    const bool own = car.isRemote == 0;
    float lines = 1;
    if (own)
        for (int32_t item = 0; item < kLiveItemCount; ++item)
            if (LiveItemAvailable(car, item)) lines += 2.5f;
    // An item takes 0.05 + 0.075 = 0.125, which is 2.5 line heights, and the handicaps take one
    // more. The panel is built up from the bottom edge at 1: three items make 8.5 lines and a top
    // of 1 - 0.425 - 0.04 = 0.535.
    panel.top = 1 - kLivePanelLineHeight * lines - 0.04f;
    float y = panel.top + 0.02f;
    // Takes the next free line and returns its buffer for the caller to print into. The panel's
    // array has to hold two lines for each item and one for the handicaps.
    const auto add = [&panel](float at, uint32_t colour) -> char* {
        LiveSettingsPanel::Line& line = panel.lines[static_cast<size_t>(panel.lineCount++)];
        line.y = at;
        line.colour = colour;
        return line.text.data();
    };
    const size_t size = LiveSettingsPanel::Line{}.text.size();
    if (own) {
        const int32_t row = g_infoPages.selectedEntry;
        for (int32_t item = 0; item < kLiveItemCount; ++item) {
            if (!LiveItemAvailable(car, item)) continue;
            const float live = LiveValue(car, item);
            const char* title = item == LIVE_BRAKE_BALANCE     ? msg::LiveSettingsTitle
                                : item == LIVE_FRONT_ANTI_ROLL ? msg::LiveFrontTitle
                                                               : msg::LiveRearTitle;
            std::snprintf(add(y, kTitleArgb), size, "%s", title);
            // A value that differs from the setup goes before the selection: a selected row that
            // was changed shows the colour for a difference.
            const uint32_t colour = live != SetupValue(car, item) ? DiffersColour()
                                    : item == row                 ? SelectedColour()
                                                                  : RowColour();
            char* text = add(y + kLivePanelLineHeight, colour);
            if (item == LIVE_BRAKE_BALANCE)
                std::snprintf(text, size, msg::LiveBrakeBalance, static_cast<double>(live));
            else
                std::snprintf(text, size, msg::LiveAntiRoll, static_cast<double>(live * 0.001f));
            y += kLivePanelLineHeight + kLivePanelItemGap;
        }
    }
    FormatHandicaps(car, add(y, kTitleArgb), size);
    return panel;
}

void DrawLiveSettings(CarObject& car) {
    // Row 0 need not be available either; then no row shows as selected until LiveSettingKey picks
    // one. For a remote car the selection is left alone.
    if (car.isRemote == 0 && !LiveItemAvailable(car, g_infoPages.selectedEntry)) g_infoPages.selectedEntry = 0;
    const LiveSettingsPanel panel = ChooseLiveSettingsPanel(car);
    DrawPanelBox(RgbColour{}, false, kHudRightPanelLeft, panel.top, 1, 1, 0, false);
    for (int32_t i = 0; i < panel.lineCount; ++i) {
        const LiveSettingsPanel::Line& line = panel.lines[static_cast<size_t>(i)];
        DrawPanelLine(line.text.data(), line.y, line.colour);
    }
}

// Writes nothing when the size is 0 or the selected entry is no item, so the caller's buffer then
// keeps what it held.
void FormatLiveSettingText(const CarObject& car, char* out, size_t size) {
    if (size == 0) return;
    const CarObject::LiveSettings& live = car.liveSettings;
    switch (g_infoPages.selectedEntry) {
    case LIVE_BRAKE_BALANCE:
        std::snprintf(out, size, msg::DashBrakeBalance, static_cast<int>(live.brakeBalance));
        break;
    case LIVE_FRONT_ANTI_ROLL:
        // Stored in N/m and shown in N/mm: 25000 appears as 25.
        std::snprintf(out, size, msg::DashFrontAntiRoll, static_cast<double>(live.frontAntiRoll * 0.001f));
        break;
    case LIVE_REAR_ANTI_ROLL:
        std::snprintf(out, size, msg::DashRearAntiRoll, static_cast<double>(live.rearAntiRoll * 0.001f));
        break;
    default:
        break;
    }
}

} // namespace qv
