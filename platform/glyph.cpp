/*
 * Finds installed outline fonts through fontconfig and measures or draws single characters with
 * FreeType. A font holds an ordered list of families: OpenGlyphFont opens the first at once, and
 * each of the others waits until a character is missing from those before it. Measure and Draw
 * both go through Faces::Load, which leaves the glyph in the face's own slot, so it must be read
 * before the next load. The fontconfig configuration is one global without a lock, while the
 * FreeType library is counted by the fonts that use it, so resetting the one leaves the other
 * alone.
 */
#include "platform/glyph.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace qv::platform {

namespace {

FcConfig* g_config = nullptr;

// A failed load leaves the pointer null, so the next call tries again.
FcConfig* Config() {
    if (!g_config) g_config = FcInitLoadConfigAndFonts();
    return g_config;
}

// One FreeType library for every open font; it goes with the last of them.
struct FreeTypeLibrary {
    FT_Library library = nullptr;
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~FreeTypeLibrary() {
        if (library) FT_Done_FreeType(library);
    }
};

std::shared_ptr<FreeTypeLibrary> SharedLibrary() {
    // Weak, so that this static does not keep the library alive; the open fonts hold the counted
    // references.
    static std::weak_ptr<FreeTypeLibrary> shared;
    std::shared_ptr<FreeTypeLibrary> library = shared.lock();
    if (!library) {
        library = std::make_shared<FreeTypeLibrary>();
        shared = library;
    }
    // When FreeType did not start, the wrapper dies with the local pointer and the next call makes
    // a new one.
    return library->library ? library : nullptr;
}

// Runs fontconfig's listing of `pattern` with `objects`; the caller owns neither afterwards.
FcFontSet* ListFonts(FcPattern* pattern, FcObjectSet* objects) {
    // Both arguments are destroyed below even when nothing was listed, so callers may pass the
    // result of a failed create unchecked. A returned set is the caller's to destroy.
    FcConfig* config = Config();
    FcFontSet* set = config && pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    if (pattern) FcPatternDestroy(pattern);
    if (objects) FcObjectSetDestroy(objects);
    return set;
}

// The text belongs to the pattern: copy it before the font set is destroyed.
const char* FirstFamily(const FcPattern* font) {
    FcChar8* family = nullptr;
    return FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch ? reinterpret_cast<const char*>(family)
                                                                            : nullptr;
}

// Where a family's style nearest `weight` lies: its file and face index.
struct FaceFile {
    std::string path;
    int32_t index = 0;
};

// Lists the family's scalable styles and keeps the one with the smallest distance from the wish;
// false when none of them names a file.
bool FindFaceFile(const std::string& family, int32_t weight, FaceFile& out) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    }
    FcFontSet* set =
        ListFonts(pattern, FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr));
    if (!set) return false;
    // Converts to fontconfig's own weight scale, where 400 becomes 80 and 700 becomes 200. The
    // clamp keeps the value in the range the conversion accepts.
    const double wanted = FcWeightFromOpenTypeDouble(std::clamp(weight, 1, 1000));
    double best = -1;
    for (int i = 0; i < set->nfont; ++i) {
        const FcPattern* font = set->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        // These values stand when a font does not state the property: it then counts as upright,
        // regular and of normal width.
        int index = 0, slant = FC_SLANT_ROMAN;
        double fontWeight = FC_WEIGHT_REGULAR, width = FC_WIDTH_NORMAL;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        FcPatternGetDouble(font, FC_WEIGHT, 0, &fontWeight);
        FcPatternGetDouble(font, FC_WIDTH, 0, &width);
        // An upright style before any slanted one, one of normal width before
        // condensed or expanded ones, then the nearest weight (0..215).
        const double distance = std::abs(fontWeight - wanted) + (slant == FC_SLANT_ROMAN ? 0 : 1e6) +
                                std::abs(width - FC_WIDTH_NORMAL) * 1e3;
        // With 700 asked (200 here), an upright bold scores 0, an upright regular 120, a condensed
        // bold (width 75 against 100) 25000 and a slanted bold 1000000. So the regular beats the
        // condensed bold. On a tie the style listed first stays.
        if (best < 0 || distance < best) {
            best = distance;
            // The path is copied, since `file` points into the set destroyed below.
            out = {reinterpret_cast<const char*>(file), index};
        }
    }
    FcFontSetDestroy(set);
    return best >= 0;
}

} // namespace

// Fontconfig may list a family several times with different spacing. The entries are merged by
// exact name, and one monospace entry is enough to mark the family.
std::vector<GlyphFace> ListGlyphFaces(const char* language) {
    std::vector<GlyphFace> faces;
    FcPattern* pattern = FcPatternCreate();
    if (pattern) {
        if (FcLangSet* languages = FcLangSetCreate()) {
            FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>(language ? language : ""));
            FcPatternAddLangSet(pattern, FC_LANG, languages);
            // The pattern took its own copy of the language set.
            FcLangSetDestroy(languages);
        }
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    }
    FcFontSet* set = ListFonts(pattern, FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr));
    if (!set) return faces;
    for (int i = 0; i < set->nfont; ++i) {
        const char* family = FirstFamily(set->fonts[i]);
        if (!family || family[0] == '\0') continue;
        // A font that states no spacing counts as proportional.
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
        // Dual-width (the ideographs twice the Latin), monospace and character-cell faces.
        const bool monospace = spacing >= FC_DUAL;
        auto known = std::find_if(faces.begin(), faces.end(), [&](const GlyphFace& f) { return f.family == family; });
        if (known == faces.end()) {
            faces.push_back({family, monospace});
        } else {
            known->monospace = known->monospace || monospace;
        }
    }
    FcFontSetDestroy(set);
    std::sort(faces.begin(), faces.end(), [](const GlyphFace& a, const GlyphFace& b) {
        // Names that differ only in case are ordered by their bytes, which keeps the result the
        // same from run to run.
        const int order = strcasecmp(a.family.c_str(), b.family.c_str());
        return order != 0 ? order < 0 : a.family < b.family;
    });
    return faces;
}

