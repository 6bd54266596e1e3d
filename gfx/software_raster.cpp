/*
 * Fills solid 16-bit shapes into an image in memory. Triangles are walked down from their top
 * corner, two sides at a time, with integer error terms kept in RasterEdge, and each row between
 * the sides becomes one span. Ellipses are split into triangles and rectangles into spans, so
 * these shapes all end in FillRasterSpan, which cuts each span to the image. The clip rows are
 * applied in the triangle code alone.
 */
#include "gfx/software_raster.h"

#include "core/det_math.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr float kCoordinateLimit = 16777216.0f; // 2^24

// One side of a triangle being walked down the image, row by row. `x` is the
// pixel column of the side in the current row; `error` decides when it moves.
struct RasterEdge {
    int64_t x = 0;
    int64_t error = 0;
    int64_t dx = 0;
    int64_t dy = 0;
    int32_t step = 1;
    bool xMajor = false;
    int32_t endRow = 0;
    int32_t endVertex = 0;
};

// Starts a side at its corner's pixel column and folds the corner's quarter-pixel fractions (0..3)
// into the first error. From (0,0) to (16,8) the side is x-major with dx 16, dy 8 and error 8, and
// StepAcrossRow then gives columns 1, 3, 5 on rows 0, 1, 2.
RasterEdge StartEdge(const std::array<RasterVertex, 3>& v, int32_t from, int32_t to) {
    const int64_t fx = v[from].x & 3;
    const int64_t fy = v[from].y & 3;
    RasterEdge edge;
    edge.x = v[from].x >> 2;
    edge.dy = static_cast<int64_t>(v[to].y) - v[from].y;
    if (v[to].x < v[from].x) {
        edge.step = -1;
        edge.dx = static_cast<int64_t>(v[from].x) - v[to].x;
    } else {
        edge.dx = static_cast<int64_t>(v[to].x) - v[from].x;
    }
    const int64_t dx = edge.dx;
    const int64_t dy = edge.dy;
    edge.xMajor = dy < dx;
    if (edge.xMajor) {
        edge.error = edge.step > 0 ? ((fy * dx) >> 2) - ((fx * dy) >> 2) + dy : ((fy * dx) >> 2) + ((fx * dy) >> 2);
    } else {
        edge.error = edge.step > 0 ? ((fx * dy) >> 2) - ((fy * dx) >> 2) + dx
                                   : dy - ((fx * dy) >> 2) - ((fy * dx) >> 2) + dx;
    }
    edge.endRow = v[to].y >> 2;
    edge.endVertex = to;
    return edge;
}

// An x-major side moves along its row until its error reaches dx: as many
// steps of dy at once as that takes.
void StepAcrossRow(RasterEdge& edge) {
    // A horizontal side has dy 0 and would divide by zero below.
    if (!edge.xMajor || edge.dy <= 0) return;
    if (edge.error < edge.dx) {
        // Division rounded up: dx 16, dy 8 and error 0 give 23 / 8 = 2 steps. What exceeds dx
        // carries into the next row.
        const int64_t steps = (edge.dx - edge.error + edge.dy - 1) / edge.dy;
        edge.error += steps * edge.dy;
        edge.x += steps * edge.step;
    }
    edge.error -= edge.dx;
}

// A y-major side moves at most one pixel from one row to the next.
void StepDownRow(RasterEdge& edge) {
    if (edge.xMajor) return;
    // As dx is at most dy here, one subtraction a row is enough: dx 8, dy 16 and error 8 move the
    // column after rows 0, 2 and 4.
    edge.error += edge.dx;
    if (edge.error >= edge.dy) {
        edge.x += edge.step;
        edge.error -= edge.dy;
    }
}

int32_t ClampColumn(const RasterImage& image, int64_t x) {
    return static_cast<int32_t>(std::clamp<int64_t>(x, 0, image.width));
}

} // namespace

RasterImage MakeRasterImage(int32_t width, int32_t height) {
    RasterImage image;
    image.width = std::max(width, 0);
    image.height = std::max(height, 0);
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    image.clipFirstRow = 0;
    image.clipStopRow = image.height;
    return image;
}

void SetRasterClipRows(RasterImage& image, int32_t firstRow, int32_t stopRow) {
    image.clipFirstRow = std::clamp(firstRow, 0, image.height);
    image.clipStopRow = std::clamp(stopRow, 0, image.height);
}

