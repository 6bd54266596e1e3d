/*
 * Draws the readout digits, arrows and dashboard lamps of a symbol font as contours, strokes and
 * dots. DesignSymbols runs a small drawing function for each glyph: outlines gather in a
 * GlyphDrawing, round dots go straight to the GlyphBuilder, and the drawing is then added to the
 * builder as one fill. Readout digits come from a segment mask and a SegmentStyle, while a few
 * lamps borrow letters from an outline font, the one input that can be missing. Coordinates are
 * glyph units with y upwards, and the advance is the glyph's width in the same units.
 */
#include "tools/datagen/symbol_glyphs.h"

#include "core/math_constants.h"

#include <cmath>
#include <functional>

namespace qv::datagen {

namespace {

// A contour that adds ink whichever way round it was written.
Contour Solid(Contour points) {
    // Positive area is ink and negative area a hole, so the point lists below may be written in
    // either direction.
    return ContourArea(points) < 0 ? Reversed(points) : points;
}
// A contour that cuts a hole whichever way round it was written.
Contour Hole(Contour points) {
    return ContourArea(points) > 0 ? Reversed(points) : points;
}

// The seven-segment styles of the dashboard readouts: the digital glyphs
// (upright, bevelled segments) and the large ones (slanted, heavier).
struct SegmentStyle {
    // The outer edges of the digit; FrameOf moves them in by half a thickness to get the segments'
    // centre lines.
    double left, right, bottom, top;
    double thickness;
    // Taken off both ends of a segment, so that neighbours do not touch.
    double gap;
    double slant; // x moved per unit of height above the bottom
    double advance;
};

constexpr SegmentStyle kDigital{0.4, 4.6, 1.2, 8.0, 0.85, 0.12, 0.0, 5.0};
// The slant moves the top by (8.2 - 1.0) x 0.12 = 0.864, which puts the right edge at 5.364, still
// inside the advance of 5.9.
constexpr SegmentStyle kLarge{0.3, 4.5, 1.0, 8.2, 1.05, 0.14, 0.12, 5.9};

// A is the top bar, B and C run down the right side, D is the bottom bar, E and F run up the left
// side and G is the middle bar. Segments tests these bits.
enum Segment : uint32_t { SEG_A = 1, SEG_B = 2, SEG_C = 4, SEG_D = 8, SEG_E = 16, SEG_F = 32, SEG_G = 64 };
// Indexed by the digit itself: 4 lights B, C, F and G, which is 2 + 4 + 32 + 64 = 102.
constexpr uint32_t kDigitSegments[10] = {
    SEG_A | SEG_B | SEG_C | SEG_D | SEG_E | SEG_F,         SEG_B | SEG_C,
    SEG_A | SEG_B | SEG_D | SEG_E | SEG_G,                 SEG_A | SEG_B | SEG_C | SEG_D | SEG_G,
    SEG_B | SEG_C | SEG_F | SEG_G,                         SEG_A | SEG_C | SEG_D | SEG_F | SEG_G,
    SEG_A | SEG_C | SEG_D | SEG_E | SEG_F | SEG_G,         SEG_A | SEG_B | SEG_C,
    SEG_A | SEG_B | SEG_C | SEG_D | SEG_E | SEG_F | SEG_G, SEG_A | SEG_B | SEG_C | SEG_D | SEG_F | SEG_G,
};

// Shears the drawing sideways about the style's bottom, where points stay put. A shear keeps the
// sign of a contour's area, so ink stays ink and holes stay holes.
void Slant(GlyphDrawing& drawing, const SegmentStyle& style) {
    if (style.slant == 0) return;
    GlyphDrawing slanted;
    for (Contour contour : drawing.Contours()) {
        for (Vec2& p : contour) p.x += (p.y - style.bottom) * style.slant;
        slanted.Add(std::move(contour));
    }
    drawing = slanted;
}

// A bevelled segment between two points on one axis, pointed at both ends.
void HorizontalSegment(GlyphDrawing& d, double x0, double x1, double y, double t, double gap) {
    // In the digital style the top bar runs from 0.825 to 4.175; the gap brings its tips to 0.945
    // and 4.055, and the full thickness starts 0.425 further in.
    x0 += gap;
    x1 -= gap;
    d.Add(Solid({{x0, y}, {x0 + t / 2, y - t / 2}, {x1 - t / 2, y - t / 2}, {x1, y}, {x1 - t / 2, y + t / 2},
                 {x0 + t / 2, y + t / 2}}));
}
// The same shape standing up. Both kinds have 45 degree bevels, so at a corner these run parallel:
// a gap of 0.12 off each tip leaves a slit about 0.17 wide.
void VerticalSegment(GlyphDrawing& d, double x, double y0, double y1, double t, double gap) {
    y0 += gap;
    y1 -= gap;
    d.Add(Solid({{x, y0}, {x + t / 2, y0 + t / 2}, {x + t / 2, y1 - t / 2}, {x, y1}, {x - t / 2, y1 - t / 2},
                 {x - t / 2, y0 + t / 2}}));
}

struct SegmentFrame {
    double xl, xr, yb, ym, yt, t;
};

// For kDigital this gives xl = 0.825, xr = 4.175, yb = 1.625, ym = 4.6 and yt = 7.575.
SegmentFrame FrameOf(const SegmentStyle& s) {
    return {s.left + s.thickness / 2, s.right - s.thickness / 2, s.bottom + s.thickness / 2, (s.bottom + s.top) / 2,
            s.top - s.thickness / 2, s.thickness};
}

// Upright segments end on the centre lines of the bars, so at the corners only the gap keeps them
// apart. The result is upright even for a slanted style; the caller applies Slant.
GlyphDrawing Segments(const SegmentStyle& s, uint32_t mask) {
    const SegmentFrame f = FrameOf(s);
    GlyphDrawing d;
    if (mask & SEG_A) HorizontalSegment(d, f.xl, f.xr, f.yt, f.t, s.gap);
    if (mask & SEG_G) HorizontalSegment(d, f.xl, f.xr, f.ym, f.t, s.gap);
    if (mask & SEG_D) HorizontalSegment(d, f.xl, f.xr, f.yb, f.t, s.gap);
    if (mask & SEG_F) VerticalSegment(d, f.xl, f.ym, f.yt, f.t, s.gap);
    if (mask & SEG_B) VerticalSegment(d, f.xr, f.ym, f.yt, f.t, s.gap);
    if (mask & SEG_E) VerticalSegment(d, f.xl, f.yb, f.ym, f.t, s.gap);
    if (mask & SEG_C) VerticalSegment(d, f.xr, f.yb, f.ym, f.t, s.gap);
    return d;
}

// A square point of a segment display at x (its left), sized like a segment.
void SegmentPoint(GlyphDrawing& d, const SegmentStyle& s, double x, double y) {
    d.Rect(x, y, x + s.thickness, y + s.thickness);
}

// A letter of the symbols' lettering, its cap height `height`, centred on x.
bool Letter(const FontSource& letters, char32_t c, double cx, double baseline, double height, GlyphDrawing& d) {
    constexpr double kCapHeightEm = 0.729;
    // Outline takes its size per em, so the cap height is divided by the share of the em that a
    // capital fills: a height of 2.5 needs about 3.43 units per em. A font with another share
    // would draw its capitals at another height.
    const double unitsPerEm = height / kCapHeightEm;
    GlyphDrawing letter;
    if (!letters.Outline(c, unitsPerEm, 0, baseline, 0.02, letter)) return false;
    // Centred by the extent of its ink, not by its advance, so uneven side bearings do not push a
    // letter off the middle of a lamp.
    double minX = 1e9;
    double maxX = -1e9;
    for (const Contour& contour : letter.Contours()) {
        for (const Vec2& p : contour) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
        }
    }
    letter.Move(cx - (minX + maxX) / 2, 0);
    d.Add(letter);
    return true;
}

void Polyline(GlyphDrawing& d, const std::vector<Vec2>& points, double width) {
    // Starting at 1 gives each stroke a previous point; an empty or single-point list draws
    // nothing.
    for (size_t i = 1; i < points.size(); ++i) d.Line(points[i - 1], points[i], width);
}

// A wavy line across the symbol, for water and skid marks.
std::vector<Vec2> Wave(double x0, double x1, double y, double amplitude, double waves) {
    std::vector<Vec2> points;
    // With two waves there are eight steps to each, so the samples land exactly on the crests and
    // troughs.
    constexpr int kSteps = 16;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        points.push_back({x0 + (x1 - x0) * t, y + amplitude * std::sin(2 * kPiDouble * waves * t)});
    }
    return points;
}

