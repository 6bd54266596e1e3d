/*
 * Builds and draws the timing panel in two steps. ChooseHudTimingPanel reads the car and the race
 * state and fills a HudTimingPanel with finished texts and colours; DrawHudTimingPanel only
 * measures and places them, with no look at the race. Times are in hundredths of a second, the
 * unit of race.step, and lap timing counts from the green light or the car's own lap start.
 */
#include "ui/hud_timing_panel.h"

#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "gfx/colour_packing.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "ui/messages.h"
#include "vehicle/car_object.h"

#include <cstdio>

namespace qv {

namespace {

constexpr float kTimingPanelRight = 0.98f;
constexpr float kTimingLineWidth = 0.0225f, kTimingLineHeight = 0.04f, kTimingLineGap = 0.05f;
constexpr float kLargeWidth = 0.0675f, kLargeHeight = 0.12f;
constexpr float kTimingPanelTop = -0.99f;
// -0.85, just under the large characters; later lines follow every 0.05.
constexpr float kTimingFirstLineY = kTimingPanelTop + kLargeHeight + 0.02f;
constexpr float kTimingLabelGap = 0.02f;

// Keeps the label's pointer, not a copy, so the label must outlive the panel. A line beyond the
// array is dropped; ChooseHudTimingPanel adds at most five to its six places.
void AddTimeLine(HudTimingPanel& panel, const char* label, int32_t hundredths, const RgbColour& colour) {
    if (panel.lineCount >= static_cast<int32_t>(panel.lines.size())) return;
    HudTimingLine& line = panel.lines[static_cast<size_t>(panel.lineCount++)];
    line.label = label;
    FormatRaceTime(line.value.data(), line.value.size(), "", false, hundredths, 0);
    line.colour = colour;
}

// The place counted from 1, or 0 when the car has no slot or its slot is not in the order.
int32_t RaceOrderPlace(const CarObject& car, const RaceState& race) {
    const int32_t slot = race.FindSlotOfCar(&car);
    if (slot < 0) return 0;
    for (int32_t i = 0; i < race.orderLength; ++i)
        if (race.raceOrder[static_cast<size_t>(i)] == slot) return i + 1;
    return 0;
}

// Right-aligned at `right`, with the shadow option's black copy under it.
void DrawRightWithShadow(const char* text, float right, float y, float width, float height, uint32_t colour,
                         int32_t codePage) {
    DrawTextWithShadow(text, right - MeasureText(text, width, codePage), y, width, height, colour, codePage);
}

} // namespace

HudTimingPanel ChooseHudTimingPanel(const CarObject& car, const RaceState& race) {
    HudTimingPanel panel;
    const CarRaceFields& fields = car.race;
    // The step at which the lights turn green, in hundredths: 5 seconds give 500.
    const int32_t green = race.startLightSeconds * 100;
    if (g_sessionKind == SESSION_QUALIFY) {
        // A minute is 6000 hundredths. With 10 minutes, green at 500 and step 6500, 60000 - 6000
        // leaves 54000, which is 9 minutes. Past the end the line stays at 0 in orange.
        const int32_t left = race.qualifyMinutes * 6000 - (race.step - green);
        AddTimeLine(panel, msg::TimingQualify, left > 0 ? left : 0, left > 0 ? kTimingWhite : kTimingOrange);
    } else if (race.raceLength > kRaceLengthHoursBase && race.step >= green) {
        const int32_t elapsed = race.step - green;
        // An hour is 360000 hundredths. The total keeps counting after the race hours are over and
        // only changes colour.
        AddTimeLine(panel, msg::TimingTotal, elapsed, elapsed > GetRaceHours() * 360000 ? kTimingOrange : kTimingWhite);
    }
    // lapStart can lie ahead of the current step; testing it keeps the running time from going
    // negative.
    const bool timing = race.step >= green && race.step >= fields.lapStart && race.hotLapMode == 0;
    if (timing) {
        if (!fields.finished) {
            const int32_t running = race.step - fields.lapStart;
            if (running < kUntimedLap) AddTimeLine(panel, msg::TimingTime, running, kTimingWhite);
        }
        // 0 means no lap yet, and kUntimedLap or more marks a time that does not count; neither is
        // shown.
        if (fields.bestLap > 0 && fields.bestLap < kUntimedLap)
            AddTimeLine(panel, msg::TimingBest, fields.bestLap, kTimingWhite);
        if (fields.lastTime > 0 && fields.lastTime < kUntimedLap && fields.lapTimeDisplayTimer > 0) {
            // Only a full lap is compared with the best one, as a split covers just part of a lap.
            // With a best of 8500, a lap of 8620 gets the slower colour; an equal lap, a split, or
            // a lap without a best gets the faster one.
            const bool slower = fields.bestLap > 0 && fields.lastTime > fields.bestLap && fields.lapOrSplit != 0;
            AddTimeLine(panel, fields.lapOrSplit != 0 ? msg::TimingLap : msg::TimingSplit, fields.lastTime,
                        slower ? kTimingSlower : kTimingFaster);
        }
    }
    // Outside the timing test, so a penalty also shows in hot lap mode or before the lap starts.
    if (fields.penaltyTime > 0) AddTimeLine(panel, msg::TimingPenalty, fields.penaltyTime, kTimingPenalty);

    if (race.step >= green) {
        // The lap being driven: 3 laps done show 4. A finished car starts no further lap, so 5 of
        // 5 stays "5/5" and does not become "6/5".
        const int32_t lap = fields.lapsDone + (fields.finished ? 0 : 1);
        const int32_t laps = race.GetRaceLapCount();
        // Only a race measured in laps has a total to show; practice, qualifying and races by the
        // hour show the lap alone.
        if (race.raceLength != 0 && race.raceLength <= kRaceLengthHoursBase && g_sessionKind != SESSION_QUALIFY)
            std::snprintf(panel.lapCounter.data(), panel.lapCounter.size(), "%d/%d", lap, laps);
        else
            std::snprintf(panel.lapCounter.data(), panel.lapCounter.size(), "%d", lap);
    }
    if (const int32_t place = RaceOrderPlace(car, race); place > 0)
        std::snprintf(panel.position.data(), panel.position.size(), "%d", place);
    return panel;
}

void DrawHudTimingPanel(const HudTimingPanel& panel, const RgbColour& positionColour) {
    const auto pack = [](const RgbColour& c) { return PackColour(c.red, c.green, c.blue); };
    // The position ends one large character's width left of the lap counter, or takes the right
    // edge itself while the counter is empty.
    float left = kTimingPanelRight;
    if (panel.lapCounter[0] != '\0')
        left -= MeasureText(panel.lapCounter.data(), kLargeWidth, 0) + kLargeWidth;
    if (panel.lapCounter[0] != '\0')
        DrawRightWithShadow(panel.lapCounter.data(), kTimingPanelRight, kTimingPanelTop, kLargeWidth, kLargeHeight,
                             pack(kTimingWhite), 0);
    if (panel.position[0] != '\0')
        DrawRightWithShadow(panel.position.data(), left, kTimingPanelTop, kLargeWidth, kLargeHeight, pack(positionColour),
                             0);
    float y = kTimingFirstLineY;
    for (int32_t i = 0; i < panel.lineCount; ++i, y += kTimingLineGap) {
        const HudTimingLine& line = panel.lines[static_cast<size_t>(i)];
        const uint32_t colour = pack(line.colour);
        // The label ends 0.02 left of its own value, so its place shifts with the value's width.
        // Values use code page 0, labels the translation's page.
        const float valueWidth = MeasureText(line.value.data(), kTimingLineWidth, 0);
        DrawRightWithShadow(line.value.data(), kTimingPanelRight, y, kTimingLineWidth, kTimingLineHeight, colour, 0);
        DrawRightWithShadow(line.label, kTimingPanelRight - valueWidth - kTimingLabelGap, y, kTimingLineWidth, kTimingLineHeight, colour,
                             TranslationCodePage());
    }
}

} // namespace qv