void FillRasterSpan(RasterImage& image, int32_t row, int32_t x0, int32_t x1, uint16_t value) {
    if (row < 0 || row >= image.height) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, image.width);
    if (x0 >= x1) return;
    uint16_t* line = image.pixels.data() + static_cast<size_t>(row) * image.width;
    std::fill(line + x0, line + x1, value);
}

void FillRasterRect(RasterImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t value) {
    y0 = std::max(y0, 0);
    y1 = std::min(y1, image.height);
    for (int32_t row = y0; row < y1; ++row) FillRasterSpan(image, row, x0, x1, value);
}

void ClearRaster(RasterImage& image, uint16_t value) {
    std::fill(image.pixels.begin(), image.pixels.end(), value);
}

void FillRasterTriangle(RasterImage& image, const std::array<RasterVertex, 3>& corners, uint16_t value) {
    int32_t top = 0;
    int32_t bottomY = corners[0].y;
    for (int32_t i = 1; i < 3; ++i) {
        if (corners[i].y < corners[top].y) top = i;
        bottomY = std::max(bottomY, corners[i].y);
    }
    const int32_t topRow = corners[top].y >> 2;
    const int32_t bottomRow = std::min(bottomY >> 2, image.clipStopRow);
    if (topRow < 0) return;

    // The left side runs to the next corner in order, the right side to the
    // previous one; when a side reaches its corner it goes on to the third.
    const int32_t next = (top + 1) % 3;
    const int32_t previous = (top + 2) % 3;
    RasterEdge left = StartEdge(corners, top, next);
    RasterEdge right = StartEdge(corners, top, previous);
    for (int32_t row = topRow; row < bottomRow; ++row) {
        // The side that reaches the middle corner restarts there. With a flat top this happens on
        // the first row, before anything is drawn; when both sides end on the same row, the loop
        // has already stopped.
        if (row == std::min(left.endRow, right.endRow)) {
            if (left.endRow == row) {
                left = StartEdge(corners, next, previous);
            } else {
                right = StartEdge(corners, previous, next);
            }
        }
        // An x-major side gets its column for this row here; a y-major side has it already, from
        // StartEdge or the previous StepDownRow. Hence one step before the fill and one after.
        StepAcrossRow(left);
        StepAcrossRow(right);
        // Rows above clipFirstRow are still walked, since the error terms must pass through them.
        // With the corners in the other order the sides change places and left.x < right.x fails.
        if (row >= image.clipFirstRow && left.x < right.x) {
            FillRasterSpan(image, row, ClampColumn(image, left.x), ClampColumn(image, right.x), value);
        }
        StepDownRow(left);
        StepDownRow(right);
    }
}

void FillRasterEllipse(RasterImage& image, int32_t centreX, int32_t centreY, int32_t radiusX, int32_t radiusY,
                       uint16_t value, int32_t segments) {
    if (segments <= 0) return;
    RasterVertex previous{centreX + radiusX, centreY};
    for (int32_t k = 1; k <= segments; ++k) {
        RasterVertex current{centreX + radiusX, centreY};
        // The last corner is the start point itself, so rounding cannot leave a gap in the ring.
        if (k < segments) {
            const float angle = 6.28318531f * static_cast<float>(k) / static_cast<float>(segments);
            current.x = centreX + RoundRasterCoordinate(dmath::Cos(angle) * static_cast<float>(radiusX));
            // Subtracted because y grows downwards; this gives the counter-clockwise order that
            // FillRasterTriangle needs.
            current.y = centreY - RoundRasterCoordinate(dmath::Sin(angle) * static_cast<float>(radiusY));
        }
        FillRasterTriangle(image, {RasterVertex{centreX, centreY}, previous, current}, value);
        previous = current;
    }
}

int32_t RoundRasterCoordinate(float value) {
    // The negated test also catches NaN, which fails every ordered comparison and gives 0; minus
    // infinity gives -16777216.
    if (!(value > -kCoordinateLimit)) return value != value ? 0 : -static_cast<int32_t>(kCoordinateLimit);
    if (value > kCoordinateLimit) return static_cast<int32_t>(kCoordinateLimit);
    return static_cast<int32_t>(std::lround(value));
}

} // namespace qv
