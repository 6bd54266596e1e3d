// Live Settings: the panel of the in-race display (F11) in which a driver
// sets, while driving, what the car lets him change on the move: the brake
// balance (5..95 % front) and the front and rear anti-roll bars (0 up to
// the suspension's limit, in steps of 1 N/mm). The keys change the car's
// live settings record; a second later the record goes out by store packet
// and the setup takes it on every machine at once, so a value shows in the
// "differs" colour until then. The dashboards' text line shows the selected
// item's value.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

class CarObject;

enum LiveSettingItem : int32_t {
    LIVE_BRAKE_BALANCE = 0,
    LIVE_FRONT_ANTI_ROLL = 1,
    LIVE_REAR_ANTI_ROLL = 2,
    kLiveItemCount = 3,
};

// The race steps between the last change and the packet that sends it.
inline constexpr int32_t kLiveSettingsSendSteps = 100;

// By the car's flags: brake balance with the live brake balance flag; an
// anti-roll bar with the live anti-roll flag and a bar on that axle.
bool LiveItemAvailable(const CarObject& car, int32_t item);
// Enter and the arrows (KEY_UP..KEY_LEFT): up and down select the previous
// or next available item (wrapping); right, left and Enter step the
// selected one by +1, -1 or 0, within its limits, and start the send count.
// Nothing without an available item.
void LiveSettingKey(CarObject& car, int32_t key);
// The panel at the lower right: for each available item of the own car a
// title and its value line (in the selected or normal row colour, or in
// the "differs" colour while the setup does not have it yet), then the
// car's handicaps; for another machine's car the handicaps only.
struct LiveSettingsPanel {
    float top = 1; // of the box, which runs to the screen's lower right corner
    struct Line {
        std::array<char, 96> text{};
        uint32_t colour = 0;
        float y = 0;
    };
    std::array<Line, 2 * kLiveItemCount + 1> lines{};
    int32_t lineCount = 0;
};
LiveSettingsPanel ChooseLiveSettingsPanel(const CarObject& car);
// An unavailable selected item becomes item 0 first.
void DrawLiveSettings(CarObject& car);
// The dashboards' line for the selected item ("Brake Bal Fr 58%"); nothing
// written for rows past the live items (the pit instructions' rows).
void FormatLiveSettingText(const CarObject& car, char* out, size_t size);

} // namespace qv
