/*
 * Turns outlines into a finished font glyph. A GlyphDrawing gathers closed contours whose
 * direction decides between ink and hole, so its shape helpers take care to keep that direction.
 * GlyphBuilder tessellates a drawing, narrows the corners to float and stores each distinct point
 * once for triangles and dots to index. Running out of points is only noted while shapes are
 * added; Build reports it, checks the limits and only then writes the glyph. DrawGlyphBitmap comes
 * last, working from a glyph whose shapes and pixelWidth are already set.
 */
#include "tools/datagen/glyph_drawing.h"

#include "core/math_constants.h"
#include "gfx/gl/polygon_tessellation.h"
#include "gfx/software_raster.h"
#include "gfx/text/font_pages.h"

#include <algorithm>
#include <cmath>

namespace qv::datagen {

namespace {

// Triangles and dots hold point numbers as uint8_t, 0 to 255, so a 257th point could not be
// addressed.
constexpr int32_t kMaxPoints = 256;
constexpr int32_t kMaxTriangles = 255;

} // namespace

void GlyphDrawing::Add(const GlyphDrawing& other) {
    contours_.insert(contours_.end(), other.contours_.begin(), other.contours_.end());
}

// The corners run counter-clockwise only when x0 < x1 and y0 < y1. Swapping one pair turns the box
// clockwise, which makes it a hole.
void GlyphDrawing::Rect(double x0, double y0, double x1, double y1) {
    Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

void GlyphDrawing::Ring(double cx, double cy, double outer, double inner, int segments) {
    Contour outside;
    Contour inside;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * kPiDouble * i / segments;
        outside.push_back({cx + outer * std::cos(a), cy + outer * std::sin(a)});
        // The negated angle walks the inner circle clockwise, so it cuts a hole out of the outer
        // one.
        inside.push_back({cx + inner * std::cos(-a), cy + inner * std::sin(-a)});
    }
    Add(std::move(outside));
    if (inner > 0) Add(std::move(inside));
}

// Walks the outer edge from a0 to a1 and the inner edge back, giving one closed band of 2 *
// (segments + 1) points. With radius 3 and width 1 the edges lie at 3.5 and 2.5.
void GlyphDrawing::Arc(double cx, double cy, double radius, double width, double a0, double a1, int segments) {
    Contour band;
    for (int i = 0; i <= segments; ++i) {
        const double a = a0 + (a1 - a0) * i / segments;
        band.push_back({cx + (radius + width / 2) * std::cos(a), cy + (radius + width / 2) * std::sin(a)});
    }
    for (int i = segments; i >= 0; --i) {
        const double a = a0 + (a1 - a0) * i / segments;
        band.push_back({cx + (radius - width / 2) * std::cos(a), cy + (radius - width / 2) * std::sin(a)});
    }
    // An arc given with a1 below a0 comes out clockwise and would count as a hole, so it is turned
    // round.
    if (ContourArea(band) < 0) band = Reversed(band);
    Add(std::move(band));
}

void GlyphDrawing::Line(Vec2 a, Vec2 b, double width) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // A stroke without length has no direction, and the divisions below would be by zero.
    if (length <= 0) return;
    // (nx, ny) is the stroke's left-hand normal, half the width long. From (0, 0) to (4, 0) with
    // width 1 it is (0, 0.5), and the quad spans y -0.5 to 0.5.
    const double nx = -(b.y - a.y) / length * width / 2;
    const double ny = (b.x - a.x) / length * width / 2;
    Contour quad{{a.x - nx, a.y - ny}, {b.x - nx, b.y - ny}, {b.x + nx, b.y + ny}, {a.x + nx, a.y + ny}};
    if (ContourArea(quad) < 0) quad = Reversed(quad);
    Add(std::move(quad));
}

void GlyphDrawing::Move(double dx, double dy) {
    for (Contour& contour : contours_) {
        for (Vec2& p : contour) p = {p.x + dx, p.y + dy};
    }
}

void GlyphDrawing::MirrorX(double axis) {
    for (Contour& contour : contours_) {
        for (Vec2& p : contour) p.x = 2 * axis - p.x;
        // Mirroring reverses the direction of a contour; reversing its points restores it, so ink
        // stays ink and holes stay holes.
        contour = Reversed(contour);
    }
}

