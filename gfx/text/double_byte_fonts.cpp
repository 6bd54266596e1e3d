/*
 * Opens a run-time glyph font for each double-byte page and measures and draws characters with it.
 * CreateDoubleByteFonts goes through the pages: the faces are listed and ranked into
 * g_fontFaceList, then CreateCodePageFont opens the current one and writes its metrics to the
 * page's code page record. The list serves one page at a time, so EnumerateFontFaces must have run
 * for the same page before CreateCodePageFont.
 */
#include "gfx/text/double_byte_fonts.h"

#include "core/debug_log.h"
#include "core/settings.h"
#include "core/string_helpers.h"

#include <algorithm>
#include <array>
#include <memory>

namespace qv {

FontFaceList g_fontFaceList;

namespace {

constexpr uint16_t kMeasuredLetter = 'E';
constexpr float kLetterInkShare = 0.78f; // of the glyph height, an E's ink
constexpr int32_t kCellRows = 62;        // rows of a cell the caches keep
constexpr int32_t kCellTopSkip = 3;

// Owns the open fonts; null means that the page has none.
std::array<std::unique_ptr<platform::GlyphFont>, kDoubleBytePageCount> g_pageFonts;

// `page` counts the double-byte pages, not the font's code pages; kDoubleBytePages maps one to the
// other. Callers keep it in range.
CodePageRecord* PageRecord(Font& font, int32_t page) {
    const int32_t record = kDoubleBytePages[page].codePage;
    return record < static_cast<int32_t>(font.codePages.size()) ? &font.codePages[record] : nullptr;
}

// The first and last rows of a drawn E that hold ink; false without ink.
bool MeasureLetterRows(platform::GlyphFont& glyphFont, int32_t& first, int32_t& last) {
    platform::GlyphCell cell;
    if (!glyphFont.Draw(kMeasuredLetter, cell)) return false;
    // -1 stands for no inked row yet; `last` is written only once ink is found.
    first = -1;
    for (int32_t y = 0; y < platform::kGlyphCellSize; ++y) {
        const auto row = cell.begin() + static_cast<ptrdiff_t>(y) * platform::kGlyphCellSize;
        if (std::any_of(row, row + platform::kGlyphCellSize, [](uint8_t c) { return c != 0; })) {
            if (first < 0) first = y;
            last = y;
        }
    }
    return first >= 0;
}

} // namespace

FontFaceList RankFontFaces(const std::vector<platform::GlyphFace>& faces, const char* chosen) {
    FontFaceList list;
    for (const platform::GlyphFace& face : faces) {
        // The stable sort below keeps the given order among equals: monospace A, proportional B
        // and the preferred face P come out as P, B, A.
        const int32_t preference = EqualsNoCase(face.family, kPreferredFontFace) ? 3 : face.monospace ? 1 : 2;
        list.faces.push_back({preference, face.family});
    }
    std::stable_sort(list.faces.begin(), list.faces.end(),
                     [](const FontFaceRecord& a, const FontFaceRecord& b) { return a.preference > b.preference; });
    if (list.faces.size() > kMaxFontFaces) list.faces.resize(kMaxFontFaces);
    // Done after sorting and cutting because `current` indexes the final list. A chosen face that
    // was cut off is not found, and `current` keeps its default.
    for (int32_t i = 0; i < static_cast<int32_t>(list.faces.size()); ++i) {
        if (chosen && chosen[0] != '\0' && EqualsNoCase(list.faces[i].name, chosen)) list.current = i;
    }
    return list;
}

bool EnumerateFontFaces(int32_t page) {
    FreeFontFaceList();
    if (page < 0 || page >= kDoubleBytePageCount) return false;
    g_fontFaceList =
        RankFontFaces(platform::ListGlyphFaces(kDoubleBytePages[page].language), g_settings.fontNames[page].data());
    return !g_fontFaceList.faces.empty();
}

bool CreateCodePageFont(Font& font, int32_t page) {
    if (page < 0 || page >= kDoubleBytePageCount) return false;
    g_pageFonts[page].reset();
    CodePageRecord* record = PageRecord(font, page);
    // Set first and cleared only at the end, so each early return leaves the page drawing its
    // fallback glyph.
    if (record) record->fontMissing = true;
    FontFaceList& list = g_fontFaceList;
    if (list.faces.empty()) return false;
    list.current = std::clamp(list.current, 0, static_cast<int32_t>(list.faces.size()) - 1);

    // The current face first, then the others as listed: a character the
    // current face lacks comes from the next that has it.
    std::vector<std::string> families{list.faces[list.current].name};
    for (int32_t i = 0; i < static_cast<int32_t>(list.faces.size()); ++i)
        if (i != list.current) families.push_back(list.faces[i].name);
    const char* characterSet = kDoubleBytePages[page].characterSet;
    std::unique_ptr<platform::GlyphFont> glyphFont = platform::OpenGlyphFont(families, g_settings.fontWeights[page]);
    if (!glyphFont) {
        LogF("could not create font : %s", characterSet);
        return false;
    }
    int32_t first = 0, last = 0;
    if (!MeasureLetterRows(*glyphFont, first, last)) {
        LogF("could not measure font : %s", characterSet);
        return false;
    }
    if (record) {
        // With ink on rows 13 to 51 the ink height is 39 and s is 0.78 / 39 = 0.02; topOffset is
        // then 10 x 0.02 = 0.2 and bottomExtent 52 x 0.02 = 1.04, together the 62 rows of a cell.
        record->inkHeight = last - first + 1;
        const float s = kLetterInkShare / static_cast<float>(record->inkHeight);
        record->topOffset = static_cast<float>(first - kCellTopSkip) * s;
        record->bottomExtent = s * static_cast<float>(kCellRows - (first - kCellTopSkip));
        record->fontMissing = false;
    }
    // The setting takes the family actually opened, which may differ from the one chosen. This has
    // to come before the move, which leaves glyphFont null.
    CopyStringPadded(g_settings.fontNames[page].data(), glyphFont->Family().c_str(), g_settings.fontNames[page].size());
    g_pageFonts[page] = std::move(glyphFont);
    return true;
}

void FreeFontFaceList() {
    g_fontFaceList = FontFaceList{};
}

void CreateDoubleByteFonts(Font& font) {
    for (int32_t page = 0; page < kDoubleBytePageCount; ++page) {
        // Marked here too, because CreateCodePageFont is not called for a page without faces. A
        // page that fails does not stop the others.
        if (CodePageRecord* record = PageRecord(font, page)) record->fontMissing = true;
        if (EnumerateFontFaces(page)) {
            CreateCodePageFont(font, page);
            FreeFontFaceList();
        } else {
            LogF("no fonts available : %s", kDoubleBytePages[page].characterSet);
        }
    }
    LogLine("-----");
}

void FreeDoubleByteFonts() {
    for (auto& glyphFont : g_pageFonts) glyphFont.reset();
    // Fontconfig's configuration served only these fonts: the next fonts read
    // it afresh, and a shut-down program leaves none of it behind.
    platform::ResetGlyphService();
}

int32_t MeasureDoubleByteCharacter(int32_t page, uint16_t unicode) {
    // GetDoubleByteGlyph takes a width below 1 as a character that cannot be drawn.
    if (page < 0 || page >= kDoubleBytePageCount || !g_pageFonts[page]) return 0;
    return g_pageFonts[page]->Measure(unicode);
}

bool DrawDoubleByteCharacter(int32_t page, uint16_t unicode, platform::GlyphCell& cell) {
    // Without a font the cell is left as it was, so the caller should pass a zeroed one, as
    // AddUnknown does.
    if (page < 0 || page >= kDoubleBytePageCount || !g_pageFonts[page]) return false;
    return g_pageFonts[page]->Draw(unicode, cell);
}

} // namespace qv
