/*
 * Draws a car's dashboard into the shared clocks texture and a smaller set of gauges straight onto
 * the race display. RenderDashboard picks colours and units for the dashboard type, puts them in
 * g_dashPaint, switches to the texture through DashTarget, and hands over to one of four drawing
 * routines. DrawHudGauges uses the same dials, readouts and gear glyph in the target that is
 * current. Both replace g_dashPaint while they draw and put the old one back, because the unit
 * factor and the piece colours are read from it. The lamp-count functions turn revs and the
 * warning-light word into numbers of lit lamps.
 */
#include "scene/dashboards.h"

#include "core/settings.h"
#include "gfx/device.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/model_materials.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/font_pages.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "race/car_race_fields.h"
#include "race/driver_profile.h"
#include "scene/dash_gauges.h"
#include "scene/view_layout.h"
#include "ui/interface_boxes.h"
#include "ui/interface_geometry.h"
#include "ui/pit_instructions.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace qv {


namespace {

constexpr float kRadPerSecToRpm = 9.5492966f; // 60 / (2 pi)
constexpr uint32_t kOpaque = 0xFF000000u;
// Alpha 0xD0 is 208 of 255, so figures in this colour let some of the panel behind show through.
constexpr uint32_t kBlackTranslucent = 0xD0000000u;
// Just an alpha value, 48 of 255: it is OR-ed onto a colour whose own alpha has been masked off
// with 0xFFFFFF.
constexpr uint32_t kGhostAlpha = 0x30000000u;
constexpr int32_t kDashTextLayer = 2;
// Matches the 16 characters DrawFixedPitchText shows at most; line pitches and centring are worked
// out from it.
constexpr int32_t kFixedPitchCells = 16;

// The four dashboard colour settings, by their number 1..4 ("OCO Dash " is 1, "MHA Dash " 4).
uint32_t DashboardColour(int32_t n) {
    // The settings are stored in reverse, so number 1 reads element 3 and number 4 reads element
    // 0. The clamp keeps any other number inside the array.
    const RgbColour& c = g_settings.dashColours[static_cast<size_t>(4 - std::clamp(n, 1, 4))];
    // The alpha byte stays 0, so a caller that draws with the colour directly must OR in an alpha,
    // or pass it through DashColour.
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

uint32_t DashRgb(const RgbColour& c) {
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

// Layout bytes are hundredths of a screen unit from the left or top edge: 0 gives -1, 100 the
// centre and 200 gives 1. DashSize uses the same scale without the shift.
float DashPos(uint8_t b) { return b * 0.01f - 1; }
float DashSize(uint8_t b) { return b * 0.01f; }
// The coarser grid of the panel rectangles: 0 gives -1, 32 the centre and 64 gives 1.
float DashPos32(uint8_t b) { return b / 32.0f - 1; }
float DashSize32(uint8_t b) { return b / 32.0f; }

float Rpm(const CarObject& car) { return car.engine.engineSpeed * kRadPerSecToRpm; }

uint32_t DashFlags(const CarObject& car) {
    // The flags are stored low byte first and put together byte by byte, so neither alignment nor
    // the machine's byte order matters. The top byte is made unsigned before the shift, because
    // 0x80 or more shifted by 24 would not fit a signed int.
    const uint8_t* d = car.dashboardData.data() + kDashFlagsOffset;
    return d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24;
}

// Fuel figures and the live setting line depend on this: for a remote car the text is left out and
// the fuel dial has no needle.
bool LocalCar(const CarObject& car) { return car.isRemote == 0; }

// The car's speed (m/s) shown by its gauges.
float ShownSpeed(const CarObject& car) { return std::fabs(car.speed); }

// Display units per m/s. The answer follows the paint in place, so g_dashPaint must be set before
// anything here converts a speed.
float SpeedFactor() { return g_dashPaint.metric ? 3.6f : 2.237f; }

// The top speed in the display unit rounded to tens (at least 10).
int32_t SpeedometerTop(const CarObject& car) {
    // A top speed of 70 m/s in km/h is 252, which rounds to 250. A car without an estimate gets a
    // scale to 200 in either unit.
    const float top = car.topSpeedEstimate > 0 ? car.topSpeedEstimate * SpeedFactor() : 200.0f;
    return std::max(10, static_cast<int32_t>(std::lround(top / 10)) * 10);
}

void DashFillRect(float x0, float y0, float x1, float y1, uint32_t argb) {
    // The four corners share one texture coordinate, so the vertex colour alone shapes the fill.
    // Without a material nothing is drawn.
    float u = 0, v = 0;
    Material* m = SolidPatch(u, v);
    if (!m) return;
    BeginBatch2D(m);
    // The corners go clockwise on the screen from the top left, the winding the batch keeps.
    const int32_t a = PushVertex2D(x0, y0, u, v, argb), b = PushVertex2D(x1, y0, u, v, argb);
    const int32_t c = PushVertex2D(x1, y1, u, v, argb), d = PushVertex2D(x0, y1, u, v, argb);
    PushQuad2D(a, b, c, d);
    FlushBatch2D();
}

void DrawDashLamp(float x, float y, float radius, uint32_t colour) { DrawDisc2D(16, x, y, radius, colour, false); }

// A text centred on x with its top at y.
void DashCentredText(const char* text, float x, float y, float cw, float h, uint32_t colour, int32_t codePage) {
    // The width must be measured with the same character width and code page as the drawing, or
    // the text would sit off centre.
    DrawTextAt(text, x - MeasureText(text, cw, codePage) / 2, y, cw, h, colour, -1, codePage);
}

// A gear glyph (with a ghost "8" behind it when `ghost`) at (x, top).
void DrawDashGear(const CarObject& car, float x, float top, float cw, float h, uint32_t colour, uint32_t ghost,
              bool centred) {
    char gear[2];
    SetDashGearGlyph(car, gear);
    char eight[2] = {static_cast<char>('8' + 96), '\0'};
    // Centring goes by the width of the eight and not of the gear shown, so the glyph stays on its
    // ghost and does not jump sideways when the gear changes.
    const float left = centred ? x - MeasureText(eight, cw, kSymbolCodePage) / 2 : x;
    // The ghost goes first so that the gear lies over it; a ghost colour of 0 means none.
    if (ghost != 0) DrawTextAt(eight, left, top, cw, h, ghost, -1, kSymbolCodePage);
    DrawTextAt(gear, left, top, cw, h, colour, -1, kSymbolCodePage);
}

// The fuel text and the live setting line as liquid-crystal lines.
void DrawFuelAndLiveLines(const CarObject& car, float x, float y, float lineHeight, float cw, float ch, float pitch,
                          uint32_t colour) {
    const float cell = DashCellWidth();
    // FormatFuelText needs at least 20 bytes, so this buffer must not be made smaller than that.
    char fuel[24];
    FormatFuelText(car, fuel, sizeof fuel);
    DrawFixedPitchText(fuel, x, y, cw, ch, pitch, cell, colour);
    char line[32] = {};
    FormatDashboardSettingLine(car, line, sizeof line);
    DrawFixedPitchText(line, x, y + lineHeight, cw, ch, pitch, cell, colour);
}

// --- Digital dashboard (types 4 and 5) -------------------------------------------------------

void DrawDigitalDashboard(const CarObject& car, uint16_t word, bool dim) {
    const uint32_t text = DashColour(g_dashPaint.text, dim, kOpaque);
    // Gives 0 to 4, the number of lamp pairs lit from the middle outwards.
    const int32_t level = DigitalShiftLevel(car, Rpm(car), word);
    // The side clusters: rev limit, pit limiter / traction control, handbrake.
    for (const float side : {-0.85f, 0.85f}) {
        DrawDashLamp(side, -0.425f, 0.08f, (word & 0x0100) ? 0xFFFF3030u : kUnlitLamp);
        // The two clusters differ in the middle lamp alone: bit 0x0008 on the left, 0x0010 on the
        // right.
        const bool left = side < 0;
        DrawDashLamp(side, -0.3f, 0.08f,
                 left ? ((word & 0x0008) ? 0xFF30F030u : kUnlitLamp) : ((word & 0x0010) ? 0xFFF09030u : kUnlitLamp));
        DrawDashLamp(side, -0.175f, 0.08f, (word & 0x0004) ? 0xFFFF3030u : kUnlitLamp);
    }
    static constexpr uint32_t kShiftColours[4] = {0xFF1EB41Eu, 0xFFA0A01Eu, 0xFFE6781Eu, 0xFFFA1E1Eu};
    for (int32_t i = 0; i < 4; ++i) {
        // Pair i lights when the level is above i, so level 2 lights the two inner pairs, at 0.2
        // and 0.32 either side of the centre.
        const uint32_t colour = level > i ? kShiftColours[i] : kUnlitLamp;
        const float x = 0.2f + 0.12f * static_cast<float>(i);
        DrawDashLamp(x, -0.8f, 0.08f, colour);
        DrawDashLamp(-x, -0.8f, 0.08f, colour);
    }
    DrawDashGear(car, 0, -0.85f, 0.22f, 0.33f, text, (text & 0xFFFFFFu) | kGhostAlpha, true);

    // The unlit segments behind the speed. The pattern has the same five places as the "%03d.%d"
    // of FormatDigitalSpeedTenths; the two are centred separately and line up only while their
    // widths agree.
    char ghost[8] = "888.8";
    ToDigitalGlyphs(ghost, true);
    DashCentredText(ghost, 0.45f, -0.72f, 0.15f, 0.225f, (text & 0xFFFFFFu) | kGhostAlpha, kSymbolCodePage);
    char speed[8];
    FormatDigitalSpeedTenths(speed, sizeof speed, ShownSpeed(car), SpeedFactor());
    ToDigitalGlyphs(speed, true);
    DashCentredText(speed, 0.45f, -0.72f, 0.15f, 0.225f, text, kSymbolCodePage);

    char lapGhost[8] = "88.88";
    ToDigitalGlyphs(lapGhost, true);
    DashCentredText(lapGhost, -0.45f, -0.72f, 0.15f, 0.225f, (text & 0xFFFFFFu) | kGhostAlpha, kSymbolCodePage);
    char lap[12];
    const int32_t t = car.race.lastTime;
    // Times are in hundredths of a second and the minutes are dropped: 7543 is 75.43 s and shows
    // as "15.43". No time yet, or the untimed mark, shows as zero.
    if (t > 0 && t < kUntimedLap)
        std::snprintf(lap, sizeof lap, "%2d.%.2d", t / 100 % 60, t % 100);
    else
        std::snprintf(lap, sizeof lap, " 0.00");
    ToDigitalGlyphs(lap, true);
    DashCentredText(lap, -0.45f, -0.72f, 0.15f, 0.225f, text, kSymbolCodePage);
    DrawQueuedText(kFontPageCount, 0);

    if (LocalCar(car)) {
        DrawFuelAndLiveLines(car, -0.75f, -0.44f, 0.2f, 0.1f, 0.15f, 0.1f, text);
        DrawQueuedText(kFontPageCount, 0);
    }
}

// --- Shift-light dashboard (type 6) ------------------------------------------------------------

void DrawShiftLightDashboard(const CarObject& car, uint16_t word, bool dim) {
    // Whatever its name says, this is the paint's text colour, which RenderDashboard takes from
    // colour setting 2 for this type.
    const uint32_t red = DashColour(g_dashPaint.text, dim, kOpaque);
    const int32_t lit = ShiftRowLampsLit(Rpm(car), word);
    for (int32_t i = 0; i < 9; ++i) {
        // Lamps 0 and 1 are green, 2 and 3 amber, and the remaining five red.
        const uint32_t on = i < 2 ? 0xFF30FF30u : i < 4 ? 0xFFFFC030u : 0xFFFF3030u;
        DrawDashLamp(static_cast<float>(i - 4) * 0.12f - 0.01f, -0.9f, 0.07f, i < lit ? on : kUnlitLamp);
    }
    DrawDashGear(car, -0.79f, -0.92f, 0.3f, 0.6f, red, (red & 0xFFFFFFu) | kGhostAlpha, false);
    DrawQueuedText(kFontPageCount, 0);

    const uint32_t colour2 = DashboardColour(2);
    // The packed colour is split again because the box takes an RgbColour. It goes in unhalved,
    // with `dim` passed beside it.
    const RgbColour style{static_cast<uint8_t>(colour2 >> 16), static_cast<uint8_t>(colour2 >> 8),
                          static_cast<uint8_t>(colour2), 0};
    DrawInterfaceBox(style, dim, -0.48f, -0.74f, 0.48f, -0.38f, kBoxOpaque, false);
    // The box has to be flushed before the text that lies on it is drawn.
    FlushInterfaceBatch();

    char line[40];
    const int32_t speed = std::clamp(static_cast<int32_t>(ShownSpeed(car) * SpeedFactor()), 0, 999);
    // The length written so far is where the fuel text continues the same line. For a remote car,
    // or one with no fuel capacity, the speed stands alone.
    int32_t n = std::snprintf(line, sizeof line, "%d     ", speed);
    if (LocalCar(car) && n > 0 && car.fuelCapacity > 0) {
        // Stopping at 99.9 keeps the figure to the four characters of "%4.1f"; a full tank would
        // otherwise need five.
        const float percent = std::clamp(car.fuel / car.fuelCapacity * 100, 0.0f, 99.9f);
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "Fuel %4.1f%%", percent);
    }
    // Sixteen cells over 0.86 units, so a line starting at -0.43 ends at 0.43, inside the box.
    constexpr float kPitch = 0.86f / kFixedPitchCells;
    const float cell = DashCellWidth();
    DrawFixedPitchText(line, -0.43f, -0.7f, 0.07f, 0.155f, kPitch, cell, kBlackTranslucent);
    if (LocalCar(car)) {
        char live[32] = {};
        FormatDashboardSettingLine(car, live, sizeof live);
        DrawFixedPitchText(live, -0.43f, -0.55f, 0.07f, 0.155f, kPitch, cell, kBlackTranslucent);
    }
    DrawQueuedText(kFontPageCount, 0);
}

// --- Configurable dashboard (type 3) -----------------------------------------------------------

void DrawSegmentRevCounter(const CarObject& car, const uint8_t* panel, const uint8_t* layout) {
    // Draws a ring of quarter-thousand segments that grows with the revs. Segment k stands for k x
    // 250 rpm, and its outer edge follows the ellipse of rx and ry.
    const float cx = DashPos(panel[0]), cy = DashPos(panel[1]);
    // Angles are stored in steps of 5 degrees, and the sweep is negated so that a larger byte
    // turns further clockwise: 45 and 54 give a start of 225 and a sweep of -270 degrees.
    const float start = panel[2] * 5 * kDegrees, sweep = panel[3] * -5 * kDegrees;
    const float rx = DashSize(panel[4]), ry = DashSize(panel[5]);
    // The inner edge as a fraction of the outer radius at the first and the last mark. It is
    // interpolated in between, so the ring can grow thicker or thinner along the scale.
    const float innerFirst = panel[6] * 0.01f, innerLast = panel[7] * 0.01f;
    if (rx <= 0 || ry <= 0) return;
    const float limitRpm = car.engine.revLimit * kRadPerSecToRpm;
    // The scale runs one thousand past the rounded limit: 7400 rpm gives 7 thousands, 32 steps and
    // an end at 8000.
    const int32_t thousands = std::clamp(static_cast<int32_t>(std::lround(limitRpm / 1000)), 0, 30);
    const int32_t n = 4 * (thousands + 1);
    const float stepAngle = sweep / static_cast<float>(n);
    // In steps of 250 rpm and rounded: a limit of 7400 gives 29.6, so mark 30 (7500 rpm).
    const int32_t redFrom = static_cast<int32_t>(std::lround(limitRpm / 250));
    const float rpm = Rpm(car);
    float u = 0, v = 0;
    Material* m = SolidPatch(u, v);
    if (!m) return;
    BeginBatch2D(m);
    for (int32_t k = 0; k <= n; ++k) {
        const bool thousand = k % 4 == 0;
        const float kRpm = static_cast<float>(k) * 250.0f;
        // Marks on a full thousand stay visible as the scale; the others appear once the revs
        // reach them. At 3100 rpm the mark for 3000 is the last lit, 3250 is skipped and 4000 is
        // still drawn.
        if (!thousand && kRpm > rpm) continue;
        const float a = start + stepAngle * static_cast<float>(k);
        const float t = innerFirst + (innerLast - innerFirst) * static_cast<float>(k) / static_cast<float>(n);
        // Even marks cover 0.4 of a step and odd ones 1.2. Two neighbours therefore reach 0.2 +
        // 0.6 = 0.8 of the step between them, which leaves a gap.
        const float half = std::fabs(stepAngle) * (k % 2 == 0 ? 0.2f : 0.6f);
        // Only odd marks turn red; thousands and half thousands stay black beyond the limit too.
        // With a limit of 7400 the first red one is mark 31.
        const bool redZone = (k % 4 == 1 || k % 4 == 3) && k >= redFrom;
        const uint32_t colour = redZone ? 0xD0C82020u : kBlackTranslucent;
        const float a0 = a - half, a1 = a + half;
        const int32_t i0 = PushVertex2D(cx + t * rx * std::cos(a0), cy - t * ry * std::sin(a0), u, v, colour);
        const int32_t i1 = PushVertex2D(cx + rx * std::cos(a0), cy - ry * std::sin(a0), u, v, colour);
        const int32_t i2 = PushVertex2D(cx + rx * std::cos(a1), cy - ry * std::sin(a1), u, v, colour);
        const int32_t i3 = PushVertex2D(cx + t * rx * std::cos(a1), cy - t * ry * std::sin(a1), u, v, colour);
        PushQuad2D(i0, i3, i2, i1); // clockwise on the screen, as the batch keeps them
    }
    FlushBatch2D();
    // The thousands in large digits inside the scale.
    const float fraction = layout[0] * 0.01f;
    const float gw = DashSize(layout[1]), gh = 1.5f * gw;
    // A digit width of 0 leaves the ring without numbers.
    if (gw <= 0) return;
    for (int32_t k = 0; k <= n; k += 4) {
        char number[8];
        std::snprintf(number, sizeof number, "%d", k / 4);
        ToDigitalGlyphs(number, true);
        const float a = start + stepAngle * static_cast<float>(k);
        const float t = innerFirst + (innerLast - innerFirst) * static_cast<float>(k) / static_cast<float>(n);
        const float w = MeasureText(number, gw, kSymbolCodePage);
        const float e = 0.4f * gh;
        // The centre of the number is pulled inwards by half its size along each axis, so its
        // outer edge and not its middle touches the radius. At angle 0 the right edge lies at t x
        // fraction x rx; at 90 degrees the top edge lies on the vertical radius.
        const float left = cx + (t * fraction * rx - w / 2) * std::cos(a) - w / 2;
        const float top = cy - (t * fraction * ry - e) * std::sin(a) - e;
        DrawTextAt(number, left, top, gw, gh, kBlackTranslucent, -1, kSymbolCodePage);
    }
    DrawQueuedText(kFontPageCount, 0);
}

// Places the parts from the layout block: the warning lights' 12 records of 4 bytes fill offsets 4
// to 51, followed by 4-byte records for the gear at 52, speed at 56, text lines at 60 and boost at
// 64. A zero third byte, the width, leaves that part out.
void DrawConfigurableDashboard(const CarObject& car, uint16_t word, bool dim) {
    const uint8_t* panel = car.dashboardData.data() + kDashPanelOffset;
    const uint8_t* layout = car.dashboardData.data() + kDashLayoutOffset;
    const uint32_t flags = DashFlags(car);
    DashFillRect(-1, 0.2f, 1, 1, 0xFF000000u);
    DrawWarningLights(layout + 4, car.dashLightMask, word);

    if (flags & kDashShiftLampRow) {
        // The panel bytes have two meanings. With the lamp row flag they are centre x, y, lamp
        // count, spacing and radius; without it DrawSegmentRevCounter reads the same bytes as its
        // ring.
        const float cx = DashPos(panel[0]), y = DashPos(panel[1]);
        const int32_t count = std::min<int32_t>(panel[2], 16);
        const float spacing = DashSize(panel[3]), radius = DashSize(panel[4]);
        const int32_t lit =
            ConfigurableShiftLampsLit(Rpm(car), car.engine.revLimit * kRadPerSecToRpm, count);
        for (int32_t i = 0; i < count; ++i) {
            // Centres the row on cx: four lamps 0.1 apart sit at -0.15, -0.05, 0.05 and 0.15 from
            // it.
            const float x = cx + (static_cast<float>(i) - static_cast<float>(count - 1) / 2) * spacing;
            DrawDashLamp(x, y, radius, i < lit ? 0xFFFF3030u : kUnlitLamp);
        }
    } else {
        DrawSegmentRevCounter(car, panel, layout);
    }

    const uint8_t* gear = layout + 52;
    if (DashSize(gear[2]) > 0) {
        const uint32_t red = DashColour(0xC82020u, dim, kOpaque);
        const bool ghost = (flags & kDashGhostEight) != 0;
        // With the ghost flag the gear is red over a faint eight; otherwise it is translucent
        // black and the ghost colour 0 turns the eight off.
        DrawDashGear(car, DashPos(gear[0]), DashPos(gear[1]), DashSize(gear[2]), DashSize(gear[3]),
                 ghost ? red : kBlackTranslucent, ghost ? (red & 0xFFFFFFu) | kGhostAlpha : 0, false);
    }
    DrawQueuedText(kFontPageCount, 0);

    const uint8_t* lines = layout + 60;
    if (LocalCar(car) && DashSize(lines[2]) > 0) {
        const float cw = DashSize(lines[2]);
        // Cells are narrower than the character width, so a width of 0.1 gives a pitch of 0.08.
        // The record's x is the middle of the line, and half of 16 cells, 0.64 here, is taken off
        // to find the left end.
        const float pitch = cw * 0.8f;
        DrawFuelAndLiveLines(car, DashPos(lines[0]) - pitch * kFixedPitchCells / 2, DashPos(lines[1]),
                             DashSize(lines[3]), cw, 1.5f * cw, pitch, kBlackTranslucent);
    }
    const uint8_t* speedAt = layout + 56;
    if (DashSize(speedAt[2]) > 0) {
        DashGauge readout;
        readout.x = DashPos(speedAt[0]);
        readout.y = DashPos(speedAt[1]);
        readout.width = DashSize(speedAt[2]);
        readout.height = DashSize(speedAt[3]);
        // The readout takes m/s and converts when it formats. A dial's value, by contrast, must
        // already be in the unit of its marks.
        readout.value = ShownSpeed(car);
        DrawDigitalSpeed(readout, false, 0xD0000000u);
    }
    const uint8_t* turboAt = layout + 64;
    if (car.engine.IsTurbocharged() && DashSize(turboAt[2]) > 0) {
        DashGauge readout;
        readout.x = DashPos(turboAt[0]);
        readout.y = DashPos(turboAt[1]);
        readout.width = DashSize(turboAt[2]);
        readout.height = DashSize(turboAt[3]);
        readout.value = car.engine.boost;
        DrawDigitalPressure(readout, false, 0xD0000000u);
    }
    DrawQueuedText(kFontPageCount, 0);
}

// --- Dial dashboards (types 1 and 2) ----------------------------------------------------------

const uint8_t* GaugeLayout(const CarObject& car, DashLayoutRecord record) {
    // The records are 5 bytes long and lie one after another in the order of DashLayoutRecord.
    return car.dashboardData.data() + kDashGaugesOffset + 5 * static_cast<size_t>(record);
}

// The gauge placed from its record; false when the record gives it no size.
bool Placed(DashGauge& gauge, const CarObject& car, DashLayoutRecord record) {
    // Byte 4 is the size, and 0 leaves the gauge off this dashboard. In that case the gauge is
    // untouched and the caller must not draw it.
    const uint8_t* r = GaugeLayout(car, record);
    if (r[4] == 0) return false;
    gauge.PlaceFromLayout(r);
    return true;
}

// The engine's oil pressure (bar) for the gauge: none standing, rising with the revs.
float OilPressure(const CarObject& car) {
    const EngineModel& e = car.engine;
    // A limit of 0 must not reach the division below.
    if (!e.running || e.revLimit <= 0) return 0;
    // Speed and limit share a unit, so their ratio needs no conversion: 1 bar near standstill, 3.5
    // at half the limit, 6 at the limit, never above 8.
    return std::clamp(1.0f + 5.0f * e.engineSpeed / e.revLimit, 0.0f, 8.0f);
}

// Draws the small panel with the clock and odometer. The kind in panel[0] decides the rest: 1 adds
// a gear scale, 3 uses seven-segment figures, and a value outside 1 to 3 draws nothing.
void DrawDialPanel(const CarObject& car, const uint8_t* panel, const uint8_t* layout) {
    const int32_t kind = panel[0];
    if (kind < 1 || kind > 3) return;
    const uint8_t* r = layout + 60;
    // The rectangle is stored as position and size in 32nds: 16, 40, 32, 12 gives x from -0.5 to
    // 0.5 and y from 0.25 to 0.625.
    const float x0 = DashPos32(r[0]), y0 = DashPos32(r[1]);
    const float x1 = x0 + DashSize32(r[2]), y1 = y0 + DashSize32(r[3]);
    if (x1 <= x0 || y1 <= y0) return;
    DashFillRect(x0, y0, x1, y1, kOpaque | panel[4] << 16 | panel[5] << 8 | panel[6]);
    // For the dial dashboards the first three layout bytes are this text colour; the configurable
    // dashboard reads the first two as the rev counter's digit placement and width.
    const uint32_t text = kOpaque | layout[0] << 16 | layout[1] << 8 | layout[2];
    const float h = (y1 - y0) / 3;
    const float cw = h * 0.6f;
    if (kind == 1) {
        // Three thin lines and the gear scale with the current gear in the text colour.
        const float line = std::max(0.004f, h * 0.04f);
        for (int32_t i = 1; i <= 3; ++i) {
            const float y = y0 + (y1 - y0) * static_cast<float>(i) / 4;
            DashFillRect(x0 + 0.01f, y, x1 - 0.01f, y + line, (text & 0xFFFFFFu) | 0x80000000u);
        }
        static constexpr char kNames[] = "RN1234567";
        // The letters are indexed by the car's gear, with 0 reverse and 1 neutral, so the count
        // includes both. The upper bound of 9 is the length of kNames.
        const int32_t gears = std::clamp(car.gearCount, 2, 9);
        // One more gap than there are gears leaves a margin at both ends: seven letters on a panel
        // 1.0 wide stand 0.125 apart, the first 0.125 from the edge.
        const float pitch = (x1 - x0) / static_cast<float>(gears + 1);
        for (int32_t g = 0; g < gears; ++g) {
            const char name[2] = {kNames[g], '\0'};
            const uint32_t colour = g == car.gear ? text : (text & 0xFFFFFFu) | 0x50000000u;
            DashCentredText(name, x0 + pitch * static_cast<float>(g + 1), y1 - h, cw, h * 0.8f, colour, 0);
        }
    }
    // The clock and the odometer.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[12];
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    if (g_settings.editorOptions & kEditorTwelveHourClock)
        std::snprintf(clock, sizeof clock, "%d:%.2d", local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12,
                      local.tm_min);
    else
        std::snprintf(clock, sizeof clock, "%.2d:%.2d", local.tm_hour, local.tm_min);
    char odometer[16];
    // The odometer is counted in tenths of a kilometre (100 m) or of a mile (160.9344 m): 12345 m
    // gives 123 and shows as "12.3" km.
    const int32_t tenths = std::max(0, static_cast<int32_t>(car.odometer /
                                                            (g_dashPaint.metric ? 100.0f : 160.9344f)));
    std::snprintf(odometer, sizeof odometer, "%d.%d", tenths / 10, tenths % 10);
    if (kind == 3) {
        ToDigitalGlyphs(clock, true);
        ToDigitalGlyphs(odometer, true);
        DrawTextAt(clock, x0 + 0.02f, y0 + 0.01f, cw, h, text, -1, kSymbolCodePage);
        DrawTextRightAligned(odometer, x1 - 0.02f, y0 + 0.01f, cw, h, text, kSymbolCodePage);
    } else {
        DrawTextAt(clock, x0 + 0.02f, y0 + 0.01f, cw, h, text, -1, 0);
        DrawTextRightAligned(odometer, x1 - 0.02f, y0 + 0.01f, cw, h, text, 0);
    }
    DrawQueuedText(kFontPageCount, 0);
}

// Works on copies of the standard gauges, so the shared ones in g_dashGauges keep their settings
// for other users. Placed must come before a gauge's own settings, since it overwrites position,
// angles and size. Depth testing is off, so later pieces lie over earlier ones.
void DrawDialDashboard(const CarObject& car, uint16_t word, bool dim, float value) {
    const uint8_t* panel = car.dashboardData.data() + kDashPanelOffset;
    const uint8_t* layout = car.dashboardData.data() + kDashLayoutOffset;
    const uint32_t flags = DashFlags(car);
    // Type 2 has a light background, and this black rectangle goes under the panel and the gauges.
    if (car.dashboardType == 2) {
        const uint8_t* r = layout + 56;
        if (r[2] != 0 && r[3] != 0)
            DashFillRect(DashPos32(r[0]), DashPos32(r[1]), DashPos32(r[0]) + DashSize32(r[2]),
                     DashPos32(r[1]) + DashSize32(r[3]), kOpaque);
    }
    DrawDialPanel(car, panel, layout);
    DrawWarningLights(layout + 4, car.dashLightMask, word);
    const uint32_t text = DashColour(g_dashPaint.text, dim, kOpaque);
    if (!(flags & kDashNoGearGlyph) && layout[54] != 0) {
        DrawDashGear(car, DashPos(layout[52]), DashPos(layout[53]), DashSize(layout[54]), DashSize(layout[55]), text, 0, false);
        DrawQueuedText(kFontPageCount, 0);
    }

    // Rev counter.
    const bool fine = (flags & kDashFineRevDial) != 0;
    DashGauge revs = g_dashGauges[fine ? DASH_REV_COUNTER_LONG : DASH_REV_COUNTER];
    if (Placed(revs, car, DASH_LAYOUT_REV_COUNTER)) {
        const TachoScale scale = car.engine.GetTachoScale();
        revs.maxValue = std::max(scale.top, 1);
        // At least 1, because the red line is found by dividing by the step.
        revs.step = std::max(scale.step, 1);
        revs.kind = fine ? DIAL_REDLINE_FINE : DIAL_REDLINE;
        const float limitNumbers = car.engine.revLimit * kRadPerSecToRpm / 1000 / static_cast<float>(revs.step);
        // The red line in the kind's units: numbers (kind 2), half numbers (kind 3).
        revs.redLine = static_cast<int32_t>(fine ? limitNumbers * 2 : limitNumbers);
        // The scale is in thousands of rpm, so the needle must be too.
        revs.value = Rpm(car) / 1000;
        DrawDial(revs, 2, 1, dim, kOpaque, true);
    }

    // Speedometer.
    const float factor = SpeedFactor();
    if (flags & kDashDigitalSpeedometer) {
        DashGauge readout;
        // The digital speedometer has a fixed place and ignores the speedometer's layout record.
        readout.x = 0.6f;
        readout.y = -0.77f;
        readout.width = 0.22f;
        readout.height = 0.33f;
        readout.value = ShownSpeed(car);
        DrawDigitalSpeed(readout, dim, kOpaque);
    } else {
        DashGauge speedo = g_dashGauges[DASH_SPEEDOMETER];
        if (Placed(speedo, car, DASH_LAYOUT_SPEEDOMETER)) {
            speedo.maxValue = SpeedometerTop(car);
            // A scale to 250 is marked in tens, one to 200 in fives.
            speedo.step = speedo.maxValue > 200 ? 10 : 5;
            speedo.kind = DIAL_SPEED;
            speedo.value = ShownSpeed(car) * factor;
            DrawDial(speedo, 2, 1, dim, kOpaque, true);
        }
    }

    // Turbo gauge, or the frame's 0..100 figure without a turbo.
    if (!(flags & kDashNoTurboGauge)) {
        DashGauge turbo = g_dashGauges[DASH_SMALL_B];
        if (Placed(turbo, car, DASH_LAYOUT_TURBO)) {
            turbo.label = nullptr;
            if (car.engine.IsTurbocharged()) {
                const bool bar = g_dashPaint.bar;
                // The dial counts whole units: tenths of a bar, which DIAL_TENTHS prints with a
                // decimal point, or psi. A maximum of 0.8 bar gives a scale to 8 or, at 14.7 psi
                // per bar, to 12.
                const float unit = bar ? 10.0f : 14.7f;
                turbo.maxValue = std::max(1, static_cast<int32_t>(std::lround(car.engine.maxBoost * unit)));
                turbo.step = 1;
                turbo.kind = bar ? DIAL_TENTHS : DIAL_SPEED;
                // Boost below zero leaves the needle at the start of the scale.
                turbo.value = std::max(car.engine.boost, 0.0f) * unit;
            } else {
                turbo.maxValue = 100;
                turbo.step = 5;
                turbo.kind = DIAL_SPEED;
                // The caller's figure is used here and nowhere else, so it has no effect on a
                // turbocharged car.
                turbo.value = std::clamp(value, 0.0f, 100.0f);
            }
            DrawDial(turbo, 2, 1, dim, kOpaque, true);
        }
    }

    if (!(flags & kDashNoClock)) {
        DashGauge clock = g_dashGauges[DASH_CLOCK];
        if (Placed(clock, car, DASH_LAYOUT_CLOCK)) {
            // Twelve o'clock is at the top and the hands make one full clockwise turn. These lines
            // replace the angles that Placed has just read from the record.
            clock.startAngle = 90 * kDegrees;
            clock.sweep = -360 * kDegrees;
            clock.kind = DIAL_CLOCK;
            DrawDial(clock, 3, 2, dim, kOpaque, true);
        }
    }

    DashGauge small = g_dashGauges[DASH_SMALL_A];
    if (Placed(small, car, DASH_LAYOUT_SMALL_A)) {
        small.kind = DIAL_SMALL;
        small.value = static_cast<float>(small.maxValue) / 3;
        DrawDial(small, 2, 2, dim, kOpaque, true);
    }
    // Shares the standard gauge of the small dial above, with its own label.
    DashGauge fuel = g_dashGauges[DASH_SMALL_A];
    if (Placed(fuel, car, DASH_LAYOUT_FUEL)) {
        fuel.label = "\xC3";
        fuel.kind = DIAL_SMALL;
        // The tank's share is scaled to the dial: half full on a scale to 100 gives 50. A remote
        // car or a zero capacity gives a dial without a needle.
        fuel.value = LocalCar(car) && car.fuelCapacity > 0
                         ? std::clamp(car.fuel / car.fuelCapacity, 0.0f, 1.0f) * static_cast<float>(fuel.maxValue)
                         : kNoNeedle;
        DrawDial(fuel, 2, 2, dim, kOpaque, true);
    }
    // The oil gauges appear when their flag is set, the reverse of the kDashNo flags for the turbo
    // gauge, clock and gear.
    if (flags & kDashOilTemperature) {
        DashGauge oil = g_dashGauges[DASH_OIL_TEMPERATURE];
        if (Placed(oil, car, DASH_LAYOUT_OIL_TEMPERATURE)) {
            oil.kind = DIAL_BARE;
            oil.value = static_cast<float>(oil.maxValue) / 3;
            DrawDial(oil, 2, 2, dim, kOpaque, true);
        }
    }
    if (flags & kDashOilPressure) {
        DashGauge oil = g_dashGauges[DASH_OIL_PRESSURE];
        if (Placed(oil, car, DASH_LAYOUT_OIL_PRESSURE)) {
            oil.kind = DIAL_BARE;
            // A dial that ends below the computed pressure holds its needle at the end mark.
            oil.value = std::clamp(OilPressure(car), 0.0f, static_cast<float>(oil.maxValue));
            DrawDial(oil, 2, 2, dim, kOpaque, true);
        }
    }
}

// Saves and restores what drawing into the target changes.
class DashTarget {
public:
    // Both values must be read before Begin changes them, so the object has to be made before
    // anything else touches the target.
    DashTarget() : aspect_(g_textAspectFactor), sceneWasOpen_(g_renderEngine.sceneOpen) {}
    bool Begin(Material& clocks, uint32_t background) {
        // On failure begun_ stays false and the destructor leaves the device as it was.
        if (!BeginRenderToTexture(clocks.texture, false)) return false;
        begun_ = true;
        ClearRenderTarget(background, CLEAR_TARGET);
        BeginSceneFrame();
        SetScreenCoordinateScale(0, 0, 1, 1);
        g_textAspectFactor = 1;
        SelectTextLayer(kDashTextLayer);
        SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
        // Without depth testing the order of drawing decides what lies on top.
        SetRenderStateCached(RS_ZENABLE, 0);
        return true;
    }
    ~DashTarget() {
        // Undoes Begin: the texture's scene is ended before the target is given back, and the
        // caller's scene is reopened only if it was open. Blending, depth test and text layer go
        // to fixed values (off, on and 0) and not to what they were before.
        if (!begun_) return;
        SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
        SetRenderStateCached(RS_ZENABLE, 1);
        SelectTextLayer(0);
        g_textAspectFactor = aspect_;
        EndSceneFrame();
        EndRenderToTexture();
        ApplyInterfaceRect();
        if (sceneWasOpen_) BeginSceneFrame();
    }

private:
    float aspect_;
    bool sceneWasOpen_;
    bool begun_ = false;
};

} // namespace

int32_t DigitalShiftLevel(const CarObject& car, float rpm, uint16_t lightWord) {
    // The light word alone can give 4; the revs by themselves reach 3 at most.
    if (lightWord & 0x0001) return 4;
    const float limit = car.engine.revLimit * kRadPerSecToRpm;
    // The shift-light speeds sit just under the rev limit.
    const float upper = 0.96f * limit, lower = 0.92f * limit;
    if (rpm > upper) return 3;
    if (rpm > lower) return 2;
    // The lowest step is as wide as the one above it. For a limit of 8000 rpm the steps are 7040,
    // 7360 and 7680, so 7100 gives 1, 7500 gives 2 and 7700 gives 3.
    if (rpm > lower - (upper - lower)) return 1;
    return 0;
}

int32_t ShiftRowLampsLit(float rpm, uint16_t lightWord) {
    // Either bit, 0x0001 or 0x0100, lights the full row.
    if (lightWord & 0x0101) return 9;
    if (!(rpm > 7700)) return 0;
    // One lamp per 200 rpm from a fixed 7700, whatever the car's limit: 8100 gives 2 + 1 = 3, and
    // 9100 or more gives 8. The ninth lamp needs the light word.
    return std::min(8, static_cast<int32_t>(std::floor((rpm - 7700) * 0.005f)) + 1);
}

int32_t ConfigurableShiftLampsLit(float rpm, float revLimitRpm, int32_t count) {
    // The start is set so that the last lamp comes on 100 rpm below the limit. With 8000 rpm and
    // six lamps it is 6900: 7300 lights three, and 7900 all six.
    const float s = revLimitRpm - static_cast<float>(count - 1) * 200 - 100;
    if (count <= 0 || !(rpm > s)) return 0;
    return std::min(count, static_cast<int32_t>(std::floor((rpm - s) * 0.005f)) + 1);
}

void FormatDigitalSpeedTenths(char* out, size_t size, float speed, float factor) {
    // Rounding to tenths before splitting carries over correctly: 99.96 becomes 1000 tenths and
    // shows as "100.0". A value that is not finite shows as zero.
    float tenths = std::round(speed * factor * 10);
    if (!std::isfinite(tenths)) tenths = 0;
    const int32_t t = std::clamp(static_cast<int32_t>(tenths), 0, 9999);
    std::snprintf(out, size, "%03d.%d", t / 10, t % 10);
}

bool HasDrawableDashboard(const CarObject& car) {
    const int32_t type = car.dashboardType;
    if (type < 1 || type > 6) return false;
    // Types 1 to 3 read their layout from the car's data block and need it complete; the drawing
    // routines of 4 to 6 have their positions built in.
    return type >= 4 || car.dashboardLength >= kDashBlockSize;
}

// Null does not mean that nothing was drawn: types 1 to 3 fill the clocks texture and still return
// null, and only types 4 to 6 return the material. `value` is the 0 to 100 figure for the dial of
// a car without a turbo.
Material* RenderDashboard(const CarObject& car, float value) {
    if (!HasDrawableDashboard(car)) return nullptr;
    Material* clocks = g_interfaceMaterials.clocks;
    if (clocks == nullptr || clocks->texture == nullptr || !ActiveDevice()) return nullptr;
    const bool dim = g_modelMaterials.modulate2x;
    const int32_t type = car.dashboardType;
    uint32_t background = kOpaque;
    DashPaint paint;
    paint.metric = g_driverProfile.speedDisplay != 0;
    paint.bar = g_driverProfile.pressureDisplay != 0;
    paint.text = DashRgb(g_settings.clockText);
    paint.needle = DashRgb(g_settings.clockNeedle);
    switch (type) {
    case 2:
        paint.text = paint.needle = DashboardColour(1);
        // Doubled modulation brings mid grey back to about white.
        background = dim ? 0xFF808080u : 0xFFFFFFFFu;
        break;
    case 3:
        paint.text = paint.needle = DashboardColour(1);
        background = kOpaque | DashboardColour(4);
        break;
    case 4:
    case 6:
        paint.text = DashboardColour(2);
        break;
    case 5:
        paint.text = DashboardColour(3);
        break;
    default:
        break;
    }
    // From here on each way out must restore this paint, including the failed start of the target
    // below.
    const DashPaint saved = g_dashPaint;
    g_dashPaint = paint;
    const uint16_t word = GetDashLights(car, (g_settings.screenFlags & 0x10000) != 0);
    {
        // The inner block ends the target's life, so the previous target and text settings are
        // back before the paint is.
        DashTarget target;
        if (!target.Begin(*clocks, background)) {
            g_dashPaint = saved;
            return nullptr;
        }
        switch (type) {
        case 3:
            DrawConfigurableDashboard(car, word, dim);
            break;
        case 4:
        case 5:
            DrawDigitalDashboard(car, word, dim);
            break;
        case 6:
            DrawShiftLightDashboard(car, word, dim);
            break;
        default:
            DrawDialDashboard(car, word, dim, value);
            break;
        }
    }
    g_dashPaint = saved;
    return type >= 4 ? clocks : nullptr;
}

// Draws into the current target with baseY as the upper reference for the group. Returns 1 when
// the speed was drawn as a dial and 2 when it was a digital readout.
int32_t DrawHudGauges(const CarObject& car, float baseY) {
    const InterfaceGeometry& geometry = GetInterfaceGeometry();
    const float aspect = geometry.aspect > 0 ? geometry.aspect : 0.75f;
    const DashPaint saved = g_dashPaint;
    g_dashPaint.metric = g_driverProfile.speedDisplay != 0;
    g_dashPaint.bar = g_driverProfile.pressureDisplay != 0;
    g_dashPaint.text = DashRgb(g_settings.clockText);
    g_dashPaint.needle = DashRgb(g_settings.clockNeedle);
    const float r = 0.1f; // radius scale of the dials in x; y keeps them round
    const float cy = baseY + r * 1.36f / aspect;
    // A car without a dashboard type counts as having no flags, and its data block is not read.
    const uint32_t flags = car.dashboardType >= 1 ? DashFlags(car) : 0;
    const bool dials = (car.dashboardType == 1 || car.dashboardType == 2) && !(flags & kDashDigitalSpeedometer);
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);

