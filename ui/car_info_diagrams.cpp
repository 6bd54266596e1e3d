/*
 * Draws one small box per wheel of a four-wheeled car, showing either its tyre or its suspension.
 * The tyre box turns stored heat into temperatures, colours a cross-section with them and adds
 * dirt, load and wear marks. The suspension box shows travel, toe and arm damage as bars. Shapes
 * go into a 2D batch that must be flushed before the text that follows. The bars flash when damage
 * grows, which relies on a file-wide memory of one car's last values, so each bar should be asked
 * for its state once per frame.
 */
#include "ui/car_info_diagrams.h"

#include "core/keys.h"
#include "core/math_constants.h"
#include "gfx/primitive_batch.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "ui/control_list.h"
#include "ui/interface_boxes.h"
#include "ui/messages.h"
#include "ui/suspension_view.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

// DrawTyreSection takes an override of 0 as none, so this colour and kFlatColour must stay
// non-zero.
constexpr uint32_t kDirtColour = 0xFFE0E000u;
constexpr uint32_t kFlatColour = 0xFFE07000u;
constexpr uint32_t kDirtMarker = 0xFFE00000u;
constexpr uint32_t kLoadGrey = 0xFF808080u;
constexpr uint32_t kWearBrown = 0xFFA06020u;
constexpr uint32_t kBarEmpty = 0xFF808080u;
constexpr uint32_t kBarFlash = 0xFFFFFF00u;
constexpr uint32_t kBarFilled = 0xFFFF8000u;
constexpr uint32_t kBarBroken = 0xFFFF0000u;
constexpr uint32_t kLabelGrey = 0xFFE0E0E0u;
// Three columns span about 0.096, twice the 0.048 they start left of the centre, which keeps them
// centred in the box.
constexpr float kColumnWidth = 0.031992f;
constexpr float kSectionThickness = 0.008f;
// The travel label: the up and down arrows of the symbol page.
constexpr char kTravelLabel[] = "\xB9\xBA";
// Radians of toe that fill half of the toe bar, 22.5 degrees; larger angles are clamped.
constexpr float kDiagramMostToe = kPi / 8;

// The values index RememberedBars::damage, and kDiagramBars is its size, so a new bar must raise
// it too.
enum DiagramBar : int32_t { BAR_TRAVEL = 0, BAR_TOE = 1, BAR_LOWER = 2, BAR_UPPER = 3, kDiagramBars = 4 };

// What the bars showed last frame: one car's wheels.
struct RememberedBars {
    // Only compared by address, never read through.
    const CarObject* car = nullptr;
    size_t wheels = 0;
    // By wheel, then by DiagramBar; -1 marks a bar not yet seen for this car.
    std::array<std::array<float, kDiagramBars>, 4> damage{};
};
// Holds a single car: asking about another one wipes the memory, so two cars drawn in turn within
// a frame would never flash.
RememberedBars g_rememberedBars;

// A null material means that nothing can be drawn. u and v point at the solid patch and are shared
// by all corners of a rectangle.
struct DiagramInk {
    Material* material = nullptr;
    float u = 0, v = 0;
};

// A non-null material means a batch has been begun and the caller must flush it; with a null one
// there is nothing to flush.
DiagramInk BeginDiagramInk() {
    DiagramInk ink;
    ink.material = SolidPatch(ink.u, ink.v);
    if (ink.material != nullptr) BeginBatch2D(ink.material);
    return ink;
}

void InkRect(const DiagramInk& ink, float x0, float y0, float x1, float y1, uint32_t colour) {
    // Written as negated comparisons so that NaN is refused along with empty and reversed
    // rectangles. Callers rely on this when a bar has no height.
    if (ink.material == nullptr || !(x1 > x0) || !(y1 > y0)) return;
    const int32_t a = PushVertex2D(x0, y0, ink.u, ink.v, colour);
    const int32_t b = PushVertex2D(x1, y0, ink.u, ink.v, colour);
    const int32_t c = PushVertex2D(x1, y1, ink.u, ink.v, colour);
    const int32_t d = PushVertex2D(x0, y1, ink.u, ink.v, colour);
    PushQuad2D(a, b, c, d);
}