double ContourArea(const Contour& contour) {
    double area = 0;
    for (size_t i = 0; i < contour.size(); ++i) {
        const Vec2& a = contour[i];
        // The remainder joins the last point to the first, so contours are stored without
        // repeating their start. An empty contour never gets here and has area 0.
        const Vec2& b = contour[(i + 1) % contour.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

Contour Reversed(const Contour& contour) {
    return Contour(contour.rbegin(), contour.rend());
}

uint8_t GlyphBuilder::PointIndex(float x, float y) {
    for (size_t i = 0; i < points_.size(); ++i) {
        // Exact comparison is enough for sharing because callers narrow to float first: equal
        // corners arrive as equal floats.
        if (points_[i].first == x && points_[i].second == y) return static_cast<uint8_t>(i);
    }
    if (points_.size() >= kMaxPoints) {
        // The 0 returned here is only a placeholder. The flag stays set and makes Build fail, so
        // triangles holding it never reach a glyph.
        tooManyPoints_ = true;
        return 0;
    }
    points_.push_back({x, y});
    return static_cast<uint8_t>(points_.size() - 1);
}

// May be called several times; each fill adds to the points and triangles already there. A refused
// drawing leaves the builder as it was.
bool GlyphBuilder::AddFill(const GlyphDrawing& drawing, std::string& error) {
    std::vector<std::vector<OutlinePoint>> outlines;
    for (const Contour& contour : drawing.Contours()) {
        auto& outline = outlines.emplace_back();
        for (const Vec2& p : contour) outline.push_back({p.x, p.y});
    }
    Tessellation tess;
    int32_t tessError = 0;
    if (!TessellateOutlines(outlines, tess, tessError)) {
        error = "the tessellator refused an outline (GLU error " + std::to_string(tessError) + ")";
        return false;
    }
    for (size_t i = 0; i < tess.corners.size(); i += 3) {
        std::array<FloatPair, 3> corner;
        for (int k = 0; k < 3; ++k) {
            const OutlinePoint& p = tess.points[static_cast<size_t>(tess.corners[i + k])];
            corner[k] = {static_cast<float>(p.x), static_cast<float>(p.y)};
        }
        // Twice the signed area, taken from the rounded floats rather than the tessellator's
        // doubles, so the tests below judge the triangle as it will be stored.
        const double cross = (static_cast<double>(corner[1].first) - corner[0].first) *
                                 (static_cast<double>(corner[2].second) - corner[0].second) -
                             (static_cast<double>(corner[1].second) - corner[0].second) *
                                 (static_cast<double>(corner[2].first) - corner[0].first);
        if (cross == 0) continue; // a sliver with no area draws nothing
        // Swapping two corners makes a clockwise triangle counter-clockwise: (0, 0), (0, 1), (1,
        // 0) gives cross -1 and is stored as (0, 0), (1, 0), (0, 1).
        if (cross < 0) std::swap(corner[1], corner[2]);
        FontTriangle triangle;
        for (int k = 0; k < 3; ++k) triangle.points[k] = PointIndex(corner[k].first, corner[k].second);
        triangles_.push_back(triangle);
    }
    return true;
}

void GlyphBuilder::AddDot(Vec2 centre, double radiusX, double radiusY) {
    FontDot dot;
    dot.point = PointIndex(static_cast<float>(centre.x), static_cast<float>(centre.y));
    // Radii are kept in tenths of a unit, so 0.34 becomes 3, and anything above 25.5 is held at
    // 255.
    dot.radiusX = static_cast<uint8_t>(std::clamp(std::lround(radiusX * 10), 0L, 255L));
    dot.radiusY = static_cast<uint8_t>(std::clamp(std::lround(radiusY * 10), 0L, 255L));
    dots_.push_back(dot);
}

void GlyphBuilder::SetAdvance(double advance) {
    advance_ = advance;
}

bool GlyphBuilder::Build(FontGlyph& glyph, std::string& error) const {
    // The advance marker goes into a copy, so the builder stays unchanged and PointCount does not
    // include it.
    std::vector<FloatPair> points = points_;
    bool overflow = tooManyPoints_;
    if (advance_ > 0) {
        const FloatPair marker{static_cast<float>(advance_), 0};
        // A point already at (advance, 0) serves as the marker, which can save the last free
        // place.
        const bool present = std::any_of(points.begin(), points.end(), [&](const FloatPair& p) {
            return p.first == marker.first && p.second == marker.second;
        });
        if (!present) {
            if (points.size() >= kMaxPoints) overflow = true;
            points.push_back(marker);
        }
    }
    if (overflow) {
        error = "more than " + std::to_string(kMaxPoints) + " points";
        return false;
    }
    if (triangles_.size() > kMaxTriangles || dots_.size() > kMaxTriangles) {
        error = std::to_string(triangles_.size()) + " triangles, at most " + std::to_string(kMaxTriangles);
        return false;
    }
    // Starts at 1 and grows to the furthest point or dot edge on the right. It serves only the
    // checks below; the glyph itself carries the marker point.
    float advance = 1;
    for (const FloatPair& p : points) advance = std::max(advance, p.first);
    for (const FontDot& dot : dots_) {
        const FloatPair& p = points[dot.point];
        advance = std::max(advance, p.first + dot.radiusX * 0.1f);
        // The right edge is not tested because it has just widened the advance; the left, lower
        // and upper edges can fail.
        if (p.first - dot.radiusX * 0.1f < 0 || p.second - dot.radiusY * 0.1f < 0 ||
            p.second + dot.radiusY * 0.1f > kFontCellHeight) {
            error = "a dot reaches outside the cell";
            return false;
        }
    }
    for (const FloatPair& p : points) {
        if (p.first < 0 || p.first > advance || p.second < 0 || p.second > kFontCellHeight) {
            error = "ink at (" + std::to_string(p.first) + ", " + std::to_string(p.second) +
                    ") outside 0..advance and the cell";
            return false;
        }
    }
    // Nothing in the glyph is touched before this point, so a failed Build leaves the caller's
    // glyph as it was.
    glyph.Clear();
    glyph.count = static_cast<int32_t>(points.size());
    if (!points.empty()) {
        glyph.pairs = std::make_unique<FloatPair[]>(points.size());
        std::copy(points.begin(), points.end(), glyph.pairs.get());
    }
    glyph.triangles = triangles_;
    glyph.dots = dots_;
    glyph.edges.clear();
    glyph.curves.clear();
    return true;
}

void DrawGlyphBitmap(FontGlyph& glyph) {
    constexpr int32_t kSamples = 8;
    const int32_t width = glyph.pixelWidth * kSamples;
    const int32_t height = kFontBitmapRows * kSamples;
    RasterImage image = MakeRasterImage(width, height);
    // 7 font units to 9 pixels across, the 9 units of the cell to the 11 rows.
    const float scaleX = kFontMaxPixelWidth * kSamples * 2.0f / static_cast<float>(width);
    // kSamples cancels out of scaleX, leaving 2 * kFontMaxPixelWidth / pixelWidth: 2 for the
    // widest glyph, 4 for one half as wide. pixelWidth must therefore not be zero.
    RasteriseFontGlyph(image, glyph, -1, -1, scaleX, 2.0f, 1);
    // The loops below write only the first kFontBitmapRows * pixelWidth bytes, rows packed without
    // gaps; the rest stay 0.
    glyph.bitmap.fill(0);
    for (int32_t row = 0; row < kFontBitmapRows; ++row) {
        for (int32_t column = 0; column < glyph.pixelWidth; ++column) {
            int32_t covered = 0;
            for (int32_t y = 0; y < kSamples; ++y) {
                for (int32_t x = 0; x < kSamples; ++x) covered += image.At(column * kSamples + x, row * kSamples + y);
            }
            // Adding half the divisor rounds to the nearest value: 32 of 64 samples give (8160 +
            // 32) / 64 = 128, and all 64 give 255.
            glyph.bitmap[row * glyph.pixelWidth + column] =
                static_cast<uint8_t>((covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
        }
    }
}

} // namespace qv::datagen
