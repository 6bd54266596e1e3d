// The timing panel of the in-race display: the viewed car's times at the
// top right (qualifying or race time left, the running lap, the best lap,
// the last split or lap, a penalty) under the lap counter and the race
// position in large characters.
//
// The lines are chosen from the race state (`ChooseHudTimingPanel`) and
// drawn as value and label, values right-aligned at x 0.98. Main thread only.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstdint>

namespace qv {

class CarObject;
struct RaceState;

struct HudTimingLine {
    const char* label = "";
    std::array<char, 24> value{};
    RgbColour colour{255, 255, 255, 0};
};

struct HudTimingPanel {
    std::array<HudTimingLine, 6> lines{};
    int32_t lineCount = 0;
    std::array<char, 16> lapCounter{}; // "lap/laps" or "lap"; empty before the start
    std::array<char, 8> position{};    // the place in the race order; empty without one
};

inline constexpr RgbColour kTimingWhite{255, 255, 255, 0};
inline constexpr RgbColour kTimingOrange{255, 150, 20, 0};
inline constexpr RgbColour kTimingSlower{250, 140, 120, 0};
inline constexpr RgbColour kTimingFaster{160, 255, 160, 0};
inline constexpr RgbColour kTimingPenalty{255, 40, 40, 0};

HudTimingPanel ChooseHudTimingPanel(const CarObject& car, const RaceState& race);
// The panel at the top right, `positionColour` for the place (the flag yellow).
void DrawHudTimingPanel(const HudTimingPanel& panel, const RgbColour& positionColour);

} // namespace qv
