// The drawing pieces the dashboards (scene/dashboards.h) and the in-race
// display's gauges are made of: dials with ticks, numbers, a label and a
// needle; digital speed and pressure readouts; fixed-pitch liquid-crystal
// text lines; the gear glyph; a panel of warning lights. Also the eight
// standard gauges set up when a game is created, the car's warning-light
// word and the fuel text.
//
// Everything is drawn in screen units of the current target (-1..1, y down)
// through the 2D batch and the text layer that is current. Main thread only.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

// Radians in a degree, as the gauge records give their angles.
inline constexpr float kDegrees = 0.017453292f;

class CarObject;

// Dial kinds.
enum DashDialKind : uint8_t {
    DIAL_PLAIN = 0,       // a major tick and a number on every mark
    DIAL_SPEED = 1,       // two marks per number, every fourth (eighth) numbered
    DIAL_REDLINE = 2,     // two marks per number, red from the red line
    DIAL_REDLINE_FINE = 3, // five marks per number, red from the red line
    DIAL_TENTHS = 4,      // like 1 with "%d.%d" numbers (bar)
    DIAL_CLOCK = 5,       // twelve hours, two hands
    DIAL_SMALL = 6,       // ends only, value / 10 every tenth mark
    DIAL_BARE = 7,        // ends only, no numbers
};

struct DashGauge {
    int32_t maxValue = 10;
    int32_t step = 1;
    int32_t redLine = 0; // mark index from which marks are red (kinds 2 and 3); 0 none
    float x = 0, y = 0;  // dial centre, or a readout's right end and top
    uint8_t kind = DIAL_PLAIN;
    uint8_t needleOn = 1;
    float width = 0.1f, height = 0.1f;
    float startAngle = 0; // radians, of value 0
    float sweep = 0;      // from 0 to maxValue; negative turns clockwise
    const char* label = nullptr; // symbol-page text under the centre, or none
    float value = 0;             // kNoNeedle: no needle

    void Init(int32_t maxValue, int32_t step, const char* label, float startAngle, float sweep);
    // From a 5-byte layout record: x, y (b x 0.01 - 1), start angle (b x 5
    // degrees), sweep (b x -5 degrees) and size (b x 0.005, both radii).
    void PlaceFromLayout(const uint8_t* record);
};
inline constexpr float kNoNeedle = -1.0f;

enum DashGaugeIndex : int32_t {
    DASH_SPEEDOMETER = 0,
    DASH_REV_COUNTER = 1,
    DASH_REV_COUNTER_LONG = 2,
    DASH_CLOCK = 3,
    DASH_SMALL_A = 4,
    DASH_SMALL_B = 5,
    DASH_OIL_TEMPERATURE = 6,
    DASH_OIL_PRESSURE = 7,
    kDashGaugeCount = 8,
};
extern std::array<DashGauge, kDashGaugeCount> g_dashGauges;
// The eight standard gauges (a game session's creation).
void SetupDashGauges();

// The colours the pieces draw with (opaque RGB as ARGB): the dashboard's text
// and needle colours, and whether the engine lights with doubled modulation,
// which halves them on the modulated clocks texture ("dim").
struct DashPaint {
    uint32_t text = 0xFFC8C8C8u;
    uint32_t needle = 0xFFC82020u;
    bool metric = true; // speeds in km/h, else mph
    bool bar = true;    // pressures in bar, else psi
};
extern DashPaint g_dashPaint;
// A colour halved channel by channel when `dim`, alpha from `colourBits`.
uint32_t DashColour(uint32_t rgb, bool dim, uint32_t colourBits);

// The texts the readouts show.
// Speed in m/s as "%.0f" in the unit (km/h when `metric`, else mph), 0..999.
void FormatDashSpeed(char* out, size_t size, float speed, bool metric);
// Boost in bar as "%.2f" within +-9.99 (`bar`) or in psi as "%.1f" within +-99.9.
void FormatDashPressure(char* out, size_t size, float boost, bool bar);
// Each character moved into the font's digital range (+96) or large
// seven-segment range (+112) of the symbol page; blanks stay blank.
void ToDigitalGlyphs(char* text, bool large);
// Which of a dial's marks carry a number, and the number's text ("" none).
void DialMarkNumber(const DashGauge& gauge, int32_t mark, int32_t marks, char* out, size_t size);
// The marks of a dial, after the kind's doubling.
int32_t DialMarkCount(const DashGauge& gauge);
// Whether mark `mark` of `marks` is a major tick.
bool DialMajorMark(uint8_t kind, int32_t mark, int32_t marks);

void DrawDigitalSpeed(const DashGauge& gauge, bool dim, uint32_t colourBits);
void DrawDigitalPressure(const DashGauge& gauge, bool dim, uint32_t colourBits);
void DrawDial(const DashGauge& gauge, float numberScale, float tickScale, bool dim, uint32_t colourBits,
              bool drawHub);
void DrawNeedle(const DashGauge& gauge, float angle, float lengthX, float lengthY, float widthX, float widthY,
                uint32_t colour, bool hub);
// At most 16 characters, the n-th at x + n x pitch, each centred in a cell
// of `cellWidth` font units (7 units = one `charWidth`); wider glyphs are squeezed.
void DrawFixedPitchText(const char* text, float x, float y, float charWidth, float charHeight, float pitch,
                        float cellWidth, uint32_t colour);
// The cell width of the liquid-crystal lines: the font's widest digit.
float DashCellWidth();

// The 12 warning lights: their word bits, lit colour and symbols.
struct WarningLight {
    uint16_t bits;
    uint32_t litColour;
    std::array<uint8_t, 2> symbols; // 0 none
};
inline constexpr int32_t kWarningLightCount = 12;
const std::array<WarningLight, kWarningLightCount>& WarningLights();
inline constexpr uint32_t kUnlitLamp = 0xFF181818u;
// The lights of `mask` from 4-byte layouts (x, y, size, symbol choice),
// lit or not by `lightWord`.
void DrawWarningLights(const uint8_t* layout, uint32_t mask, uint16_t lightWord);

// The gear glyph text of the car: ",+1234567" by the gear index, + 96.
void SetDashGearGlyph(const CarObject& car, char out[2]);

// The car's warning-light word; `shiftLightForAll` is the view option that
// shows the shift light in every car.
uint16_t GetDashLights(const CarObject& car, bool shiftLightForAll);
// "Fuel %.1f%%   " and, with laps of fuel use counted, the laps the fuel
// lasts ending at column 16; zero-filled first (at least 20 bytes).
void FormatFuelText(const CarObject& car, char* buffer, size_t size);

} // namespace qv
