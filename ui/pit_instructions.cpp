/*
 * Lets the driver change what is asked of the next pit stop and lays out the panel that shows it.
 * PitInstructionKey writes a change at once into g_settings or the car's pitSetup and starts
 * car.race.strategyCountdown instead of sending. DrawPitInstructions has
 * ChoosePitInstructionsPanel turn the same state into placed text lines, then fits and draws them.
 * PitRowAvailable decides for both sides which rows exist, so that keys, layout and box height
 * agree.
 */
#include "ui/pit_instructions.h"

#include "core/settings.h"
#include "core/text_codes.h"
#include "gfx/colour_packing.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "race/driver_profile.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "ui/in_race_display.h"
#include "ui/info_pages.h"
#include "ui/interface_boxes.h"
#include "ui/live_settings.h"
#include "ui/messages.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// Each accepted change writes this value afresh, so a run of key presses keeps putting the send
// off.
constexpr int32_t kPitSendSteps = 100;
constexpr float kPitLineHeight = 0.05f;
constexpr float kPitTextHeight = 0.04f;
constexpr float kPitCharacterWidth = 0.02f;
constexpr float kPitPsiPerKpa = 0.14498821f;
constexpr uint32_t kPitTitleArgb = 0xFFA0A0F0;

// A value not yet in effect takes the first colour even on the selected row, so the selection
// highlight is missing there until the values match.
uint32_t PitRowColour(int32_t row, bool inEffect) {
    if (!inEffect) return PackColour(250, 140, 120);
    return row == g_infoPages.selectedEntry ? PackColour(255, 255, 160) : PackColour(200, 200, 200);
}

bool PitSymmetric(const CarSetup& s) {
    return (s.flags & SETUP_SYMMETRIC) != 0;
}

// Compares the whole setup byte by byte, flags included, so flipping symmetry alone already
// counts. A car without a fitted setup never differs.
bool PitSetupDiffers(const CarObject& car) {
    return car.setup != nullptr && std::memcmp(&car.pitSetup, car.setup, sizeof car.pitSetup) != 0;
}

bool PressureInBar() {
    return g_driverProfile.pressureDisplay != 0;
}

// Rows 4..9 are the front axle's (setup axle 1), 10..15 the rear's (axle 0).
size_t AxleOfRow(int32_t row) {
    return row < 10 ? 1 : 0;
}

const char* TyreTypeName(uint8_t type) {
    return *TyreTypeTable()[std::min<size_t>(type, kTyreTypeCount - 1)].name;
}

// Widens before adding, so 0 with a step of -1 becomes -1 and is held at low rather than wrapping
// to 255. The std::max keeps the clamp valid if high is below low; the value then becomes low.
int32_t StepByte(uint8_t& value, int32_t step, int32_t low, int32_t high) {
    value = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(value) + step, low, std::max(low, high)));
    return value;
}

void StepPressure(CarObject& car, size_t axle, uint16_t& pressure, int32_t step) {
    int32_t low = 0, high = 0;
    car.GetTyrePressureRange(static_cast<int32_t>(axle), low, high);
    pressure = static_cast<uint16_t>(std::clamp(static_cast<int32_t>(pressure) + step, low, std::max(low, high)));
}

// Adding kPitRowCount keeps the sum from going negative: up from row 0 is (0 - 1 + 16) % 16 = 15.
// With symmetric wheels and no rear wing, 15, 14 and 13 are passed over and 12 is chosen.
int32_t NextAvailableRow(const CarObject& car, int32_t from, int32_t direction) {
    int32_t row = from;
    for (int32_t tries = 0; tries < kPitRowCount; ++tries) {
        row = (row + direction + kPitRowCount) % kPitRowCount;
        if (PitRowAvailable(car, row)) return row;
    }
    return from;
}

// The strategy bytes in effect: the ones the slot has as last sent.
std::array<uint8_t, 4> OwnStrategy() {
    // The order must match join.strategy, as the panel compares the two index by index: 1 is the
    // fuel to add, 2 the tyre limit, 3 the byte whose bit 0 asks for repair.
    return {g_settings.fuelStart, g_settings.fuelPit, g_settings.tyreLimit, g_settings.strategy};
}

} // namespace

// The aero entries are ordered like the setup axles, 1 front and 0 rear. Numbers outside 0 to 15
// are refused, so callers can test a stale selection directly.
bool PitRowAvailable(const CarObject& car, int32_t row) {
    switch (row) {
    case 7:
    case 8:
    case 13:
    case 14:
        return !PitSymmetric(car.pitSetup);
    case 9:
        return (car.aero[1].flags & 1) != 0;
    case 15:
        return (car.aero[0].flags & 1) != 0;
    default:
        return row >= 0 && row < kPitRowCount;
    }
}