    // Speed: a dial for the dial dashboards, else a readout.
    const float factor = SpeedFactor();
    if (dials) {
        DashGauge speedo = g_dashGauges[DASH_SPEEDOMETER];
        speedo.x = 0.6f;
        speedo.y = cy;
        speedo.width = r;
        speedo.height = r / aspect;
        // Zero is at the lower left and the end of the scale at the lower right, with the middle
        // of the scale at the top.
        speedo.startAngle = 225 * kDegrees;
        speedo.sweep = -270 * kDegrees;
        speedo.maxValue = SpeedometerTop(car);
        speedo.step = speedo.maxValue > 200 ? 10 : 5;
        speedo.kind = DIAL_SPEED;
        speedo.value = ShownSpeed(car) * factor;
        DrawDial(speedo, 2, 1, false, kOpaque, true);
    } else {
        DashGauge readout;
        readout.x = 0.66f;
        readout.y = cy - 0.05f / aspect;
        readout.width = 0.06f;
        readout.height = 0.09f / aspect * 0.75f;
        readout.value = ShownSpeed(car);
        DrawDigitalSpeed(readout, false, kOpaque);
    }

    // Rev counter with the gear under it.
    DashGauge revs = g_dashGauges[DASH_REV_COUNTER];
    const TachoScale scale = car.engine.GetTachoScale();
    revs.x = 0.86f;
    revs.y = cy;
    revs.width = r;
    revs.height = r / aspect;
    revs.startAngle = 225 * kDegrees;
    revs.sweep = -270 * kDegrees;
    revs.maxValue = std::max(scale.top, 1);
    revs.step = std::max(scale.step, 1);
    revs.kind = DIAL_REDLINE;
    revs.redLine = static_cast<int32_t>(car.engine.revLimit * kRadPerSecToRpm / 1000 / static_cast<float>(revs.step));
    revs.value = Rpm(car) / 1000;
    DrawDial(revs, 2, 1, false, kOpaque, true);
    // The glyph uses its colour as given, and DashRgb leaves alpha at 0, so opacity has to be
    // added here.
    DrawDashGear(car, 0.86f, cy + 0.45f * r / aspect, 0.04f, 0.06f * 0.75f / aspect, DashRgb(g_settings.clockText) | kOpaque, 0,
             true);
    DrawQueuedText(kFontPageCount, 0);