// A warning lamp's frame: a ring with an arc either side, as the lights on a dashboard.
void LampFrame(GlyphDrawing& d, double cx, double cy) {
    d.Ring(cx, cy, 3.1, 2.5);
    // This arc is centred on the angle pi, the left side, and the next on 0, the right side; both
    // reach 0.28 pi, about 50 degrees, either way.
    d.Arc(cx, cy, 3.8, 0.5, kPiDouble * 0.72, kPiDouble * 1.28);
    d.Arc(cx, cy, 3.8, 0.5, -kPiDouble * 0.28, kPiDouble * 0.28);
}

void Thermometer(GlyphBuilder& b, GlyphDrawing& d, double cx, double bulbY, double topY) {
    d.Rect(cx - 0.5, bulbY, cx + 0.5, topY);
    // Tick marks on the right of the tube, starting clear of the bulb and stopping short of the
    // top. With the bulb at 4.3 and the top at 8.3 they fall at 5.9 and 7.2.
    for (double y = bulbY + 1.6; y < topY - 0.3; y += 1.3) d.Line({cx + 0.8, y}, {cx + 2.0, y}, 0.4);
    // Dots go to the builder, so changes made to the drawing, such as Slant, do not move them.
    // This one rounds off the tube; the next is the bulb.
    b.AddDot({cx, topY}, 0.5, 0.5);
    b.AddDot({cx, bulbY}, 1.05, 1.05);
}