void PitInstructionKey(CarObject& car, int32_t key) {
    int32_t& row = g_infoPages.selectedEntry;
    if (!PitRowAvailable(car, row)) row = 0;
    const InfoPageKey action = ReadInfoPageKey(key);
    if (!action.taken) return;
    if (action.move != 0) {
        row = NextAvailableRow(car, row, action.move);
        return;
    }
    const int32_t step = action.step;
    CarSetup& pit = car.pitSetup;
    // Pressures are stored in kPa, so the step suits the unit shown: 5 kPa is 0.05 bar and 7 kPa
    // is about 1 psi.
    const int32_t pressureStep = (PressureInBar() ? 5 : 7) * step;
    switch (row) {
    case 0:
        StepByte(g_settings.fuelPit, step, 0, 100);
        break;
    case 1:
        StepByte(g_settings.tyreLimit, 5 * step, 0, 90);
        break;
    case 2:
        // A requested setup change locks the repair choice, and the row then shows that request
        // instead. Returning here also leaves the countdown alone, as nothing changed.
        if (PitSetupDiffers(car)) return;
        g_settings.strategy ^= 1;
        break;
    case 3:
        // The mirroring runs whichever way the flag went. Turning symmetry on also hides rows 7,
        // 8, 13 and 14, so the right-hand values can't be stepped meanwhile.
        pit.flags ^= SETUP_SYMMETRIC;
        pit.MirrorLeftToRight();
        break;
    case 4:
    case 10: {
        int32_t low = 0, high = 0;
        car.GetTyreTypeRange(low, high);
        StepByte(pit.axle[AxleOfRow(row)].tyreType, step, low, high);
        break;
    }
    case 5:
    case 11:
        // Camber is stored as 0 to 90 with 45 as zero, in tenths: 50 is shown as 0.5 and 0 as
        // -4.5.
        StepByte(pit.axle[AxleOfRow(row)].camberLeft, step, 0, 90);
        break;
    case 7:
    case 13:
        StepByte(pit.axle[AxleOfRow(row)].camberRight, step, 0, 90);
        break;
    case 6:
    case 12:
        StepPressure(car, AxleOfRow(row), pit.axle[AxleOfRow(row)].pressureLeft, pressureStep);
        break;
    case 8:
    case 14:
        StepPressure(car, AxleOfRow(row), pit.axle[AxleOfRow(row)].pressureRight, pressureStep);
        break;
    case 9:
        StepByte(pit.frontWing, step, car.wings[4], car.wings[5]);
        break;
    case 15:
        StepByte(pit.rearWing, step, car.wings[0], car.wings[1]);
        break;
    default:
        return;
    }
    // Setup rows too: the pit setup travels with the strategy, as the slot's choice.
    car.race.strategyCountdown = kPitSendSteps;
}