    // The lit warning lights in two rows of small symbols.
    const uint16_t word = GetDashLights(car, (g_settings.screenFlags & 0x10000) != 0);
    // Indices into WarningLights in the order shown from left to right. The two rows cover lights
    // 0 to 10; light 11 is not shown here.
    static constexpr int32_t kUpper[] = {5, 8, 0, 9, 4};
    static constexpr int32_t kLower[] = {10, 3, 2, 7, 1, 6};
    const auto row = [&](const int32_t* lights, size_t count, float y) {
        // Room for eight lights: a longer row than the five and six used here must not pass that.
        char text[8] = {};
        uint32_t colours[8] = {};
        size_t n = 0;
        for (size_t i = 0; i < count; ++i) {
            const int32_t l = lights[i];
            const WarningLight& light = WarningLights()[static_cast<size_t>(l)];
            // The car must have the light and it must be lit; otherwise it takes up no place in
            // the row.
            if (!(car.dashLightMask >> l & 1u) || !(word & light.bits)) continue;
            const uint8_t symbol = light.symbols[1] != 0 ? light.symbols[1] : light.symbols[0];
            colours[n] = light.litColour;
            text[n++] = static_cast<char>(symbol);
        }
        const float step = 0.04f;
        // Centred on 0.73 by the number of lit symbols, so they move as lights come and go: three
        // lit ones start at 0.67.
        float x = 0.73f - step * static_cast<float>(n) / 2;
        for (size_t i = 0; i < n; ++i, x += step) {
            // Drawn one character at a time because neighbours may differ in colour.
            const char one[2] = {text[i], '\0'};
            DrawTextAt(one, x, y, 0.03f, 0.04f * 0.75f / aspect, colours[i], -1, kSymbolCodePage);
        }
    };
    const float lightsY = cy + 1.5f * r / aspect;
    row(kUpper, std::size(kUpper), lightsY);
    row(kLower, std::size(kLower), lightsY + 0.045f * 0.75f / aspect);
    DrawQueuedText(kFontPageCount, 0);

