// Pit Instructions: the panel of the in-race display (F12) in which the
// driver tells the crew what to do at the next stop: the fuel to add, when
// to change tyres, whether to repair, and a requested setup (tyre types,
// camber, pressures, wings). The strategy bytes are the cfg.txt ones; the
// requested setup is the car's pit setup. A second after the last key both
// go out by store packet (56 and the car choice), so every machine's pit
// stop fits the same setup; until the host has a strategy value its row
// shows in the "differs" colour.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

class CarObject;

inline constexpr int32_t kInfoPagePitInstructions = 4;
inline constexpr int32_t kPitRowCount = 16;

// Rows 7, 8, 13, 14 (the right-hand values) only while the pit setup is
// asymmetric; row 9 with a front wing, row 15 with a rear wing.
bool PitRowAvailable(const CarObject& car, int32_t row);
// Enter and the arrows: up and down move to the previous or next available
// row (wrapping); right, left and Enter step the selected value by +1, -1
// or 0 within its limits and start the send count.
void PitInstructionKey(CarObject& car, int32_t key);

struct PitInstructionsPanel {
    float top = 1;
    struct Line {
        std::array<char, 96> text{};
        uint32_t colour = 0;
        float y = 0;
        bool rightAligned = false;
    };
    std::array<Line, 32> lines{};
    int32_t lineCount = 0;
    int32_t rows = 0; // the setup rows shown
};
// Nothing (no lines) for a car without a race slot.
PitInstructionsPanel ChoosePitInstructionsPanel(const CarObject& car);
// The dashboards' second text line: "Pit Instructions" while the panel is
// open, else the live setting line.
void FormatDashboardSettingLine(const CarObject& car, char* out, size_t size);
// An unavailable selected row becomes row 0 first.
void DrawPitInstructions(CarObject& car);

} // namespace qv
