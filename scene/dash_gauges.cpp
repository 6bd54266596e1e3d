/*
 * Draws the instruments of a dashboard in 2D: round dials with marks, numbers and needles, digital
 * readouts, warning lamps, and the gear and fuel texts. SetupDashGauges gives each entry of
 * g_dashGauges its scale, PlaceFromLayout then sets position and angles, and the drawing functions
 * read the gauge's value together with the colours and units in g_dashPaint. Shapes go through the
 * 2D batch and text through a queue, so the order in which the two are flushed decides what covers
 * what. GetDashLights turns the car's state into a bit word that DrawWarningLights matches against
 * the lamp table.
 */
#include "scene/dash_gauges.h"

#include "gfx/primitive_batch.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/font.h"
#include "gfx/text/font_pages.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace qv {

std::array<DashGauge, kDashGaugeCount> g_dashGauges;
DashPaint g_dashPaint;

namespace {

// About 120 degrees with a sweep of about -60, so a small dial runs clockwise over the top from
// upper left to upper right. Angles count counter-clockwise from the right, and a negative sweep
// turns clockwise.
constexpr float kSmallStart = 3.14159265f * 0.667f;
constexpr float kSmallSweep = 3.14159265f * -0.333f;
constexpr uint32_t kRedMarks = 0xC82020u; // (200, 32, 32)
constexpr uint32_t kNeedleHubGrey = 0x808080u;
constexpr int32_t kMaxFixedPitchCharacters = 16;

// Solid quads through the 2D batch with the font's solid patch.
class SolidQuads {
public:
    // A null material turns Quad into a no-op. The batch begins with the first quad and is flushed
    // by the destructor, so the scope of the object decides when its shapes are drawn relative to
    // text.
    SolidQuads() { material_ = SolidPatch(u_, v_); }
    bool Ready() const { return material_ != nullptr; }
    // Corners have to follow the outline in order, as Rect does: top left, top right, bottom
    // right, bottom left.
    void Quad(const float (&x)[4], const float (&y)[4], uint32_t colour) {
        if (!material_) return;
        if (!g_batch2D.Begun()) BeginBatch2D(material_);
        int32_t corner[4];
        for (size_t i = 0; i < 4; ++i) corner[i] = PushVertex2D(x[i], y[i], u_, v_, colour);
        PushQuad2D(corner[0], corner[1], corner[2], corner[3]);
    }
    void Rect(float x0, float y0, float x1, float y1, uint32_t colour) {
        Quad({x0, x1, x1, x0}, {y0, y0, y1, y1}, colour);
    }
    ~SolidQuads() {
        if (g_batch2D.Begun()) FlushBatch2D();
    }

private:
    Material* material_ = nullptr;
    float u_ = 0, v_ = 0;
};

// A quad along direction a from radius r0 to r1 of (rx, ry) about (cx, cy), half-width hw.
void RadialQuad(SolidQuads& quads, float cx, float cy, float rx, float ry, float a, float r0, float r1, float hw0,
                float hw1, uint32_t colour) {
    // The radii r0 and r1 are fractions of rx and ry. At angle 0 the direction is (1, 0) and the
    // half-width falls wholly on y, giving a horizontal bar to the right of the centre.
    const float c = std::cos(a), s = std::sin(a);
    // Across the direction: (sin a, cos a) in screen axes (y down).
    const float x0 = cx + r0 * rx * c, y0 = cy - r0 * ry * s;
    const float x1 = cx + r1 * rx * c, y1 = cy - r1 * ry * s;
    quads.Quad({x0 - hw0 * s, x1 - hw1 * s, x1 + hw1 * s, x0 + hw0 * s},
               {y0 - hw0 * c, y1 - hw1 * c, y1 + hw1 * c, y0 + hw0 * c}, colour);
}

void DrawTextCentredOn(const char* text, float cx, float top, float cw, float h, uint32_t colour,
                       int32_t codePage) {
    DrawTextAt(text, cx - MeasureText(text, cw, codePage) / 2, top, cw, h, colour, -1, codePage);
}

// The readout of the digital speed and pressure: digits right-aligned at x, the unit after.
void DrawReadout(const DashGauge& gauge, char* digits, const char* unit, bool dim, uint32_t colourBits) {
    // The digits are changed in place, so the caller's buffer no longer holds plain text
    // afterwards. They end at gauge.x, where the smaller unit begins.
    const uint32_t colour = DashColour(g_dashPaint.text, dim, colourBits);
    ToDigitalGlyphs(digits, false);
    DrawTextRightAligned(digits, gauge.x, gauge.y, gauge.width, gauge.height, colour, kSymbolCodePage);
    DrawTextAt(unit, gauge.x, gauge.y + 0.59f * gauge.height, 0.3f * gauge.width, 0.3f * gauge.height, colour, -1,
               0);
    DrawQueuedText(kFontPageCount, 0);
}

} // namespace