// The box reaches 0.12 sideways and 0.08 up and down from its centre; the offsets in the drawing
// functions are chosen against these limits.
void DiagramBox(float cx, float cy) {
    DrawPanelBox(RgbColour{}, false, cx - 0.12f, cy - 0.08f, cx + 0.12f, cy + 0.08f, 0, false);
}

// The kelvin of a heat held in `mass` (J/K); the ambient without a mass.
float Kelvin(float heat, float mass) {
    // A band worn to zero thickness has no mass and would otherwise divide by zero.
    return mass > 0 ? heat / mass : kAmbient;
}

int32_t ShownSegment(const CarObject& car, const CarWheel& wheel) {
    if (car.isRemote) return 0;
    // Taking away the floor keeps the fraction positive for backward rotation too: -0.25 turns
    // gives 0.75, three quarters of the way through the segments.
    const float turns = wheel.rotation * (1.0f / kTwoPi);
    const auto step = static_cast<int32_t>(std::floor((turns - std::floor(turns)) * kTyreSegmentCount));
    // A tiny negative turn can round to a fraction of exactly 1, which would index one past the
    // last segment.
    return std::clamp(step, 0, kTyreSegmentCount - 1);
}

// The temperatures the tyre diagram shows: three tread bands, two sidewalls, the rim (K).
struct TyreTemperatures {
    // Band 0 is the negative x side of the profile and band 2 the positive side; the walls follow
    // the same order.
    std::array<float, 3> tread{};
    std::array<float, 2> walls{};
    float rim = kAmbient;
};

// Divides each stored heat by the heat capacity of its part. With inner set the tread uses the
// bulk heat and the remaining thickness, otherwise the surface heat and a thin layer of 0.001 of
// the radius.
TyreTemperatures ReadTemperatures(const CarAxle& axle, const CarWheel& wheel, const TyreSegment& segment, bool inner) {
    TyreTemperatures t;
    const float R = axle.tyreRadius;
    // Heat capacity per unit of thickness; it becomes J/K only when multiplied by a thickness
    // below.
    const float bandMass = axle.bandArea * kRubberDensity * kRubberHeat;
    for (size_t b = 0; b < 3; ++b)
        t.tread[b] = inner ? Kelvin(segment.bulkHeat[b], segment.thickness[b] * bandMass)
                           : Kelvin(segment.surfaceHeat[b], bandMass * R * 0.001f);
    const float wallMass = R * 0.015f * axle.sidewallArea * kRubberDensity * kRubberHeat;
    for (size_t w = 0; w < 2; ++w) t.walls[w] = Kelvin(segment.sidewallHeat[w], wallMass);
    t.rim = Kelvin(wheel.rimHeat, axle.rimVolume * kRimHeatPerVolume);
    return t;
}

// The part of the section a profile band belongs to, coloured.
uint32_t BandColour(const WheelProfilePoint& a, const WheelProfilePoint& b, float halfWidth, const TyreTemperatures& t,
                    float optimum) {
    const float x = (a.x + b.x) * 0.5f;
    // Must come before the wall test, which kind 3 would also pass. With a half width of 0.12 the
    // bands split at -0.04 and 0.04, so a midpoint of 0.05 falls in band 2.
    if (a.kind == 3 && b.kind == 3) {
        const size_t band = x < -halfWidth / 3 ? 0 : x > halfWidth / 3 ? 2 : 1;
        return TemperatureColour(t.tread[band], optimum);
    }
    // One end of kind 2 or more is enough, so the piece joining tread to wall, or wall to rim,
    // takes the wall's colour.
    if (a.kind >= 2 || b.kind >= 2) return TemperatureColour(t.walls[x < 0 ? 0 : 1], optimum);
    return TemperatureColour(t.rim, optimum);
}

