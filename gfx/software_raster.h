// The software rasteriser: pictures that the program draws itself before they
// become textures (the font pages, number plates and other generated interface
// pictures) are filled into a 16-bit image in memory with a small integer
// rasteriser. Every shape is filled with one 16-bit value; the caller turns the
// image into texture pixels afterwards (the font: non-zero means opaque).
//
// Triangle corners are given in quarter pixels. Only triangles whose corners
// run counter-clockwise as seen on the image (x to the right, y downwards) are
// filled; the same corners in the other order leave the image unchanged, so
// the data that feeds it (font glyphs, ellipses) is ordered accordingly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// The current raster target: pixels row by row, `width` to a row.
struct RasterImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> pixels;
    // Triangles and ellipses draw rows clipFirstRow <= row < clipStopRow only.
    int32_t clipFirstRow = 0;
    int32_t clipStopRow = 0;

    uint16_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// An image of zeros whose clip rows cover it whole. Sizes below 0 count as 0.
RasterImage MakeRasterImage(int32_t width, int32_t height);
// Sets the clip rows, kept within the image.
void SetRasterClipRows(RasterImage& image, int32_t firstRow, int32_t stopRow);

// A corner in quarter pixels (pixel x = x >> 2).
struct RasterVertex {
    int32_t x = 0;
    int32_t y = 0;
};

// Pixels x0 <= x < x1 of one row; the parts outside the image are left out.
void FillRasterSpan(RasterImage& image, int32_t row, int32_t x0, int32_t x1, uint16_t value);
// Rows y0 <= y < y1, columns x0 <= x < x1, within the image; nothing when y0 >= y1.
void FillRasterRect(RasterImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t value);
// The whole image.
void ClearRaster(RasterImage& image, uint16_t value);
// Fills the triangle when its corners run counter-clockwise on the image. The
// rows from the top corner's row up to, not including, the bottom corner's row
// are drawn, within the clip rows; a triangle whose top row lies above the
// image (a negative row) is skipped whole.
void FillRasterTriangle(RasterImage& image, const std::array<RasterVertex, 3>& corners, uint16_t value);
// A fan of `segments` triangles around the centre (quarter pixels), starting and
// ending at (centre x + x radius, centre y) and going counter-clockwise.
void FillRasterEllipse(RasterImage& image, int32_t centreX, int32_t centreY, int32_t radiusX, int32_t radiusY,
                       uint16_t value, int32_t segments);

// Rounds a coordinate to the nearest integer (halves away from zero), kept
// within +-2^24 so that coordinates from damaged data cannot overflow.
int32_t RoundRasterCoordinate(float value);

} // namespace qv