// Resets position, size, kind, red line and value as well, so it has to run before PlaceFromLayout
// and before any of these are set. The label is kept as a pointer and has to outlive the gauge.
void DashGauge::Init(int32_t max, int32_t markStep, const char* text, float start, float turn) {
    maxValue = max;
    step = markStep;
    label = text;
    startAngle = start;
    sweep = turn;
    width = height = 0.1f;
    x = y = 0;
    kind = DIAL_PLAIN;
    needleOn = 1;
    redLine = 0;
    value = 0;
}

// Five bytes: x and y in hundredths from -1, start and sweep in steps of 5 degrees, and size. A
// record of 100, 100, 45, 54, 100 puts the dial at (0, 0), starts at 225 degrees, sweeps -270 and
// gives a width and height of 0.5.
void DashGauge::PlaceFromLayout(const uint8_t* record) {
    x = record[0] * 0.01f - 1;
    y = record[1] * 0.01f - 1;
    startAngle = record[2] * 5 * kDegrees;
    sweep = record[3] * -5 * kDegrees;
    width = height = record[4] * 0.005f;
}

void SetupDashGauges() {
    std::array<DashGauge, kDashGaugeCount>& g = g_dashGauges;
    // The first three get no angles here; with a sweep of 0 all their marks fall on one spot until
    // a layout places them.
    g[DASH_SPEEDOMETER].Init(180, 5, nullptr, 0, 0);
    g[DASH_REV_COUNTER].Init(10, 1, nullptr, 0, 0);
    g[DASH_REV_COUNTER_LONG].Init(15, 1, nullptr, 0, 0);
    // The clock starts at the top and makes one full clockwise turn.
    g[DASH_CLOCK].Init(12, 1, nullptr, 90 * kDegrees, -360 * kDegrees);
    g[DASH_SMALL_A].Init(10, 1, "\xBD", kSmallStart, kSmallSweep);
    g[DASH_SMALL_B].Init(10, 1, "\xBE", kSmallStart, kSmallSweep);
    g[DASH_OIL_TEMPERATURE].Init(150, 50, "\xC5\xC7", kSmallStart, kSmallSweep);
    g[DASH_OIL_PRESSURE].Init(8, 1, "\xC5", kSmallStart, kSmallSweep);
}

uint32_t DashColour(uint32_t rgb, bool dim, uint32_t colourBits) {
    rgb &= 0xFFFFFFu;
    // The shift halves the three channels at once, and the mask drops the bit that each one spills
    // into its neighbour: 0xC82020 becomes 0x641010.
    if (dim) rgb = (rgb >> 1) & 0x7F7F7Fu;
    return rgb | colourBits;
}

void FormatDashSpeed(char* out, size_t size, float speed, bool metric) {
    // Speed is in metres per second: 27.78 gives 100 km/h or 62 mph. An infinity is clamped, but
    // NaN passes through the clamp and is turned into 0 below.
    const float shown = std::clamp(speed * (metric ? 3.6f : 2.237f), 0.0f, 999.0f);
    std::snprintf(out, size, "%.0f", std::isfinite(shown) ? shown : 0.0f);
}