// The cross-section from the rim (box bottom) to the tread, across the tyre's width.
void DrawTyreSection(const CarAxle& axle, const TyreTemperatures& t, float optimum, uint32_t colourOverride, float cx,
                     float cy) {
    const float halfWidth = std::max(axle.tyreWidth, axle.treadWidth) * 0.5f;
    // Keeping the rim at or below 99% of the radius stops the division for scaleY from reaching
    // zero.
    const float R = axle.tyreRadius, rim = std::min(axle.rimRadius, R * 0.99f);
    if (!(halfWidth > 0) || !(R > rim)) return;
    // scaleY is negative because y grows downwards. The rim lands at cy + 0.075 and the tread at
    // cy, which leaves the upper half of the box for loads and numbers.
    const float scaleX = 0.07f / halfWidth, scaleY = -0.075f / (R - rim);
    const float aspect = ScreenShapeFactor();
    auto line = [&](float x0, float r0, float x1, float r1, uint32_t colour) {
        DrawThickLine2D(kSectionThickness, aspect, cx + x0 * scaleX, cy + 0.075f + (r0 - rim) * scaleY, cx + x1 * scaleX,
                        cy + 0.075f + (r1 - rim) * scaleY, colourOverride != 0 ? colourOverride : colour);
    };
    const auto& profile = axle.visual.profile;
    bool drawn = false;
    for (const WheelProfileRing& ring : axle.visual.rings) {
        if (ring.a < 0 || ring.b < 0 || static_cast<size_t>(ring.a) >= profile.size() ||
            static_cast<size_t>(ring.b) >= profile.size())
            continue;
        const WheelProfilePoint& a = profile[static_cast<size_t>(ring.a)];
        const WheelProfilePoint& b = profile[static_cast<size_t>(ring.b)];
        // Pieces wholly below the rim are dropped; those that cross it are cut off at the rim by
        // the max calls below.
        if (a.y < rim && b.y < rim) continue;
        line(a.x, std::max(a.y, rim), b.x, std::max(b.y, rim), BandColour(a, b, halfWidth, t, optimum));
        drawn = true;
    }
    // Set only by a line that was really drawn, so a profile whose rings were all skipped still
    // gets the simple outline.
    if (drawn) return;
    // Without a built profile: the tread in three, the walls, the rim.
    for (int32_t b = 0; b < 3; ++b)
        line(-halfWidth + static_cast<float>(b) * halfWidth * 2 / 3, R, -halfWidth + static_cast<float>(b + 1) * halfWidth * 2 / 3,
             R, TemperatureColour(t.tread[static_cast<size_t>(b)], optimum));
    line(-halfWidth, rim, -halfWidth, R, TemperatureColour(t.walls[0], optimum));
    line(halfWidth, rim, halfWidth, R, TemperatureColour(t.walls[1], optimum));
    line(-halfWidth, rim, halfWidth, rim, TemperatureColour(t.rim, optimum));
}

// A bar from (x0, y0) to (x1, y1) with its filled part, then flushed.
void DrawBar(float x0, float y0, float x1, float y1, float fillX0, float fillY0, float fillX1, float fillY1,
             DiagramBarState state) {
    const DiagramInk ink = BeginDiagramInk();
    // A flash changes the background and a break changes the fill.
    InkRect(ink, x0, y0, x1, y1, state.flash ? kBarFlash : kBarEmpty);
    // The fill is clipped to the bar, so callers need not limit it themselves.
    InkRect(ink, std::max(fillX0, x0), std::max(fillY0, y0), std::min(fillX1, x1), std::min(fillY1, y1),
            state.broken ? kBarBroken : kBarFilled);
    if (ink.material != nullptr) FlushBatch2D();
}

float BarFraction(float value, float limit) {
    // A limit of zero or less gives an empty bar instead of a division by zero; 0.05 of 0.2 gives
    // 0.25.
    return limit > 0 ? std::clamp(value / limit, 0.0f, 1.0f) : 0.0f;
}

} // namespace

void FormatDiagramTemperature(char* out, int32_t size, float celsius) {
    // The limits keep the text to three characters. NaN is replaced first because clamp would let
    // it through.
    const float shown = std::isnan(celsius) ? 0.0f : std::clamp(celsius, -99.0f, 999.0f);
    std::snprintf(out, static_cast<size_t>(size), "%.0f", static_cast<double>(shown));
}

