// Drawing font glyphs for the content kit: closed outlines in font units,
// filled by the non-zero rule, turned into the font's counter-clockwise
// triangles by GLU's polygon tessellator (gfx/gl/polygon_tessellation.h).
#pragma once

#include "gfx/text/font.h"
#include "tools/datagen/plane_vector.h"

#include <string>
#include <vector>

namespace qv::datagen {

using Contour = std::vector<Vec2>;

// The outlines of one glyph. Contours that run counter-clockwise (y up) add
// ink, clockwise ones inside them cut holes.
class GlyphDrawing {
public:
    void Add(Contour contour) { contours_.push_back(std::move(contour)); }
    void Add(const GlyphDrawing& other);
    void Polygon(std::initializer_list<Vec2> points) { contours_.emplace_back(points); }
    void Rect(double x0, double y0, double x1, double y1);
    // A ring between two radii (outer counter-clockwise, inner clockwise); inner 0 gives a disc.
    void Ring(double cx, double cy, double outer, double inner, int segments = 32);
    // A band along an arc from angle a0 to a1 (radians, counter-clockwise), `width` wide.
    void Arc(double cx, double cy, double radius, double width, double a0, double a1, int segments = 24);
    // A straight stroke with square ends.
    void Line(Vec2 a, Vec2 b, double width);
    // Every point moved by (dx, dy) / mirrored about x = axis.
    void Move(double dx, double dy);
    void MirrorX(double axis);

    const std::vector<Contour>& Contours() const { return contours_; }
    bool Empty() const { return contours_.empty(); }

private:
    std::vector<Contour> contours_;
};

// Signed area (positive counter-clockwise, y up).
double ContourArea(const Contour& contour);
// The contour with its points in the other order.
Contour Reversed(const Contour& contour);

// A glyph being assembled: points shared by its triangles and dots.
class GlyphBuilder {
public:
    // Tessellates the drawing into triangles; false with a reason when GLU refuses it.
    bool AddFill(const GlyphDrawing& drawing, std::string& error);
    void AddDot(Vec2 centre, double radiusX, double radiusY);
    // An invisible point that sets the glyph's advance (its largest x).
    void SetAdvance(double advance);

    int32_t PointCount() const { return static_cast<int32_t>(points_.size()); }
    int32_t TriangleCount() const { return static_cast<int32_t>(triangles_.size()); }
    // Checks the limits (256 points, 255 triangles and dots, ink inside 0..advance
    // and the cell) and fills the glyph; false with a reason.
    bool Build(FontGlyph& glyph, std::string& error) const;

private:
    uint8_t PointIndex(float x, float y);

    std::vector<FloatPair> points_;
    std::vector<FontTriangle> triangles_;
    std::vector<FontDot> dots_;
    double advance_ = 0;
    bool tooManyPoints_ = false;
};

// The 11-row bitmap of a prepared glyph, from its own triangles, dots and
// curves sampled 8 x 8 times a pixel.
void DrawGlyphBitmap(FontGlyph& glyph);

} // namespace qv::datagen