void FormatDashPressure(char* out, size_t size, float boost, bool bar) {
    // Checked before the limits, so here an infinity shows as 0 and not as the largest figure.
    if (!std::isfinite(boost)) boost = 0;
    if (bar)
        std::snprintf(out, size, "%.2f", std::clamp(boost, -9.99f, 9.99f));
    else
    {
        // Halves of a tenth round away from 0 (1.5 bar shows 22.1 psi, not the 22.0 of 22.04999).
        const double psi = std::clamp(static_cast<double>(boost) * 14.7, -99.9, 99.9);
        // copysign moves the value away from 0 on both sides, so -1.5 bar gives -22.1 just as 1.5
        // gives 22.1.
        std::snprintf(out, size, "%.1f", std::round(psi * 10 + std::copysign(1e-6, psi)) / 10);
    }
}

// The digital digits sit at a fixed distance from the ASCII ones: '0' (48) becomes 144, or 160
// when large. Spaces stay, and a second call on the same text would shift it again.
void ToDigitalGlyphs(char* text, bool large) {
    for (char* c = text; *c != '\0'; ++c)
        if (*c != ' ') *c = static_cast<char>(static_cast<uint8_t>(*c) + (large ? 112 : 96));
}

// Counts the intervals, so the marks run from 0 to this number inclusive. A maximum of 10 with
// step 1 gives 10 on a plain dial, 20 with DIAL_REDLINE and 50 with DIAL_REDLINE_FINE. A step of 0
// or less gives 0, and DrawDial then draws nothing.
int32_t DialMarkCount(const DashGauge& gauge) {
    const int32_t marks = gauge.step > 0 ? gauge.maxValue / gauge.step : 0;
    if (gauge.kind == DIAL_REDLINE) return marks * 2;
    if (gauge.kind == DIAL_REDLINE_FINE) return marks * 5;
    return marks;
}

bool DialMajorMark(uint8_t kind, int32_t mark, int32_t marks) {
    switch (kind) {
    case DIAL_PLAIN:
        return true;
    case DIAL_SPEED:
    case DIAL_TENTHS:
    case DIAL_REDLINE:
        return mark % 2 == 0;
    case DIAL_REDLINE_FINE:
        return mark % 5 == 0;
    case DIAL_CLOCK:
        return mark % 3 == 0;
    default:
        // The small and bare dials come here and have long marks at their two ends only.
        return mark == 0 || mark == marks;
    }
}

// An empty result means the mark has no number, which DrawDial tests for. The buffer needs room
// for at least the terminator.
void DialMarkNumber(const DashGauge& gauge, int32_t mark, int32_t marks, char* out, size_t size) {
    out[0] = '\0';
    if (marks <= 0) return;
    // Multiplying first keeps the integer division exact when the step divides the maximum: mark 8
    // of 36 on a 180 dial gives 40.
    const int32_t value = mark * gauge.maxValue / marks;
    switch (gauge.kind) {
    case DIAL_CLOCK:
        // Mark 0 is left blank because mark 12 lies on the same spot and prints 12.
        if (mark > 0 && mark % 3 == 0) std::snprintf(out, size, "%d", value);
        return;
    case DIAL_SMALL:
        if (mark % 10 == 0) std::snprintf(out, size, "%d", value / 10);
        return;
    case DIAL_BARE:
        return;
    case DIAL_SPEED:
    case DIAL_TENTHS: {
        // Dense scales get fewer numbers: 36 marks up to 180 are numbered every 20, 60 marks up to
        // 300 every 40.
        const int32_t every = marks >= 45 ? 8 : 4;
        if (mark % every != 0) return;
        if (gauge.kind == DIAL_TENTHS)
            std::snprintf(out, size, "%d.%d", value / 10, value % 10);
        else
            std::snprintf(out, size, "%d", value);
        return;
    }
    case DIAL_REDLINE:
        if (mark % 2 == 0) std::snprintf(out, size, "%d", value);
        return;
    case DIAL_REDLINE_FINE:
        if (mark % 5 == 0) std::snprintf(out, size, "%d", value);
        return;
    default:
        std::snprintf(out, size, "%d", value);
        return;
    }
}