DiagramBarState NextDiagramBarState(const CarObject& car, int32_t wheel, int32_t bar, float damage, uint8_t condition) {
    RememberedBars& r = g_rememberedBars;
    if (r.car != &car || r.wheels != car.wheels.size()) {
        r.car = &car;
        r.wheels = car.wheels.size();
        for (size_t w = 0; w < r.damage.size(); ++w)
            for (int32_t b = 0; b < kDiagramBars; ++b)
                r.damage[w][static_cast<size_t>(b)] =
                    w < car.wheels.size() ? -1.0f : 0.0f; // the first frame of a car never flashes
    }
    DiagramBarState state;
    state.broken = condition == CONDITION_BROKEN;
    // An index outside the memory still reports a broken part but cannot flash.
    if (wheel < 0 || wheel >= static_cast<int32_t>(r.damage.size()) || bar < 0 || bar >= kDiagramBars) return state;
    float& last = r.damage[static_cast<size_t>(wheel)][static_cast<size_t>(bar)];
    // Must be worked out before last is overwritten; a second call with the same damage would
    // already clear the flash.
    state.flash = last >= 0 && damage > last && !state.broken;
    last = damage;
    return state;
}

// Places the box on the wheel's side of the screen. With base 1 the box of axle 1 is centred at
// 0.74 and the other at 0.92, which leaves a gap of 0.02 between them. The wheel index is not
// checked here, so callers must do it first.
void DiagramBoxCentre(const CarObject& car, int32_t wheelIndex, float base, bool narrow, bool inset, float& cx,
                      float& cy) {
    const CarWheel& wheel = car.wheels[static_cast<size_t>(wheelIndex)];
    const float s = wheel.side < 0 ? -1.0f : 1.0f;
    if (narrow) {
        cx = s * 0.48f;
    } else {
        cx = s * ((inset ? 0.92f : 1.0f) - 0.12f);
        // A side effect beyond the two outputs: only the wide placement sets this mark.
        g_controlPress.bottomButtonMark = BOTTOM_COVERED;
    }
    cy = base - 0.08f - (wheel.axleIndex == 1 ? 0.18f : 0.0f);
}

void DrawDiagramLabel(float x, const char* text, int32_t side, float y, int32_t codePage) {
    constexpr float kHeight = 0.03f, kMostWidth = 0.05f;
    float cw = 0.015f;
    const float measured = MeasureText(text, cw, codePage);
    // Narrows the characters to fit: a measured width of 0.1 halves cw to 0.0075. The text is then
    // measured again, because labels left of x are placed by their final width.
    if (measured > kMostWidth) cw *= kMostWidth / measured;
    const float width = MeasureText(text, cw, codePage);
    DrawTextAt(text, side == 1 ? x + 0.005f : x - 0.005f - width, y, cw, kHeight, kLabelGrey, -1, codePage);
}

