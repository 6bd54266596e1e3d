// The car info diagrams over the race view (F9 and F10): one box per wheel,
// placed like the wheels seen from above. The tyre diagram shows the tyre's
// cross-section coloured by temperature with its load and wear bars and the
// tread temperatures; the suspension diagram bars the suspension travel and
// the toe link, lower and upper arm.
//
// The car is only read: a bar flashes yellow for the frame in which its
// damage grew by what the diagram remembers from its last frame.
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CarObject;

// The box centre of wheel `wheel` of `car` for the in-race display's `base` y.
void DiagramBoxCentre(const CarObject& car, int32_t wheel, float base, bool narrow, bool inset, float& cx,
                      float& cy);
void DrawTyreDiagram(float base, const CarObject& car, int32_t wheel, bool narrow, bool inset);
void DrawSuspensionDiagram(float base, const CarObject& car, int32_t wheel, bool narrow, bool inset);
// A label beside a bar, ending at x - 0.005 (side -1) or from x + 0.005.
void DrawDiagramLabel(float x, const char* text, int32_t side, float y, int32_t codePage);

// The in-race panels 1 (tyres) and 2 (suspension) for a car with four wheels;
// `narrow`: the boxes stand further in (the narrow layout's main screen).
void DrawCarInfoDiagrams(const CarObject& car, int32_t panel, bool narrow = false);

// The tread temperature text of the tyre diagram: "%.0f" of degrees Celsius held to -99..999.
void FormatDiagramTemperature(char* out, int32_t size, float celsius);

// What a bar shows: its filled part red when broken, its empty part yellow
// for the frame its damage grew.
struct DiagramBarState {
    bool broken = false;
    bool flash = false;
};
// The remembered damage of the bars (travel, toe, lower and upper arm) of
// the wheels of one car: the state of a bar this frame, remembering `damage`.
// Another car or wheel count starts again without a flash.
DiagramBarState NextDiagramBarState(const CarObject& car, int32_t wheel, int32_t bar, float damage, uint8_t condition);

} // namespace qv
