// The glyphs the font draws rather than takes from the outline font: the
// symbol page's dashboard digits, arrows and warning-light symbols, and the
// glyphs with a fixed meaning (fallbacks, the solid block, the map marker).
// docs/font.md has the map of the symbol page.
#pragma once

#include "tools/datagen/font_source.h"
#include "tools/datagen/glyph_drawing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::datagen {

struct SymbolDesign {
    int32_t byte;      // in the symbol page; -1 for a glyph reached only by its number
    int32_t glyph;     // a fixed glyph number, or -1 for the next free one
    const char* name;
    GlyphBuilder builder;
};

// Every designed glyph. `letters` gives the lettering on some symbols (ABS, P, !).
bool DesignSymbols(const FontSource& letters, std::vector<SymbolDesign>& designs, std::string& error);

} // namespace qv::datagen