void DrawTyreDiagram(float base, const CarObject& car, int32_t wheelIndex, bool narrow, bool inset) {
    if (wheelIndex < 0 || static_cast<size_t>(wheelIndex) >= car.wheels.size()) return;
    const CarWheel& wheel = car.wheels[static_cast<size_t>(wheelIndex)];
    const CarAxle& axle = car.axles[static_cast<size_t>(std::clamp(wheel.axleIndex, 0, 1))];
    float cx = 0, cy = 0;
    DiagramBoxCentre(car, wheelIndex, base, narrow, inset, cx, cy);
    DiagramBox(cx, cy);
    const TyreSegment& segment = wheel.segments[static_cast<size_t>(ShownSegment(car, wheel))];
    // Holding Ctrl and Shift switches the tread from surface to bulk temperatures.
    const bool inner = g_keys.ctrlDown != 0 && g_keys.shiftDown != 0;
    const TyreTemperatures t = ReadTemperatures(axle, wheel, segment, inner);
    // The table holds Celsius while the tyre temperatures are in kelvin, hence the 273.15.
    const float optimum = TyreTypeTable()[static_cast<size_t>(std::clamp(axle.tyreType, 0, kTyreTypeCount - 1))]
                              .optimalTemperature +
                          273.15f;
    // Dirt takes precedence over a flat tyre; 0 leaves the temperature colours in place.
    const uint32_t sectionColour = wheel.dirtByte != 0 ? kDirtColour : wheel.flat != 0 ? kFlatColour : 0u;
    DiagramInk ink = BeginDiagramInk();
    if (ink.material == nullptr) return;
    DrawTyreSection(axle, t, optimum, sectionColour, cx, cy);
    if (wheel.dirtByte != 0) {
        // The marker stands at the box edge that faces the middle of the screen.
        const float x = wheel.side < 0 ? cx + 0.09f : cx - 0.108f;
        // A dirt value of 7 gives the full height of 0.144; higher values stop at the top of the
        // box.
        const float top = cy + 0.072f - static_cast<float>(wheel.dirtByte) / 7.0f * 0.144f;
        InkRect(ink, x, std::max(top, cy - 0.08f), x + 0.018f, cy + 0.072f, kDirtMarker);
    }
    const float R = axle.tyreRadius;
    if (!car.isRemote && R > 0) {
        for (int32_t b = 0; b < 3; ++b) {
            const float x = cx - 0.048f + static_cast<float>(b) * kColumnWidth;
            // A load of 0.05 * R fills the column's 0.04. With R = 0.3 that is 0.015, so a load of
            // 0.0075 draws a column 0.02 high.
            const float height = std::min(wheel.bandLoads[static_cast<size_t>(b)] / (0.05f * R) * 0.04f, 0.04f);
            InkRect(ink, x, cy - 0.04f - height, x + kColumnWidth, cy - 0.04f, kLoadGrey);
        }
    }
    // A fresh tread counts as 3% of the radius, and only the middle band is compared. With R = 0.3
    // and 0.0045 left, worn is 0.5 and the bar is 0.075 high.
    const float fresh = 0.03f * R;
    const float worn = fresh > 0 ? (fresh - segment.thickness[1]) / fresh : 0.0f;
    if (worn > 0) {
        const float height = std::min(worn * 0.024f / 0.16f, 0.16f);
        InkRect(ink, cx - 0.016f, cy + 0.08f - height, cx - 0.016f + kColumnWidth, cy + 0.08f, kWearBrown);
    }
    FlushBatch2D();
    // Comes after the flush, so the batch is closed for remote cars as well; they get no
    // temperature numbers.
    if (car.isRemote) return;
    for (int32_t b = 0; b < 3; ++b) {
        char text[16];
        FormatDiagramTemperature(text, sizeof text, t.tread[static_cast<size_t>(b)] - 273.15f);
        const float columnCentre = cx - 0.048f + (static_cast<float>(b) + 0.5f) * kColumnWidth;
        constexpr float kCharacterWidth = 0.012f, kHeight = 0.03f;
        DrawTextAt(text, columnCentre - MeasureText(text, kCharacterWidth, 0) * 0.5f, cy - 0.04f, kCharacterWidth, kHeight,
                   0xFFFFFFFFu, -1, 0);
    }
}

