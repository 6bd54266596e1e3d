/*
 * Reads characters from an outline font through FreeType and turns their curves into
 * straight-sided polygons. Open must succeed before the other calls, since they use its face
 * unchecked. Outline loads a glyph unscaled, and FreeType walks it through the four callbacks,
 * which collect mapped points in a Flattener; the finished contours then go to the caller's
 * drawing. Each load refills the face's single glyph slot, so the const methods still share state.
 */
#include "tools/datagen/font_source.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>

namespace qv::datagen {

namespace {

// Collects flattened contours while FreeType walks an outline in font units.
struct Flattener {
    double scale;
    double dx;
    double dy;
    double tolerance;
    std::vector<Contour> contours;
    // Where the pen stands, already mapped; FreeType passes a curve without its starting point, so
    // the curve callbacks take it from here.
    Vec2 last;

    Vec2 Map(const FT_Vector* v) const { return {v->x * scale + dx, v->y * scale + dy}; }
    // Needs a contour begun by MoveTo. A point equal to the one before it is dropped, so no edge
    // between neighbours has zero length.
    void Add(Vec2 p) {
        Contour& contour = contours.back();
        if (contour.empty() || contour.back().x != p.x || contour.back().y != p.y) contour.push_back(p);
        last = p;
    }
    // Pieces enough that each stays within the tolerance of the curve.
    int Pieces(double bend) const { return std::max(1, static_cast<int>(std::ceil(std::sqrt(bend / tolerance)))); }
};

Flattener& Of(void* user) {
    return *static_cast<Flattener*>(user);
}

int MoveTo(const FT_Vector* to, void* user) {
    Flattener& f = Of(user);
    f.contours.emplace_back();
    f.Add(f.Map(to));
    // Zero lets FreeType go on; any other value would end the walk with an error.
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    Of(user).Add(Of(user).Map(to));
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    Flattener& f = Of(user);
    const Vec2 p0 = f.last;
    const Vec2 p1 = f.Map(control);
    const Vec2 p2 = f.Map(to);
    // A quadratic strays from its chord by at most a quarter of this second difference, and n
    // equal pieces divide that by n squared. A difference of 0.8 gives 0.2; at tolerance 0.025 the
    // root of 8 rounds up to 3 pieces.
    const int n = f.Pieces(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y) / 4);
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double u = 1 - t;
        f.Add({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    Flattener& f = Of(user);
    const Vec2 p0 = f.last;
    const Vec2 p1 = f.Map(c1);
    const Vec2 p2 = f.Map(c2);
    const Vec2 p3 = f.Map(to);
    const double bend = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                                 std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    // For a cubic, three quarters of the larger second difference bounds the distance from the
    // chord.
    const int n = f.Pieces(bend * 0.75);
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double u = 1 - t;
        f.Add({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
               u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    return 0;
}

} // namespace

FontSource::~FontSource() {
    // The face goes first, because closing the library destroys its faces too.
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool FontSource::Open(const std::string& path, std::string& error) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType does not start";
        return false;
    }
    // Kept before the face is tried, so the destructor releases the library even when the font
    // cannot be read.
    library_ = library;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        error = "cannot read the font " + path + " (scripts/install-deps installs it)";
        return false;
    }
    face_ = face;
    return true;
}

bool FontSource::Has(char32_t character) const {
    // Index 0 is the font's missing-character glyph.
    return FT_Get_Char_Index(static_cast<FT_Face>(face_), character) != 0;
}

double FontSource::Advance(char32_t character) const {
    auto face = static_cast<FT_Face>(face_);
    // Without the Has test, FreeType would load the missing-character glyph and report its
    // advance.
    if (!Has(character) || FT_Load_Char(face, character, FT_LOAD_NO_SCALE) != 0) return 0;
    return static_cast<double>(face->glyph->advance.x) / face->units_per_EM;
}

bool FontSource::Outline(char32_t character, double unitsPerEm, double dx, double dy, double tolerance,
                         GlyphDrawing& drawing) const {
    auto face = static_cast<FT_Face>(face_);
    if (!Has(character) || FT_Load_Char(face, character, FT_LOAD_NO_SCALE) != 0) return false;
    FT_Outline& outline = face->glyph->outline;
    Flattener flattener{unitsPerEm / face->units_per_EM, dx, dy, tolerance, {}, {}};
    const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    if (FT_Outline_Decompose(&outline, &funcs, &flattener) != 0) return false;
    // TrueType outlines run clockwise around ink; ours run the other way.
    const bool clockwise = FT_Outline_Get_Orientation(&outline) == FT_ORIENTATION_TRUETYPE;
    for (Contour& contour : flattener.contours) {
        // A contour that returns to its start repeats that point; polygons here close implicitly.
        if (contour.size() > 1 && contour.front().x == contour.back().x && contour.front().y == contour.back().y)
            contour.pop_back();
        if (contour.size() < 3) continue; // anchors and other marks draw nothing
        drawing.Add(clockwise ? Reversed(contour) : contour);
    }
    // A blank character such as a space also succeeds, adding no contours.
    return true;
}

} // namespace qv::datagen
