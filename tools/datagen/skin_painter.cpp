/*
 * Turns texels of a square skin back into points of the car and asks the livery for their colours.
 * PaintSkin first gathers a region for each skin surface of the model, then walks the picture,
 * finds the region under a texel and undoes its mapping. MakeRegion measures that mapping through
 * MappingTexCoords, at three positions made by ProjectedPosition, and inverts it. The text
 * functions stand apart from this path: they test a point against a small bitmap font, which a
 * livery can use to place lettering.
 */
#include "tools/datagen/skin_painter.h"

#include "gfx/model_mapping.h"
#include "tools/datagen/fixed_metres.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::datagen {

namespace {

// A mapping's picture rectangle and the way back from picture to car.
struct SkinRegion {
    SkinPoint::View view;
    float u0, u1, v0, v1;        // the rectangle in the picture
    double toC[2][2], origin[2]; // (c1, c2) in metres = toC x ((u, v) - origin)
};

// Builds the model position that has (c1, c2) as its mapping coordinates, with the remaining axis
// at 0. An unknown projection gives the same point for any input, which MakeRegion then sees as a
// zero determinant and refuses.
FixedVec3 ProjectedPosition(int32_t projection, double c1, double c2) {
    const int32_t a = ToFixed(c1);
    const int32_t b = ToFixed(c2);
    switch (projection) {
    case 1:
        return {-a, 0, b};
    case 2:
        return {a, 0, b};
    case 3:
        return {0, a, b};
    case 4:
        return {0, -a, b};
    case 5:
        return {a, b, 0};
    case 6:
        return {-a, b, 0};
    default:
        return {};
    }
}

bool MakeRegion(const ModelMapping& mapping, const ModelSurface& surface, SkinPoint::View view,
                SkinRegion& region) {
    // Skins are laid out unturned; the mapping's own rotation is undone below.
    if (surface.orientation != 0) return false;
    region.view = view;
    region.u0 = surface.uOffset / 64.0f;
    region.u1 = (surface.uOffset + surface.uExtent) / 64.0f;
    // The surface counts v from the opposite edge in 64ths, so the far end becomes v0: offset 0
    // with extent 16 gives v0 = 0.75 and v1 = 1.
    region.v0 = 1 - (surface.vOffset + surface.vExtent) / 64.0f;
    region.v1 = 1 - surface.vOffset / 64.0f;
    // The mapping is affine in (c1, c2): three points give it.
    const TexCoord o = MappingTexCoords(mapping, surface, ProjectedPosition(mapping.projection, 0, 0));
    const TexCoord du = MappingTexCoords(mapping, surface, ProjectedPosition(mapping.projection, 1, 0));
    const TexCoord dv = MappingTexCoords(mapping, surface, ProjectedPosition(mapping.projection, 0, 1));
    // a and c are what one metre of c1 adds to u and v, b and d what one metre of c2 adds; the
    // inverse is (d, -b; -c, a) over the determinant.
    const double a = du.u - o.u, b = dv.u - o.u, c = du.v - o.v, d = dv.v - o.v;
    const double determinant = a * d - b * c;
    // Near zero the mapping squeezes the surface to a line or a point, so there is no way back to
    // invert.
    if (std::fabs(determinant) < 1e-12) return false;
    region.toC[0][0] = d / determinant;
    region.toC[0][1] = -b / determinant;
    region.toC[1][0] = -c / determinant;
    region.toC[1][1] = a / determinant;
    region.origin[0] = o.u;
    region.origin[1] = o.v;
    return true;
}

// Rows run from the top down, with bit 4 as the leftmost of five columns. The order of glyphs must
// stay as it is because Glyph computes the index.
constexpr uint8_t kGlyphs[][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 0 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}, // 2 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 4 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 6 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 8 9
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, // A B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}, // C D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, // E F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // G H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, // I J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, // K L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, // M N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, // O P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, // Q R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, // S T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, // U V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, // W X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, // Y Z
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},                                             // -
};

// Spaces, lower case and other characters give null; TextCovers leaves their cell blank, but they
// still take up width.
const uint8_t* Glyph(char c) {
    if (c >= '0' && c <= '9') return kGlyphs[c - '0'];
    if (c >= 'A' && c <= 'Z') return kGlyphs[10 + c - 'A'];
    if (c == '-') return kGlyphs[36];
    return nullptr;
}

} // namespace

// t is not clamped: 0 gives a, 1 gives b, and values outside that range run past the two colours.
Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A character is five columns and a gap, without the gap after the last, at seven columns to the
// height: two characters give 11 / 7, about 1.57.
double TextWidth(std::string_view text) {
    return text.empty() ? 0 : (text.size() * 6 - 1) / 7.0;
}