void DrawSuspensionDiagram(float base, const CarObject& car, int32_t wheelIndex, bool narrow, bool inset) {
    if (wheelIndex < 0 || static_cast<size_t>(wheelIndex) >= car.wheels.size()) return;
    const CarWheel& wheel = car.wheels[static_cast<size_t>(wheelIndex)];
    const CarAxle& axle = car.axles[static_cast<size_t>(std::clamp(wheel.axleIndex, 0, 1))];
    float cx = 0, cy = 0;
    DiagramBoxCentre(car, wheelIndex, base, narrow, inset, cx, cy);
    DiagramBox(cx, cy);
    const float s = wheel.side < 0 ? -1.0f : 1.0f;
    const auto side = static_cast<int32_t>(s);
    const float labelX = cx + s * 0.06f;
    // Travel: rises from the bottom with the compression.
    {
        // The condition entries used here are 0 for travel, 1 for the upper arm, 2 for the lower
        // arm and 3 for the toe link.
        const DiagramBarState state =
            NextDiagramBarState(car, wheelIndex, BAR_TRAVEL, wheel.travelDamage, wheel.condition[0]);
        const float x0 = cx - s * 0.1f - 0.008f, x1 = x0 + 0.016f;
        // A compression of 0.05 with a maxTravel of 0.2 fills a quarter of the bar, 0.03 of its
        // 0.12.
        const float top = cy + 0.06f - BarFraction(wheel.compression, wheel.maxTravel) * 0.12f;
        DrawBar(x0, cy - 0.06f, x1, cy + 0.06f, x0, top, x1, cy + 0.06f, state);
        // The side is negated to put this label on the far side of the bar, away from the toe and
        // arm bars.
        DrawDiagramLabel(x0 + (s > 0 ? 0.0f : 0.016f), kTravelLabel, -side, cy - 0.06f, kSymbolCodePage);
    }
    // Toe link: from the centre by the toe the damage left.
    {
        // With a sound link the bar stays empty even if the wheel has some toe.
        const float toe = wheel.condition[3] != CONDITION_SOUND ? wheel.toe : 0.0f;
        const DiagramBarState state = NextDiagramBarState(car, wheelIndex, BAR_TOE, std::fabs(toe), wheel.condition[3]);
        // A toe of kPi / 16 fills 0.03 from the centre. The sign decides the direction, so DrawBar
        // below gets the two ends sorted by min and max.
        const float end = cx - s * std::clamp(toe / kDiagramMostToe, -1.0f, 1.0f) * 0.06f;
        DrawBar(cx - 0.06f, cy + 0.04f, cx + 0.06f, cy + 0.06f, std::min(cx, end), cy + 0.04f, std::max(cx, end),
                cy + 0.06f, state);
        DrawDiagramLabel(labelX, msg::DiagramToe, side, cy + 0.035f, 0);
    }
    auto armBar = [&](int32_t bar, float y0, float damage, float length, uint8_t condition, const char* label) {
        const DiagramBarState state = NextDiagramBarState(car, wheelIndex, bar, damage, condition);
        // The bar is full at about a third of the arm's length and fills outwards from the end
        // nearest the middle of the screen, hence the two mirrored calls.
        const float breakX = cx - s * 0.06f + BarFraction(damage, length * 0.333f) * s * 0.12f;
        if (s > 0)
            DrawBar(cx - 0.06f, y0, cx + 0.06f, y0 + 0.02f, cx - 0.06f, y0, breakX, y0 + 0.02f, state);
        else
            DrawBar(cx - 0.06f, y0, cx + 0.06f, y0 + 0.02f, breakX, y0, cx + 0.06f, y0 + 0.02f, state);
        DrawDiagramLabel(labelX, label, side, y0 - 0.005f, 0);
    };
    // A strut shows only the lower arm and a double wishbone both; other types keep just travel
    // and toe.
    if (axle.suspensionType == SUSPENSION_STRUT || axle.suspensionType == SUSPENSION_DOUBLE_WISHBONE)
        armBar(BAR_LOWER, cy, wheel.lowerArmDamage, axle.lowerArmLength, wheel.condition[2], msg::DiagramLowerArm);
    if (axle.suspensionType == SUSPENSION_DOUBLE_WISHBONE)
        armBar(BAR_UPPER, cy - 0.04f, wheel.upperArmDamage, axle.upperArmLength, wheel.condition[1],
               msg::DiagramUpperArm);
}

void DrawCarInfoDiagrams(const CarObject& car, int32_t panel, bool narrow) {
    // The layout has places for two axles with two sides, so any other wheel count draws nothing,
    // as does a panel other than 1 or 2.
    if (car.wheels.size() != 4 || (panel != 1 && panel != 2)) return;
    constexpr float kBase = 1.0f;
    for (int32_t w = 0; w < 4; ++w) {
        if (panel == 1)
            DrawTyreDiagram(kBase, car, w, narrow, false);
        else
            DrawSuspensionDiagram(kBase, car, w, narrow, false);
    }
}

} // namespace qv
