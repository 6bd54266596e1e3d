// The outline font the game font is made from (DejaVu Sans, read with
// FreeType): each character's outlines flattened into polygons.
#pragma once

#include "tools/datagen/glyph_drawing.h"

#include <string>

namespace qv::datagen {

class FontSource {
public:
    FontSource() = default;
    FontSource(const FontSource&) = delete;
    FontSource& operator=(const FontSource&) = delete;
    ~FontSource();

    bool Open(const std::string& path, std::string& error);

    // The character's outlines scaled to `unitsPerEm` font units per em, moved
    // by (dx, dy), with curves cut into straight pieces that stay within
    // `tolerance` font units of them. Outer contours come counter-clockwise.
    // False when the font has no such character.
    bool Outline(char32_t character, double unitsPerEm, double dx, double dy, double tolerance,
                 GlyphDrawing& drawing) const;
    // The character's advance in ems, 0 when the font lacks it.
    double Advance(char32_t character) const;
    bool Has(char32_t character) const;

private:
    void* library_ = nullptr;
    void* face_ = nullptr;
};

} // namespace qv::datagen