// Open faces hold nothing of fontconfig's. A family that an open font has not tried yet is looked
// up in the newly read configuration.
void ResetGlyphService() {
    if (g_config) FcConfigDestroy(g_config);
    g_config = nullptr;
}

// One family of a font, opened when first needed.
struct OpenFace {
    std::string family;
    // Set before the attempt, so a family that fails to open is not searched for again at every
    // character.
    bool tried = false;
    FT_Face face = nullptr;
    int32_t baseline = 0; // the ascender in pixels
};

struct GlyphFont::Faces {
    std::shared_ptr<FreeTypeLibrary> library;
    int32_t weight = 400;
    // In lookup order. Never empty in a font that OpenGlyphFont returns, which Family relies on.
    std::vector<OpenFace> faces;

    // This body runs before the members are destroyed, so the faces are closed while their library
    // still exists.
    ~Faces() {
        for (OpenFace& f : faces)
            if (f.face) FT_Done_Face(f.face);
    }

    bool Open(OpenFace& f) {
        if (f.tried) return f.face != nullptr;
        f.tried = true;
        FaceFile file;
        if (!FindFaceFile(f.family, weight, file)) return false;
        if (FT_New_Face(library->library, file.path.c_str(), file.index, &f.face) != 0) {
            f.face = nullptr;
            return false;
        }
        // Ascender plus descender make the cell's 64 pixels.
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        // FreeType counts sizes in 64ths of a pixel, so 64 pixels are 4096. The width stays 0,
        // which means the same scale as the height.
        request.height = kGlyphCellSize * 64;
        if (!FT_IS_SCALABLE(f.face) || FT_Request_Size(f.face, &request) != 0) {
            FT_Done_Face(f.face);
            f.face = nullptr;
            return false;
        }
        // The scaled ascender is in 64ths too, and adding 32 before the shift rounds to the
        // nearest pixel. If ascender and descender span 1000 units and the ascender is 880, this
        // gives 3604, then 3636 >> 6 = 56.
        const FT_Pos ascender = FT_MulFix(f.face->ascender, f.face->size->metrics.y_scale);
        f.baseline = static_cast<int32_t>((ascender + 32) >> 6);
        return true;
    }

    // The first face that has the character, its glyph loaded; null when none has it.
    OpenFace* Load(uint32_t unicode, bool render) {
        // Index 0 means the face lacks the character, and the next family is asked. Once a face
        // has it, a failure to load or render ends the search.
        for (OpenFace& f : faces) {
            if (!Open(f)) continue;
            const FT_UInt index = FT_Get_Char_Index(f.face, unicode);
            if (index == 0) continue;
            // Embedded bitmaps are ignored, so the glyph comes from the outline at the requested
            // size.
            if (FT_Load_Glyph(f.face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return nullptr;
            if (render && FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
            return &f;
        }
        return nullptr;
    }
};

GlyphFont::GlyphFont(std::unique_ptr<Faces> faces) : faces_(std::move(faces)) {}

// Defined here because the header only declares Faces, and destroying the pointer needs the whole
// type.
GlyphFont::~GlyphFont() = default;

const std::string& GlyphFont::Family() const {
    return faces_->faces.front().family;
}

int32_t GlyphFont::Measure(uint32_t unicode) {
    const OpenFace* f = faces_->Load(unicode, false);
    // Rounded from 64ths of a pixel: 2080 (32.5 pixels) gives 33.
    return f ? static_cast<int32_t>((f->face->glyph->advance.x + 32) >> 6) : 0;
}

bool GlyphFont::Draw(uint32_t unicode, GlyphCell& cell) {
    cell.fill(0);
    const OpenFace* f = faces_->Load(unicode, true);
    if (!f) return false;
    const FT_GlyphSlot slot = f->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Without gray coverage there is nothing to copy: an empty bitmap counts as drawn and leaves
    // the cell blank, other formats are refused.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return bitmap.rows == 0 || bitmap.width == 0;
    // `bitmap_top` counts upwards from the baseline to the first row: with the baseline at 56 and
    // a top of 50, drawing starts in row 6. Pixels that fall outside the cell are dropped.
    const int32_t top = f->baseline - slot->bitmap_top;
    const int32_t left = slot->bitmap_left;
    for (int32_t row = 0; row < static_cast<int32_t>(bitmap.rows); ++row) {
        const int32_t y = top + row;
        if (y < 0 || y >= kGlyphCellSize) continue;
        // Rows are stepped by the pitch, which may differ from the width.
        const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (int32_t column = 0; column < static_cast<int32_t>(bitmap.width); ++column) {
            const int32_t x = left + column;
            if (x >= 0 && x < kGlyphCellSize) cell[static_cast<size_t>(y) * kGlyphCellSize + x] = source[column];
        }
    }
    return true;
}

std::unique_ptr<GlyphFont> OpenGlyphFont(const std::vector<std::string>& families, int32_t weight) {
    if (families.empty()) return nullptr;
    auto faces = std::make_unique<GlyphFont::Faces>();
    faces->library = SharedLibrary();
    if (!faces->library) return nullptr;
    faces->weight = weight;
    for (const std::string& family : families) faces->faces.push_back({family});
    if (!faces->Open(faces->faces.front())) return nullptr;
    // The constructor is private, so make_unique cannot call it; this function is a friend.
    return std::unique_ptr<GlyphFont>(new GlyphFont(std::move(faces)));
}

} // namespace qv::platform
