// Reads a font body from arbitrary bytes: every count and index must be
// checked before it is used, so nothing reads past the data, allocates from a
// lying count or indexes outside a table; a refused body loads nothing.
#include "core/data_file.h"
#include "gfx/text/font.h"
#include "gfx/text/font_pages.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = {'K', 'X', 'C', 'H', 'A', 'R', 0, 251};
    image.insert(image.end(), data, data + size);
    qv::DataFile stream;
    int32_t version = 0;
    if (qv::OpenDataFileFromMemory(stream, image.data(), image.size(), qv::kFontMagic, version, qv::kFontVersion)) {
        return 0;
    }
    auto font = std::make_unique<qv::Font>();
    if (qv::ReadFontBody(stream, *font) != nullptr) return 0;
    // A body that reads must also lay out and draw, whatever its coordinates.
    qv::BuildFontPages(*font, false);
    qv::RasterImage small = qv::MakeRasterImage(64, 64);
    for (const qv::FontGlyph& glyph : font->glyphs) {
        if (glyph.HasPoints()) qv::RasteriseFontGlyph(small, glyph, -1, -1, 0.5f, 0.5f, 1);
    }
    return 0;
}