    // Turbo and fuel, small, to the left.
    if (car.engine.IsTurbocharged()) {
        DashGauge turbo = g_dashGauges[DASH_SMALL_B];
        const bool bar = g_dashPaint.bar;
        const float unit = bar ? 10.0f : 14.7f;
        turbo.x = 0.38f;
        turbo.y = cy - 0.04f / aspect;
        turbo.width = 0.05f;
        turbo.height = 0.05f / aspect;
        // A half circle over the top, from the left end to the right.
        turbo.startAngle = 180 * kDegrees;
        turbo.sweep = -180 * kDegrees;
        turbo.maxValue = std::max(1, static_cast<int32_t>(std::lround(car.engine.maxBoost * unit)));
        turbo.step = 1;
        turbo.kind = bar ? DIAL_TENTHS : DIAL_SPEED;
        turbo.value = std::max(car.engine.boost, 0.0f) * unit;
        DrawDial(turbo, 2, 1, false, kOpaque, true);
    }
    // Only place, size, label, kind and value are set; the angles and the scale are those left by
    // SetupDashGauges, which must have run before.
    DashGauge fuel = g_dashGauges[DASH_SMALL_A];
    fuel.x = 0.38f;
    fuel.y = cy + 0.08f / aspect;
    fuel.width = 0.05f;
    fuel.height = 0.05f / aspect;
    fuel.label = "\xC3";
    fuel.kind = DIAL_SMALL;
    fuel.value = LocalCar(car) && car.fuelCapacity > 0
                     ? std::clamp(car.fuel / car.fuelCapacity, 0.0f, 1.0f) * static_cast<float>(fuel.maxValue)
                     : kNoNeedle;
    DrawDial(fuel, 2, 2, false, kOpaque, true);
    // Blending is switched off whatever it was on entry, so a caller that goes on drawing with
    // alpha must switch it on again.
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    g_dashPaint = saved;
    return dials ? 1 : 2;
}

} // namespace qv
