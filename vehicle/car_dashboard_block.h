// The meaning of a car definition's dashboard block (docs/car-definitions.md):
// the dash flags, the panel and layout bytes and the eight gauge layouts the
// dashboards are drawn from (scene/dashboards.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Offsets in the block.
inline constexpr size_t kDashFlagsOffset = 0;   // u32
inline constexpr size_t kDashPanelOffset = 4;   // 8 panel bytes
inline constexpr size_t kDashLayoutOffset = 12; // 68 layout bytes
inline constexpr size_t kDashGaugesOffset = 80; // eight 5-byte gauge layouts
inline constexpr size_t kDashBlockSize = 120;   // what the dial and configurable types need

// Dash flags.
inline constexpr uint32_t kDashGhostEight = 0x1;    // type 3: a ghost "8" behind the gear
inline constexpr uint32_t kDashIndicatorPair = 0x2; // a road car's indicator lamps instead of its hazard lamp
inline constexpr uint32_t kDashShiftLampRow = 0x4;  // type 3: shift lamps instead of a rev counter
inline constexpr uint32_t kDashFineRevDial = 0x8;   // a rev dial of five marks per number
inline constexpr uint32_t kDashNoClock = 0x10;
inline constexpr uint32_t kDashNoTurboGauge = 0x20;
inline constexpr uint32_t kDashDigitalSpeedometer = 0x40;
inline constexpr uint32_t kDashNoGearGlyph = 0x80;
inline constexpr uint32_t kDashOilTemperature = 0x100;
inline constexpr uint32_t kDashOilPressure = 0x200;

// Which gauge layout record of the block is which.
enum DashLayoutRecord : int32_t {
    DASH_LAYOUT_SPEEDOMETER = 0,
    DASH_LAYOUT_REV_COUNTER = 1,
    DASH_LAYOUT_TURBO = 2,
    DASH_LAYOUT_CLOCK = 3,
    DASH_LAYOUT_SMALL_A = 4,
    DASH_LAYOUT_FUEL = 5,
    DASH_LAYOUT_OIL_TEMPERATURE = 6,
    DASH_LAYOUT_OIL_PRESSURE = 7,
};

// Car flags of the settings a driver may change on the move.
inline constexpr uint32_t kCarFlagLiveBrakeBalance = 0x10000000;
inline constexpr uint32_t kCarFlagLiveAntiRoll = 0x20000000;

} // namespace qv