// The metric flag picks both the factor and the unit text, which have to agree.
void DrawDigitalSpeed(const DashGauge& gauge, bool dim, uint32_t colourBits) {
    char digits[16];
    FormatDashSpeed(digits, sizeof digits, gauge.value, g_dashPaint.metric);
    DrawReadout(gauge, digits, g_dashPaint.metric ? "km/h" : "mph", dim, colourBits);
}

void DrawDigitalPressure(const DashGauge& gauge, bool dim, uint32_t colourBits) {
    char digits[16];
    FormatDashPressure(digits, sizeof digits, gauge.value, g_dashPaint.bar);
    DrawReadout(gauge, digits, g_dashPaint.bar ? "bar" : "psi", dim, colourBits);
}

void DrawDial(const DashGauge& gauge, float numberScale, float tickScale, bool dim, uint32_t colourBits,
              bool drawHub) {
    const int32_t marks = DialMarkCount(gauge);
    // Both values are divisors further down.
    if (marks <= 0 || gauge.maxValue <= 0) return;
    // The red line becomes a mark index, to be compared with the loop counter: 7 gives mark 14
    // with DIAL_REDLINE and 17, cut from 17.5, with DIAL_REDLINE_FINE. 0 means no red part.
    const int32_t redLine = gauge.kind == DIAL_REDLINE   ? gauge.redLine * 2
                            : gauge.kind == DIAL_REDLINE_FINE ? static_cast<int32_t>(gauge.redLine * 2.5f)
                                                              : 0;
    const float rx = gauge.width * 1.36f, ry = gauge.height * 1.36f;
    const float cw = gauge.width * numberScale * 0.11f;
    // The height follows the gauge's own proportions, so digits stretch with the dial. Width is a
    // divisor here and has to be above 0.
    const float ch = cw * 1.333f * gauge.height / gauge.width;
    const float numberRadius = 1 - tickScale * 0.15f;
    const uint32_t text = DashColour(g_dashPaint.text, dim, colourBits);
    const uint32_t red = DashColour(kRedMarks, dim, colourBits);
    const float stepAngle = gauge.sweep / static_cast<float>(marks);

    {
        // The block ends this object, and so flushes the marks, before any text is drawn.
        SolidQuads quads;
        // On a full turn the last mark would cover mark 0. The number loop below still goes to the
        // end, as it needs mark 12.
        const int32_t last = gauge.kind == DIAL_CLOCK ? marks - 1 : marks;
        for (int32_t mark = 0; mark <= last; ++mark) {
            const float a = gauge.startAngle + stepAngle * static_cast<float>(mark);
            const bool major = DialMajorMark(gauge.kind, mark, marks);
            const float inner = 1 - tickScale * (major ? 0.1f : 0.05f);
            const float hw = (major ? 0.02f : 0.015f) * tickScale * rx;
            const bool isRed = (gauge.kind == DIAL_REDLINE || gauge.kind == DIAL_REDLINE_FINE) && redLine > 0 &&
                               mark >= redLine;
            RadialQuad(quads, gauge.x, gauge.y, rx, ry, a, inner, 1, hw, hw, isRed ? red : text);
        }
    }
    char number[16];
    for (int32_t mark = 0; mark <= marks; ++mark) {
        DialMarkNumber(gauge, mark, marks, number, sizeof number);
        if (number[0] == '\0') continue;
        const float a = gauge.startAngle + stepAngle * static_cast<float>(mark);
        const float tw = MeasureText(number, cw, 0);
        // The centre of the number is pulled inwards by half its width, so at angle 0 its right
        // edge and at 180 degrees its left edge touches the number radius. The vertical pull is a
        // smaller 0.3 of the height.
        const float left = gauge.x + (numberRadius * rx - tw / 2) * std::cos(a) - tw / 2;
        const float top = gauge.y - (numberRadius * ry - 0.3f * ch) * std::sin(a) - ch / 2;
        DrawTextAt(number, left, top, cw, ch, text, -1, 0);
    }
    if (gauge.label != nullptr) {
        const float lw = 0.22f * numberScale * gauge.width;
        DrawTextCentredOn(gauge.label, gauge.x, gauge.y - ry * numberRadius, lw, lw * 1.333f * gauge.height / gauge.width,
                          text, kSymbolCodePage);
    }
    // Numbers and label are drawn now so that the needle, added next, lies over them.
    DrawQueuedText(kFontPageCount, 0);

    if (gauge.needleOn) {
        const uint32_t needle = DashColour(g_dashPaint.needle, dim, colourBits);
        if (gauge.kind == DIAL_CLOCK) {
            // The clock ignores gauge.value and reads the local time. At 3:30 the hour hand stands
            // at 3.5 / 12 of the sweep and the minute hand at 30 * 0.2 = 6 / 12, which is straight
            // down. The hour hand is shorter and wider.
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            const float hours = static_cast<float>(local.tm_hour % 12) + local.tm_min * 0.01667f;
            const float max = static_cast<float>(gauge.maxValue);
            DrawNeedle(gauge, gauge.startAngle + gauge.sweep * hours / max, 0.6f * rx, 0.6f * ry, 1.6f * rx,
                       1.6f * ry, needle, drawHub);
            DrawNeedle(gauge, gauge.startAngle + gauge.sweep * local.tm_min * 0.2f / max, rx, ry, rx, ry, needle,
                       drawHub);
        } else if (gauge.value != kNoNeedle) {
            // A value that is not finite rests the needle at the start. Values are not limited to
            // the scale: 200 on a 180 dial with a sweep of -270 degrees turns the needle by -300.
            const float v = std::isfinite(gauge.value) ? gauge.value : 0.0f;
            DrawNeedle(gauge, gauge.startAngle + gauge.sweep * v / static_cast<float>(gauge.maxValue), rx, ry, rx,
                       ry, needle, drawHub);
        }
    }
    // The hub comes last to lie over the needle. Its dimmed shade is already chosen here, so
    // DashColour is told not to halve it again.
    if (drawHub) {
        SolidQuads quads;
        const float hx = 0.05f * rx, hy = 0.05f * ry;
        quads.Rect(gauge.x - hx, gauge.y - hy, gauge.x + hx, gauge.y + hy,
                   DashColour(dim ? kNeedleHubGrey : 0xFFFFFFu, false, colourBits));
    }
}