// Builds the panel as data, without drawing. The height comes from the available rows before a
// line is placed; then two cursors run down the panel, y for the left column and right for the
// figures beside it. A change to the left column's spacing needs the same change in the line count
// behind panel.top.
PitInstructionsPanel ChoosePitInstructionsPanel(const CarObject& car) {
    PitInstructionsPanel panel;
    const RacePlayer* player = FindRacePlayer(&car);
    if (player == nullptr) return panel;
    // Claims the next line and returns its buffer for snprintf to fill. There is no bounds check:
    // the fullest panel has 24 lines, 19 left and 5 right, against room for 32.
    const auto add = [&panel](float y, uint32_t colour, bool right = false) -> char* {
        PitInstructionsPanel::Line& line = panel.lines[static_cast<size_t>(panel.lineCount++)];
        line.y = y;
        line.colour = colour;
        line.rightAligned = right;
        return line.text.data();
    };
    const size_t size = PitInstructionsPanel::Line{}.text.size();
    if (car.isRemote != 0) {
        panel.top = 1 - kPitLineHeight * 2 - 0.04f;
        const float y = panel.top + 0.02f;
        if (car.setup != nullptr)
            std::snprintf(add(y, kPitTitleArgb), size, "%s : %s %s / %s %s", msg::PitTyresLabel, msg::LiveFrontTitle,
                          TyreTypeName(car.setup->axle[1].tyreType), msg::LiveRearTitle,
                          TyreTypeName(car.setup->axle[0].tyreType));
        const char* const views[] = {msg::ViewFollow, msg::ViewHeli, msg::ViewExternal, msg::ViewInCar,
                                     msg::ViewCustom};
        const char* view = car.race.viewByte < std::size(views) ? views[car.race.viewByte] : msg::ViewNone;
        std::snprintf(add(y + kPitLineHeight, kPitTitleArgb), size, "%s : %s", msg::PitViewLabel, view);
        return panel;
    }

    for (int32_t row = 0; row < kPitRowCount; ++row)
        if (PitRowAvailable(car, row)) ++panel.rows;
    // The 4 covers the first line, the two axle headings and the two half-line gaps above them.
    // Symmetric wheels with both wings show 12 rows, so the box takes 16 lines and its top is 1 -
    // 0.8 - 0.04 = 0.16.
    const float lines = static_cast<float>(4 + panel.rows);
    panel.top = 1 - kPitLineHeight * lines - 0.04f;
    float y = panel.top + 0.02f;

    // The right column: the fuel figures, the race's length.
    const bool local = player->join.kind == PLAYER_LOCAL_HUMAN;
    // Only a local human's values come from g_settings and can differ from those sent. Another
    // slot is compared with itself, so its rows never take the "differs" colour.
    const std::array<uint8_t, 4> strategy = local ? OwnStrategy() : player->join.strategy;
    const std::array<uint8_t, 4>& sent = player->join.strategy;
    float right = y + kPitLineHeight;
    const uint32_t fuelColour = PitRowColour(0, strategy[1] == sent[1]);
    if (car.fuelCapacity > 0) {
        // Average use per lap as a percentage of the tank: 6 units over 3 laps with a capacity of
        // 50 gives 4. The checks also keep the division from meeting zero laps.
        if (car.race.fuelLaps > 0 && car.race.fuelUsedSum > 0) {
            std::snprintf(add(right, fuelColour, true), size, msg::FuelPerLap,
                          static_cast<double>(car.race.fuelUsedSum / car.race.fuelLaps * 100 / car.fuelCapacity));
            right += kPitLineHeight;
        }
        std::snprintf(add(right, fuelColour, true), size, msg::FuelInTank,
                      static_cast<double>(car.fuel * 100 / car.fuelCapacity));
        right += kPitLineHeight;
    }
    if (IsQualifyingEnabled()) {
        std::snprintf(add(right, kPitTitleArgb, true), size, "%s", FormatQualifyText(g_raceSetup.qualifyingMinutes).c_str());
        right += kPitLineHeight;
    }
    std::snprintf(add(right, kPitTitleArgb, true), size, "%s", FormatRaceLengthText(g_raceSetup.raceLength).c_str());

    // The first line.
    if (IsPitStopRequired())
        std::snprintf(add(y, kPitTitleArgb), size, car.race.pitStops > 0 ? "%s ^2%s" : "%s ^1%s",
                      msg::HudPitStopRequired, car.race.pitStops > 0 ? msg::PitRequiredOk : msg::HudPitRequiredYes);
    else
        std::snprintf(add(y, kPitTitleArgb), size, "%s", msg::PitInstructions);
    if (local) {
        // A negative index means the name held in g_settings, a valid one a setup of the car's
        // definition; an index past that list shows no name.
        const char* name = car.setupIndex < 0 ? g_settings.setupName
                           : static_cast<size_t>(car.setupIndex) < car.definitionSetups.size()
                               ? car.definitionSetups[static_cast<size_t>(car.setupIndex)].name.data()
                               : "";
        std::snprintf(add(y, kPitTitleArgb, true), size, "%.*s", 15, name);
    }
    y += kPitLineHeight;

    // Rows 0..3: the strategy.
    std::snprintf(add(y, fuelColour), size, msg::FuelInPit, static_cast<double>(strategy[1]));
    y += kPitLineHeight;
    char* tyres = add(y, PitRowColour(1, strategy[2] == sent[2]));
    if (strategy[2] == 0)
        std::snprintf(tyres, size, "%s", msg::TyreChangeAlways);
    else
        std::snprintf(tyres, size, msg::TyreChangeWear, static_cast<double>(strategy[2]));
    y += kPitLineHeight;
    // This is the test that locks the repair choice in PitInstructionKey; the two must stay alike.
    if (PitSetupDiffers(car))
        std::snprintf(add(y, PitRowColour(2, true)), size, "%s", msg::SetupChangesRequested);
    else
        std::snprintf(add(y, PitRowColour(2, (strategy[3] & 1) == (sent[3] & 1))), size, msg::RepairDamage,
                      (strategy[3] & 1) ? msg::RepairYes : msg::RepairNo);
    y += kPitLineHeight;
    const CarSetup& pit = car.pitSetup;
    std::snprintf(add(y, PitRowColour(3, true)), size, msg::WheelsAre,
                  PitSymmetric(pit) ? msg::Symmetric : msg::Asymmetric);
    y += kPitLineHeight;

    // Rows 4..15: the requested setup, front axle then rear.
    const CarSetup current = car.setup != nullptr ? *car.setup : pit;
    const bool bar = PressureInBar();
    // Turns kPa into the unit shown: 220 becomes 2.2 bar or about 31.9 psi.
    const float pressureScale = bar ? 0.01f : kPitPsiPerKpa;
    const char* pressureFormat = bar ? msg::PitPressureBar : msg::PitPressurePsi;
    for (const int32_t first : {4, 10}) {
        const size_t axle = AxleOfRow(first);
        const CarSetupAxle& want = pit.axle[axle];
        const CarSetupAxle& now = current.axle[axle];
        y += 0.025f;
        std::snprintf(add(y, kPitTitleArgb), size, "%s", first == 4 ? msg::LiveFrontTitle : msg::LiveRearTitle);
        y += kPitLineHeight;
        const bool adjust = car.axles[axle].suspensionType == SUSPENSION_STRUT ||
                            car.axles[axle].suspensionType == SUSPENSION_DOUBLE_WISHBONE;
        const char* camberFormat = adjust ? msg::PitCamberAdjust : msg::PitCamber;
        // Writes an optional side label, then the requested value and its change from the fitted
        // one. Camber 50 requested over 40 fitted arrives as 5 and -5, and scale 0.1 makes that
        // 0.5 with a change of 1.0.
        const auto sideText = [&](int32_t side, const char* format, float requested, float was, float scale,
                                  char* out) {
            int n = 0;
            if (side != 0) n = std::snprintf(out, size, "%s ", side < 0 ? msg::PitSideLeft : msg::PitSideRight);
            std::snprintf(out + n, size - static_cast<size_t>(n), format, static_cast<double>(requested * scale),
                          static_cast<double>((requested - was) * scale));
        };
        const int32_t side = PitSymmetric(pit) ? 0 : -1;
        for (int32_t row = first; row < first + 6; ++row) {
            // Must skip the same rows as the count above, or the text would overrun the box or
            // leave it part empty.
            if (!PitRowAvailable(car, row)) continue;
            char* out = add(y, PitRowColour(row, true));
            switch (row - first) {
            case 0:
                std::snprintf(out, size, msg::PitTyreType, TyreTypeName(want.tyreType), TyreTypeName(now.tyreType));
                break;
            case 1:
                sideText(side, camberFormat, want.camberLeft - 45.0f, now.camberLeft - 45.0f, 0.1f, out);
                break;
            case 2:
                sideText(side, pressureFormat, want.pressureLeft, now.pressureLeft, pressureScale, out);
                break;
            case 3:
                sideText(1, camberFormat, want.camberRight - 45.0f, now.camberRight - 45.0f, 0.1f, out);
                break;
            case 4:
                sideText(1, pressureFormat, want.pressureRight, now.pressureRight, pressureScale, out);
                break;
            default: {
                const float requested = first == 4 ? pit.frontWing : pit.rearWing;
                const float was = first == 4 ? current.frontWing : current.rearWing;
                sideText(0, msg::PitWing, requested, was, 1, out);
                break;
            }
            }
            y += kPitLineHeight;
        }
    }
    return panel;
}

