// The cars' dashboards and the in-race display's gauges.
//
// In the cockpit views the viewed car's dashboard is drawn every frame into
// the clocks render target, which the car's model shows on its instrument
// panel through the clocks material. A car has one of six dash types (its
// definition's dashboard byte) and a dashboard block (docs/car-definitions.md):
// 1 and 2 dial dashboards, 3 a configurable liquid-crystal panel with a
// segment rev counter or a row of shift lamps, 4 and 5 a digital display
// with shift lamps, 6 a row of shift lamps over a speed and fuel line.
// Positions are screen units of the target (-1..1, y down). Main thread only.
#pragma once

#include "vehicle/car_dashboard_block.h"

#include <cstddef>
#include <cstdint>

namespace qv {

class CarObject;
struct Material;

// The car's dashboard into the clocks target. Returns the clocks material
// for the digital types 4-6 (the clocks panel may show them), null for the
// others and when nothing was drawn: no dashboard (type 0 or above 6, a
// dial or configurable type without a whole block), no clocks target, or
// the target refused. `value` (0..100) feeds the dial dashboards' gauge
// in place of a turbo gauge.
Material* RenderDashboard(const CarObject& car, float value);
// Whether the car has a dashboard that draws.
bool HasDrawableDashboard(const CarObject& car);

// The in-race display's gauges over the picture, their top at `baseY`:
// 2 when the speed is a digital readout, else 1 (a dial).
int32_t DrawHudGauges(const CarObject& car, float baseY);

// The digital dashboard's shift level 0..4 at `rpm` with the light word.
int32_t DigitalShiftLevel(const CarObject& car, float rpm, uint16_t lightWord);
// The lamps lit of the shift-light row (type 6): nine with the shift or rev-limit light.
int32_t ShiftRowLampsLit(float rpm, uint16_t lightWord);
// The lamps lit of a configurable row of `count` lamps below the rev limit.
int32_t ConfigurableShiftLampsLit(float rpm, float revLimitRpm, int32_t count);
// The digital speed text "%04d" of tenths with a point before the last digit.
void FormatDigitalSpeedTenths(char* out, size_t size, float speed, float factor);

} // namespace qv