void DrawNeedle(const DashGauge& gauge, float angle, float lengthX, float lengthY, float widthX, float widthY,
                uint32_t colour, bool hub) {
    SolidQuads quads;
    const float c = std::cos(angle), s = std::sin(angle);
    // Without a hub the needle gets a tail reaching 12% of its length behind the centre.
    const float back = hub ? 0.12f : -0.12f; // the base in front of the centre with a hub
    const float bx = gauge.x + back * lengthX * c, by = gauge.y - back * lengthY * s;
    const float tx = gauge.x + lengthX * c, ty = gauge.y - lengthY * s;
    // The needle tapers from base to tip. Its width has its own scale apart from the length, which
    // is what lets the clock draw a short but thick hour hand.
    const float w0 = 0.034f * widthX, w1 = 0.022f * widthX;
    const float h0 = 0.034f * widthY, h1 = 0.022f * widthY;
    quads.Quad({bx - w0 * s, tx - w1 * s, tx + w1 * s, bx + w0 * s}, {by - h0 * c, ty - h1 * c, ty + h1 * c, by + h0 * c},
               colour);
}

float DashCellWidth() {
    const float w = MeasureText("0", 1, 0);
    // Takes the text aspect and the glyph spacing back out of the measured width, giving the same
    // unit as the glyph width g in DrawFixedPitchText. A width of 0 falls back to that of a
    // capital.
    return w > 0 ? (w / g_textAspectFactor - kGlyphSpacing) * kFontCapitalWidth : kFontCapitalWidth;
}