using Drawer = std::function<bool(GlyphBuilder&, GlyphDrawing&)>;

} // namespace

// Rebuilds the whole list, dropping what `designs` held. True only when every glyph succeeded;
// after a failure the list still holds the others, and a later failure overwrites the message of
// an earlier one.
bool DesignSymbols(const FontSource& letters, std::vector<SymbolDesign>& designs, std::string& error) {
    designs.clear();
    // Runs one drawer and stores its glyph. A glyph is named either by its character byte or by a
    // fixed glyph constant, with -1 for the other. A failed glyph is left out of the list.
    const auto add = [&](int32_t byte, int32_t glyph, const char* name, double advance, const Drawer& draw) {
        GlyphBuilder builder;
        GlyphDrawing drawing;
        if (!draw(builder, drawing)) {
            error = std::string(name) + ": lettering missing from the outline font";
            return false;
        }
        // A blank, or a glyph made of dots alone, leaves the drawing empty; that is valid and
        // needs no fill.
        if (!drawing.Empty() && !builder.AddFill(drawing, error)) {
            error = std::string(name) + ": " + error;
            return false;
        }
        builder.SetAdvance(advance);
        designs.push_back({byte, glyph, name, std::move(builder)});
        return true;
    };
    // `&=` does not short-circuit, so the remaining glyphs are still designed after one has
    // failed.
    bool ok = true;

    // Fixed glyphs.
    ok &= add(-1, kGlyphFallback, "fallback box", 6.0, [](GlyphBuilder&, GlyphDrawing& d) {
        // The hole lies 0.55 inside the box on all four sides, which leaves an even frame. The
        // double-byte box below has the same wall.
        d.Add(Solid({{0.8, 2.25}, {5.4, 2.25}, {5.4, 8.35}, {0.8, 8.35}}));
        d.Add(Hole({{1.35, 2.8}, {4.85, 2.8}, {4.85, 7.8}, {1.35, 7.8}}));
        return true;
    });
    ok &= add(-1, kGlyphDoubleByteFallback, "double-byte fallback box", 8.4, [](GlyphBuilder&, GlyphDrawing& d) {
        d.Add(Solid({{0.7, 1.4}, {8.2, 1.4}, {8.2, 8.4}, {0.7, 8.4}}));
        d.Add(Hole({{1.25, 1.95}, {7.65, 1.95}, {7.65, 7.85}, {1.25, 7.85}}));
        return true;
    });
    ok &= add(-1, kGlyphSolidBlock, "solid block", 7.0, [](GlyphBuilder&, GlyphDrawing& d) {
        // As wide as the advance, so blocks side by side join without a gap.
        d.Rect(0, 0, 7, 9);
        return true;
    });
    ok &= add(-1, kGlyphMapMarker, "map marker", 7.0, [](GlyphBuilder&, GlyphDrawing& d) {
        // An arrowhead pointing up; the point at (3.5, 2.6) notches its base.
        d.Add(Solid({{0.5, 0.8}, {3.5, 2.6}, {6.5, 0.8}, {3.5, 8.6}}));
        return true;
    });

    // Digital readouts: character + 96.
    ok &= add(' ' + 96, -1, "digital blank", kDigital.advance, [](GlyphBuilder&, GlyphDrawing&) { return true; });
    for (int digit = 0; digit < 10; ++digit) {
        // The digits land on bytes 144 to 153. They share the advance of the blank, the minus and
        // the gear letters, so a changing readout does not shift sideways.
        ok &= add('0' + digit + 96, -1, "digital digit", kDigital.advance, [digit](GlyphBuilder&, GlyphDrawing& d) {
            d = Segments(kDigital, kDigitSegments[digit]);
            return true;
        });
    }
    ok &= add('-' + 96, -1, "digital minus", kDigital.advance, [](GlyphBuilder&, GlyphDrawing& d) {
        d = Segments(kDigital, SEG_G);
        return true;
    });
    // The gear readout writes reverse as ',' and neutral as '+'.
    ok &= add('+' + 96, -1, "digital neutral N", kDigital.advance, [](GlyphBuilder&, GlyphDrawing& d) {
        // Both sides are lit without any bars, and the stroke below joins the upper left to the
        // lower right. Its ends are pulled in from the corners by a fraction of the thickness.
        d = Segments(kDigital, SEG_B | SEG_C | SEG_E | SEG_F);
        const SegmentFrame f = FrameOf(kDigital);
        d.Line({f.xl + f.t * 0.3, f.yt - f.t * 0.2}, {f.xr - f.t * 0.3, f.yb + f.t * 0.2}, f.t * 0.95);
        return true;
    });
    ok &= add(',' + 96, -1, "digital reverse R", kDigital.advance, [](GlyphBuilder&, GlyphDrawing& d) {
        // The lower right segment stays off; a sloping leg from the middle bar to the bottom right
        // corner takes its place.
        d = Segments(kDigital, SEG_A | SEG_B | SEG_E | SEG_F | SEG_G);
        const SegmentFrame f = FrameOf(kDigital);
        d.Line({(f.xl + f.xr) / 2, f.ym - f.t * 0.3}, {f.xr, f.yb}, f.t * 0.95);
        return true;
    });
    ok &= add('.' + 96, -1, "digital point", 1.7, [](GlyphBuilder& b, GlyphDrawing&) {
        b.AddDot({0.85, kDigital.bottom + 0.45}, 0.5, 0.5);
        return true;
    });
    ok &= add(':' + 96, -1, "digital colon", 1.7, [](GlyphBuilder& b, GlyphDrawing&) {
        // The two dots lie 1.5 below and above 4.6, the middle of the digital digits.
        b.AddDot({0.85, 3.1}, 0.5, 0.5);
        b.AddDot({0.85, 6.1}, 0.5, 0.5);
        return true;
    });
    ok &= add('/' + 96, -1, "digital slash", 3.8, [](GlyphBuilder&, GlyphDrawing& d) {
        d.Line({0.6, kDigital.bottom + 0.3}, {3.2, kDigital.top - 0.3}, kDigital.thickness);
        return true;
    });

    // Large seven-segment readouts: character + 112.
    for (int digit = 0; digit < 10; ++digit) {
        // The large digits land on bytes 160 to 169, clear of the digital set, which ends with the
        // colon at 154.
        ok &= add('0' + digit + 112, -1, "large digit", kLarge.advance, [digit](GlyphBuilder&, GlyphDrawing& d) {
            d = Segments(kLarge, kDigitSegments[digit]);
            Slant(d, kLarge);
            return true;
        });
    }
    ok &= add('-' + 112, -1, "large minus", kLarge.advance, [](GlyphBuilder&, GlyphDrawing& d) {
        d = Segments(kLarge, SEG_G);
        Slant(d, kLarge);
        return true;
    });
    ok &= add('.' + 112, -1, "large point", 1.7, [](GlyphBuilder&, GlyphDrawing& d) {
        SegmentPoint(d, kLarge, 0.3, kLarge.bottom);
        return true;
    });
    ok &= add(',' + 112, -1, "large comma", 1.9, [](GlyphBuilder&, GlyphDrawing& d) {
        SegmentPoint(d, kLarge, 0.4, kLarge.bottom);
        // The tail hangs from the bottom edge of the square point and leans with the digits. Its
        // right end, 1.45, is the square's right edge, 0.4 + 1.05.
        d.Add(Solid({{0.4, 0.55}, {0.95, 0.55}, {1.45, kLarge.bottom}, {0.9, kLarge.bottom}}));
        return true;
    });
    ok &= add(':' + 112, -1, "large colon", 1.9, [](GlyphBuilder&, GlyphDrawing& d) {
        SegmentPoint(d, kLarge, 0.5, 2.6);
        // These points do not pass through Slant, so the upper one is set 0.4 further right by
        // hand: 3.3 units higher at a slant of 0.12 is 0.396.
        SegmentPoint(d, kLarge, 0.9, 5.9);
        return true;
    });
    ok &= add('/' + 112, -1, "large slash", 4.2, [](GlyphBuilder&, GlyphDrawing& d) {
        d.Line({0.7, kLarge.bottom + 0.3}, {3.5, kLarge.top - 0.3}, kLarge.thickness);
        return true;
    });

    // Arrows of the symbol controls.
    ok &= add(155, -1, "increase", 6.4, [](GlyphBuilder&, GlyphDrawing& d) {
        d.Add(Solid({{1.2, 1.6}, {6.2, 4.8}, {1.2, 8.0}}));
        return true;
    });
    const auto upArrow = [](GlyphBuilder&, GlyphDrawing& d) {
        d.Add(Solid({{0.5, 4.7}, {3.6, 8.4}, {6.7, 4.7}, {4.7, 4.7}, {4.7, 1.0}, {2.5, 1.0}, {2.5, 4.7}}));
        return true;
    };
    ok &= add(185, -1, "up arrow", 7.2, upArrow);
    ok &= add(186, -1, "down arrow", 7.2, [](GlyphBuilder&, GlyphDrawing& d) {
        // The up arrow flipped about y = 4.7, so the two line up when shown side by side.
        d.Add(Solid({{0.5, 4.7}, {3.6, 1.0}, {6.7, 4.7}, {4.7, 4.7}, {4.7, 8.4}, {2.5, 8.4}, {2.5, 4.7}}));
        return true;
    });

    // Dashboard symbols, 0xBD..0xCF.
    ok &= add(0xBD, -1, "coolant temperature", 8.6, [](GlyphBuilder& b, GlyphDrawing& d) {
        Thermometer(b, d, 4.2, 4.3, 8.3);
        // Two rows of water below the bulb, whose lowest point is 4.3 - 1.05 = 3.25.
        Polyline(d, Wave(0.6, 8.0, 2.2, 0.35, 2), 0.45);
        Polyline(d, Wave(0.6, 8.0, 1.0, 0.35, 2), 0.45);
        return true;
    });
    ok &= add(0xBE, -1, "fuel", 8.0, [](GlyphBuilder&, GlyphDrawing& d) {
        d.Add(Solid({{1.0, 1.4}, {5.2, 1.4}, {5.2, 8.2}, {1.0, 8.2}}));
        // The window of the pump. It must stay inside the body above, since a hole only shows
        // where there is ink to cut.
        d.Add(Hole({{1.7, 5.4}, {4.5, 5.4}, {4.5, 7.5}, {1.7, 7.5}}));
        d.Rect(0.5, 0.7, 5.7, 1.4);
        // The hose starts on the body's right edge at 5.2, so it joins the pump without a gap.
        Polyline(d, {{5.2, 6.6}, {6.4, 6.6}, {7.1, 5.9}, {7.1, 2.6}, {6.6, 2.1}, {5.9, 2.6}, {5.9, 4.4}}, 0.5);
        return true;
    });
    ok &= add(0xBF, -1, "turbo", 8.4, [](GlyphBuilder& b, GlyphDrawing& d) {
        d.Ring(4.2, 4.75, 3.6, 3.0);
        for (int i = 0; i < 5; ++i) {
            // Five blades 72 degrees apart. The tips are turned half a radian further than the
            // roots, which gives the sweep, and the hub dot of radius 0.7 covers the roots at 0.5.
            const double a = 2 * kPiDouble * i / 5 + 0.3;
            const Vec2 root{4.2 + 0.5 * std::cos(a), 4.75 + 0.5 * std::sin(a)};
            const Vec2 tip{4.2 + 2.8 * std::cos(a + 0.5), 4.75 + 2.8 * std::sin(a + 0.5)};
            d.Line(root, tip, 0.55);
        }
        b.AddDot({4.2, 4.75}, 0.7, 0.7);
        return true;
    });
    ok &= add(0xC0, -1, "headlights", 8.6, [](GlyphBuilder&, GlyphDrawing& d) {
        Contour lamp;
        for (int i = 0; i <= 20; ++i) {
            // From -90 to +90 degrees this traces the right half of an ellipse, 3.335 wide and 2.9
            // high from its centre; closing the contour draws the flat back at x = 4.9.
            const double a = -kPiDouble / 2 + kPiDouble * i / 20;
            lamp.push_back({4.9 + 2.9 * std::cos(a) * 1.15, 4.75 + 2.9 * std::sin(a)});
        }
        d.Add(Solid(lamp));
        // The beams end at 3.9, one unit short of the lamp's flat back, so they read as separate
        // strokes.
        for (int i = 0; i < 4; ++i) d.Line({0.5, 2.6 + 1.43 * i}, {3.9, 2.6 + 1.43 * i}, 0.6);
        return true;
    });
    ok &= add(0xC1, -1, "handbrake", 9.0, [&letters](GlyphBuilder&, GlyphDrawing& d) {
        LampFrame(d, 4.5, 4.75);
        // Baseline 3.5 plus half the height of 2.5 is 4.75, the centre of the ring. The smaller
        // letters of the next lamp start at 4.0 for the same reason.
        return Letter(letters, 'P', 4.5, 3.5, 2.5, d);
    });
    ok &= add(0xC2, -1, "anti-lock brakes", 9.0, [&letters](GlyphBuilder&, GlyphDrawing& d) {
        LampFrame(d, 4.5, 4.75);
        // The chain stops at the first letter the font lacks, and the false result makes `add`
        // drop the whole lamp. The letters sit 1.45 apart about the centre at 4.5.
        return Letter(letters, 'A', 3.05, 4.0, 1.5, d) && Letter(letters, 'B', 4.5, 4.0, 1.5, d) &&
               Letter(letters, 'S', 5.95, 4.0, 1.5, d);
    });
    ok &= add(0xC3, -1, "brake warning", 9.0, [&letters](GlyphBuilder&, GlyphDrawing& d) {
        LampFrame(d, 4.5, 4.75);
        return Letter(letters, '!', 4.5, 3.5, 2.5, d);
    });
    ok &= add(0xC4, -1, "traction control", 8.2, [](GlyphBuilder&, GlyphDrawing& d) {
        d.Add(Solid({{0.9, 4.3}, {7.3, 4.3}, {7.3, 6.2}, {6.2, 6.5}, {5.4, 8.1}, {2.8, 8.1}, {2.0, 6.5}, {0.9, 6.2}}));
        d.Rect(1.3, 3.3, 2.5, 4.3);
        d.Rect(5.7, 3.3, 6.9, 4.3);
        // The skid marks lie under the two wheels; the second is the first moved 4.4 to the right.
        Polyline(d, {{2.2, 0.6}, {1.6, 1.4}, {2.4, 2.2}, {1.8, 3.0}}, 0.45);
        Polyline(d, {{6.6, 0.6}, {6.0, 1.4}, {6.8, 2.2}, {6.2, 3.0}}, 0.45);
        return true;
    });
    ok &= add(0xC5, -1, "oil pressure", 9.0, [](GlyphBuilder& b, GlyphDrawing& d) {
        d.Add(Solid({{1.6, 2.0}, {6.2, 2.0}, {8.6, 5.0}, {8.2, 5.3}, {6.2, 3.9}, {5.6, 4.6}, {1.6, 4.6}}));
        d.Rect(3.2, 4.6, 4.6, 5.4);
        d.Rect(2.6, 5.4, 5.2, 5.9);
        Polyline(d, {{1.6, 4.2}, {0.5, 4.6}, {0.5, 3.1}, {1.6, 2.7}}, 0.45);
        // Unequal radii, 0.45 across and 0.6 up, make this the falling drop at the spout.
        b.AddDot({8.3, 3.0}, 0.45, 0.6);
        return true;
    });
    ok &= add(0xC6, -1, "battery", 8.8, [](GlyphBuilder&, GlyphDrawing& d) {
        d.Add(Solid({{0.6, 1.8}, {8.2, 1.8}, {8.2, 6.8}, {0.6, 6.8}}));
        d.Add(Hole({{1.2, 2.4}, {7.6, 2.4}, {7.6, 6.2}, {1.2, 6.2}}));
        d.Rect(1.6, 6.8, 3.0, 7.6);
        d.Rect(5.8, 6.8, 7.2, 7.6);
        d.Rect(1.9, 4.05, 3.7, 4.55);
        d.Rect(5.1, 4.05, 6.9, 4.55);
        // Crosses the bar above at (6.0, 4.3) to make the plus; the lone bar on the left is the
        // minus. These marks have to stay within the hole to be seen.
        d.Rect(5.75, 3.4, 6.25, 5.2);
        return true;
    });
    ok &= add(0xC7, -1, "temperature", 6.6, [](GlyphBuilder& b, GlyphDrawing& d) {
        Thermometer(b, d, 3.0, 2.2, 8.0);
        return true;
    });
    ok &= add(0xC8, -1, "shift up", 7.2, upArrow);
    ok &= add(0xC9, -1, "pit speed limiter", 9.0, [](GlyphBuilder& b, GlyphDrawing& d) {
        d.Arc(4.5, 3.2, 3.6, 0.7, -0.25, kPiDouble + 0.25, 28);
        d.Line({4.5, 3.2}, {6.4, 5.8}, 0.6);
        for (int i = 1; i < 6; ++i) {
            // Ticks at 30, 60, 90, 120 and 150 degrees; the two ends of the half circle are left
            // out.
            const double a = kPiDouble * i / 6;
            d.Line({4.5 + 2.4 * std::cos(a), 3.2 + 2.4 * std::sin(a)}, {4.5 + 2.9 * std::cos(a), 3.2 + 2.9 * std::sin(a)},
                   0.35);
        }
        d.Rect(1.0, 0.7, 8.0, 1.3);
        b.AddDot({4.5, 3.2}, 0.75, 0.75);
        return true;
    });
    // Returns a drawer for one of two forms. `inset` is only compared with 0: a positive value
    // adds a small hollow triangle inside the outer one. It is captured by value because the
    // drawer outlives this call.
    const auto hazard = [](double inset) {
        return [inset](GlyphBuilder&, GlyphDrawing& d) {
            d.Add(Solid({{0.5, 1.2}, {8.5, 1.2}, {4.5, 8.6}}));
            d.Add(Hole({{1.7, 1.9}, {7.3, 1.9}, {4.5, 7.1}}));
            if (inset > 0) {
                d.Add(Solid({{2.9, 2.6}, {6.1, 2.6}, {4.5, 5.6}}));
                d.Add(Hole({{3.9, 3.1}, {5.1, 3.1}, {4.5, 4.2}}));
            }
            return true;
        };
    };
    ok &= add(0xCA, -1, "hazard", 9.0, hazard(1));
    ok &= add(0xCB, -1, "hazard, small", 9.0, hazard(0));
    const auto leftArrow = [](GlyphBuilder&, GlyphDrawing& d) {
        d.Add(Solid({{0.5, 4.75}, {4.2, 8.4}, {4.2, 6.1}, {8.5, 6.1}, {8.5, 3.4}, {4.2, 3.4}, {4.2, 1.1}}));
        return true;
    };
    const auto leftChevron = [](GlyphBuilder&, GlyphDrawing& d) {
        d.Add(Solid({{0.8, 4.75}, {4.6, 8.4}, {6.4, 8.4}, {2.6, 4.75}, {6.4, 1.1}, {4.6, 1.1}}));
        return true;
    };
    // Wraps a drawer so that its outline comes out flipped about the middle of `width`, which must
    // equal the advance given to `add` or the glyph sits off centre. Only the drawing is flipped,
    // so a wrapped drawer should not add dots; the arrow and the chevron add none.
    const auto mirrored = [](Drawer draw, double width) {
        return [draw, width](GlyphBuilder& b, GlyphDrawing& d) {
            const bool drawn = draw(b, d);
            d.MirrorX(width / 2);
            return drawn;
        };
    };
    ok &= add(0xCC, -1, "left indicator", 9.0, leftArrow);
    ok &= add(0xCD, -1, "right indicator", 9.0, mirrored(leftArrow, 9.0));
    ok &= add(0xCE, -1, "left indicator, small", 7.2, leftChevron);
    ok &= add(0xCF, -1, "right indicator, small", 7.2, mirrored(leftChevron, 7.2));
    return ok;
}

} // namespace qv::datagen