void FormatDashboardSettingLine(const CarObject& car, char* out, size_t size) {
    if (size == 0) return;
    if (g_infoPages.page == kInfoPagePitInstructions)
        std::snprintf(out, size, "%s", msg::PitInstructions);
    else
        FormatLiveSettingText(car, out, size);
}

void DrawPitInstructions(CarObject& car) {
    // Looking at a remote car leaves the driver's own selection alone.
    if (car.isRemote == 0 && !PitRowAvailable(car, g_infoPages.selectedEntry)) g_infoPages.selectedEntry = 0;
    const PitInstructionsPanel panel = ChoosePitInstructionsPanel(car);
    if (panel.lineCount == 0) return;
    DrawPanelBox(RgbColour{}, false, kHudRightPanelLeft, panel.top, 1, 1, 0, false);
    const int32_t page = TranslationCodePage();
    const float room = kHudPanelTextRight - kHudPanelTextLeft;
    for (int32_t i = 0; i < panel.lineCount; ++i) {
        const PitInstructionsPanel::Line& line = panel.lines[static_cast<size_t>(i)];
        // The left column has 0.7 of the room and the right 0.3; a remote car's lines all of it.
        const float share = car.isRemote != 0 ? 1.0f : line.rightAligned ? 0.3f : 0.7f;
        const float lineRoom = share * (room - 0.02f);
        float width = kPitCharacterWidth;
        const float measured = MeasureText(line.text.data(), width, page);
        // Text is narrowed but never widened: a line measuring 0.5 with room for 0.4 gets 0.8 of
        // the character width, 0.016 instead of 0.02.
        if (measured > lineRoom && measured > 0) width *= lineRoom / measured;
        // Measured again because the width may just have shrunk; the earlier measure would start
        // the text too far left.
        const float x = line.rightAligned ? kHudPanelTextRight - MeasureText(line.text.data(), width, page)
                                          : kHudPanelTextLeft;
        DrawTextAt(line.text.data(), x, line.y, width, kPitTextHeight, line.colour, -1, page);
    }
}

} // namespace qv