void DrawFixedPitchText(const char* text, float x, float y, float charWidth, float charHeight, float pitch,
                        float cellWidth, uint32_t colour) {
    if (text == nullptr) return;
    const float aspect = g_textAspectFactor > 0 ? g_textAspectFactor : 1.0f;
    // Column n starts at x + n * pitch whatever the glyphs measure, so changing digits don't move
    // their neighbours. Text after the sixteenth character is cut, and a space uses up its column.
    for (int32_t n = 0; n < kMaxFixedPitchCharacters && text[n] != '\0'; ++n) {
        const char one[2] = {text[n], '\0'};
        if (one[0] == ' ') continue;
        // A glyph narrower than the cell is centred in it; a wider one is squeezed to fit, so a
        // glyph of 25 in a cell of 20 is drawn at 0.8 of the character width.
        const float g = (MeasureText(one, 1, 0) / aspect - kGlyphSpacing) * kFontCapitalWidth;
        float left = x + static_cast<float>(n) * pitch;
        float w = charWidth;
        if (g < cellWidth)
            left += charWidth * aspect * (cellWidth - g) / 2 / kFontCapitalWidth;
        else if (g > cellWidth)
            w = charWidth * cellWidth / g;
        DrawTextAt(one, left, y, w, charHeight, colour, -1, 0);
    }
}

const std::array<WarningLight, kWarningLightCount>& WarningLights() {
    // The position in this table is also the bit in the mask and the index of the layout record,
    // so the order has to stay. One matching bit is enough to light a lamp: 0x0101 answers to the
    // shift bit as well as to the rev limit bit.
    static constexpr std::array<WarningLight, kWarningLightCount> kLights = {{
        {0x0101, 0xFFFF3030u, {0xC8, 0}},    // shift / rev limit
        {0x0002, 0xFF3030FFu, {0xC0, 0}},    // lights
        {0x0004, 0xFFFF3030u, {0xC1, 0}},    // handbrake
        {0x0008, 0xFF30F030u, {0xC9, 0}},    // pit limiter
        {0x0010, 0xFFF09030u, {0xC4, 0}},    // traction control
        {0x0040, 0xFF30F030u, {0xCC, 0xCE}}, // left indicator
        {0x0080, 0xFF30F030u, {0xCD, 0xCF}}, // right indicator
        {0x00C0, 0xFF30F030u, {0xCA, 0xCB}}, // hazard
        {0x0200, 0xFFFF3030u, {0xC5, 0}},    // oil
        {0x0400, 0xFFFF3030u, {0xC6, 0}},    // battery
        {0x0800, 0xFFF09030u, {0xC2, 0}},    // anti-lock brakes
        {0x0000, 0xFFFFFFFFu, {0, 0}},       // spare
    }};
    return kLights;
}

void DrawWarningLights(const uint8_t* layout, uint32_t mask, uint16_t lightWord) {
    const auto& lights = WarningLights();
    for (int32_t i = 0; i < kWarningLightCount; ++i) {
        if (!(mask >> i & 1u)) continue;
        const WarningLight& light = lights[static_cast<size_t>(i)];
        // Four bytes a light: x, y, size and symbol choice. A size of 0 hides the light.
        const uint8_t* l = layout + 4 * i;
        const float x = l[0] * 0.01f - 1, y = l[1] * 0.01f - 1, size = l[2] * 0.01f;
        if (size <= 0) continue;
        const uint32_t colour = (lightWord & light.bits) != 0 ? light.litColour : kUnlitLamp;
        const uint8_t choice = l[3];
        // Choices 1 and 2 pick one of the two symbols. Any other choice, or a symbol of 0, falls
        // back to a plain disc.
        const uint8_t symbol = choice == 1 || choice == 2 ? light.symbols[choice - 1u] : 0;
        if (symbol == 0) {
            DrawDisc2D(16, x, y, size, colour, false);
            continue;
        }
        const char text[2] = {static_cast<char>(symbol), '\0'};
        const float w = 1.5f * size;
        // Symbols differ in width, so each is scaled to come out 1.5 times the size wide; the
        // lower limit avoids a division by 0.
        const float cw = w / std::max(MeasureText(text, 1, kSymbolCodePage), 0.01f);
        DrawTextAt(text, x - w / 2, y - size, cw, 2 * size, colour, -1, kSymbolCodePage);
    }
    DrawQueuedText(kFontPageCount, 0);
}