bool TextCovers(std::string_view text, double x, double y) {
    if (x < 0 || y < 0 || y >= 1) return false;
    const int64_t column = static_cast<int64_t>(std::floor(x * 7));
    // The table starts at the top row while y grows upwards; the checks on y keep the row within 0
    // to 6. At x = 1.0, y = 0.5 the column is 7 and the row 3, so character 1 is tested at its own
    // column 1, which is bit 3.
    const int64_t row = 6 - static_cast<int64_t>(std::floor(y * 7));
    const size_t character = static_cast<size_t>(column / 6);
    const int64_t within = column % 6;
    if (character >= text.size() || within == 5) return false;
    const uint8_t* glyph = Glyph(text[character]);
    return glyph && (glyph[row] >> (4 - within) & 1);
}

bool PaintSkin(const ObjectModel& model, int32_t size, double groundZ, const Livery& livery,
               platform::Image& image) {
    std::vector<std::pair<SkinRegion, int32_t>> regions; // with the mapping's projection
    for (const ModelMapping& mapping : model.mappings) {
        for (int side = 0; side < 2; ++side) {
            const int32_t index = side == 0 ? mapping.plainSurface : mapping.mirroredSurface;
            if (index < 0 || static_cast<size_t>(index) >= model.surfaces.size()) continue;
            const ModelSurface& surface = model.surfaces[index];
            if (surface.texture >= model.textures.size() ||
                !(model.textures[surface.texture].flags & kTexturePlainColour)) {
                continue;
            }
            SkinPoint::View view = SkinPoint::View::Top;
            // Checked only after the texture, so mappings that do not carry the skin may use any
            // projection.
            if (mapping.projection == 3) {
                view = side == 0 ? SkinPoint::View::Right : SkinPoint::View::Left;
            } else if (mapping.projection != 5) {
                return false;
            }
            SkinRegion region;
            if (!MakeRegion(mapping, surface, view, region)) return false;
            regions.emplace_back(region, mapping.projection);
        }
    }
    // The image is touched only once the regions are complete, so a false return leaves the
    // caller's picture as it was.
    image.width = image.height = size;
    image.pixels.resize(static_cast<size_t>(size) * size * 3);
    const Colour fallback = livery({SkinPoint::View::Right, 0, 0.5});
    for (int32_t py = 0; py < size; ++py) {
        for (int32_t px = 0; px < size; ++px) {
            const float u = (px + 0.5f) / size, v = (py + 0.5f) / size;
            Colour sum;
            const SkinRegion* found = nullptr;
            // Edges are inclusive and the first match wins: where rectangles touch or overlap, the
            // earlier mapping paints the texel.
            for (const auto& [region, projection] : regions) {
                if (u >= region.u0 && u <= region.u1 && v >= region.v0 && v <= region.v1) {
                    found = &region;
                    break;
                }
            }
            for (int sample = 0; sample < 4; ++sample) {
                Colour colour = fallback;
                if (found) {
                    // Samples sit at a quarter and three quarters of the texel each way. They
                    // share the region chosen at the centre, so at an edge some may fall just
                    // outside the rectangle, where the affine mapping still gives a point.
                    const double su = (px + 0.25 + 0.5 * (sample & 1)) / size - found->origin[0];
                    const double sv = (py + 0.25 + 0.5 * (sample >> 1)) / size - found->origin[1];
                    const double c1 = found->toC[0][0] * su + found->toC[0][1] * sv;
                    const double c2 = found->toC[1][0] * su + found->toC[1][1] * sv;
                    SkinPoint point{found->view, c1, c2 - groundZ};
                    // On the top c1 is x and c2 is y, while SkinPoint wants y first. Neither is a
                    // height, so the ground is not subtracted.
                    if (found->view == SkinPoint::View::Top) point = {found->view, c2, c1};
                    colour = livery(point);
                }
                sum.r += colour.r / 4;
                sum.g += colour.g / 4;
                sum.b += colour.b / 4;
            }
            uint8_t* p = &image.pixels[(static_cast<size_t>(py) * size + px) * 3];
            // Clamped after rounding so that a colour outside 0 to 1 cannot wrap in the byte: 0.5
            // becomes 128 and 1.2 becomes 255.
            p[0] = static_cast<uint8_t>(std::clamp(std::lround(sum.r * 255), 0L, 255L));
            p[1] = static_cast<uint8_t>(std::clamp(std::lround(sum.g * 255), 0L, 255L));
            p[2] = static_cast<uint8_t>(std::clamp(std::lround(sum.b * 255), 0L, 255L));
        }
    }
    return true;
}

} // namespace qv::datagen