void SetDashGearGlyph(const CarObject& car, char out[2]) {
    static constexpr char kGears[] = ",+1234567";
    // The upper bound is 8, the last character before the terminator. Index 0 gives the comma
    // glyph, 1 the plus and 2 the digit 1, and gears beyond either end take the nearest one. The
    // offset 96 is that of the small set in ToDigitalGlyphs.
    const int32_t index = std::clamp<int32_t>(car.gear, 0, static_cast<int32_t>(sizeof kGears) - 2);
    out[0] = static_cast<char>(kGears[index] + 96);
    out[1] = '\0';
}

uint16_t GetDashLights(const CarObject& car, bool shiftLightForAll) {
    uint16_t word = 0;
    const EngineModel& e = car.engine;
    if ((car.vehicleClass == 10 || shiftLightForAll) && !car.isRemote && car.DecideAutoShift(e.engineSpeed) == 2)
        word |= 0x0001;
    if (car.lightsOn || car.controls[CTRL_FLASH]) word |= 0x0002;
    if (car.handbrake > 0) word |= 0x0004;
    if (car.pitLimiterSpeed != 0) word |= 0x0008;
    if (car.tractionControlOn || car.tcState != 1 || car.tcActing) word |= 0x0010;
    // Indicator bits are set only while blinkMs is below 500, which makes the lamps flash.
    if (car.blinkMs < 500) {
        if (car.indicators & 1) word |= 0x0040;
        if (car.indicators & 2) word |= 0x0080;
    }
    if (e.engineSpeed > e.revLimit) word |= 0x0100;
    // Oil and battery light together: with an idle speed of 800, when a running engine is below
    // 200.
    if (e.running && e.engineSpeed < 0.25f * e.idleSpeed) word |= 0x0600;
    const bool absActing =
        std::any_of(car.absRelease.begin(), car.absRelease.end(), [](uint8_t released) { return released != 0; });
    // The lamp shows both that the anti-lock brakes are off and that they are releasing a wheel.
    if (!car.absOn || absActing) word |= 0x0800;
    return word;
}

void FormatFuelText(const CarObject& car, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    std::memset(buffer, 0, size);
    // The limit of 99.9 keeps the figure to four characters, so a full tank reads 99.9 and not
    // 100.0. Without a capacity it is 0.
    const float percent =
        car.fuelCapacity > 0 ? std::clamp(car.fuel / car.fuelCapacity * 100, 0.0f, 99.9f) : 0.0f;
    // The three blanks after the percentage are needed: they fill the columns up to where the laps
    // figure begins, so no terminator is left in between.
    std::snprintf(buffer, size, "Fuel %.1f%%   ", std::isfinite(percent) ? percent : 0.0f);
    const CarRaceFields& race = car.race;
    // The laps need a use per lap above 0: a counted lap that used nothing gives no figure.
    if (race.fuelLaps <= 0 || !(race.fuelUsedSum > 0)) return;
    // With 30 in the tank and 7.5 used over 3 laps, 2.5 a lap gives 12.0L.
    const float laps = std::max(car.fuel, 0.0f) / (race.fuelUsedSum / static_cast<float>(race.fuelLaps));
    char figure[16];
    const int32_t n = std::snprintf(figure, sizeof figure, "%.1fL", std::isfinite(laps) ? laps : 0.0f);
    // Ending at column 16 over the blanks, never over the percentage.
    const char* sign = std::strchr(buffer, '%');
    const int32_t free = sign != nullptr ? static_cast<int32_t>(sign - buffer) + 1 : 0;
    // In "Fuel 45.2%" the sign is at index 9, so the first free column is 10; "12.0L" has five
    // characters and starts at 11.
    const int32_t at = std::max(16 - n, free);
    // Needs room for the terminator too, otherwise the text stays with the percentage alone.
    if (static_cast<size_t>(at + n) >= size) return;
    std::memset(buffer + at, 0, size - static_cast<size_t>(at));
    std::memcpy(buffer + at, figure, static_cast<size_t>(n));
}

} // namespace qv
