// The game font, data\abc\qvr.abc: its letters made from DejaVu Sans, its
// symbols drawn here, and the eleven code pages that map text bytes to them.
#include "core/data_file.h"
#include "gfx/text/font.h"
#include "gfx/text/font_pages.h"
#include "platform/files.h"
#include "tools/datagen/code_page_maps.h"
#include "tools/datagen/content_set.h"
#include "tools/datagen/font_source.h"
#include "tools/datagen/glyph_drawing.h"
#include "tools/datagen/symbol_glyphs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace qv::datagen {

namespace {

const char* const kRegularFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kBoldFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Letters at 8.4 font units to the em, the baseline 2.25 up the cell: the
// deepest descender then ends just above the bottom of what a glyph's texture
// rectangle shows (0.47) and accents over small letters just below the top.
constexpr double kUnitsPerEm = 8.4;
constexpr double kBaseline = 2.25;
constexpr double kLowestInk = 0.5;
constexpr double kHighestInk = 9.0;
// Text drawing adds 0.1 of a 7-unit character between glyphs.
constexpr double kDrawnSpacing = 0.7;
// An accent drawn raised sits this much higher (3/23 of the text height).
constexpr double kAccentRaise = 1.35;
constexpr std::array<double, 5> kTolerances = {0.012, 0.025, 0.05, 0.1, 0.2};
constexpr int32_t kFirstFreeGlyph = 96;
constexpr int32_t kAccentGlyphLimit = 256;
constexpr uint16_t kSymbolPageNumber = 42;
constexpr char32_t kDotlessI = 0x0131;
constexpr char32_t kCyrillicI = 0x0456;

struct PageSource {
    uint16_t windowsCodePage;
    const char* iconvName; // null: the symbol page
};

const std::array<PageSource, 11> kPageSources = {{
    {1252, "CP1252"},
    {1250, "CP1250"},
    {1254, "CP1254"},
    {1257, "CP1257"},
    {932, "CP932"},
    {1251, "CP1251"},
    {1253, "CP1253"},
    {950, "CP950"},
    {936, "CP936"},
    {949, "CP949"},
    {kSymbolPageNumber, nullptr},
}};

struct AccentedLetter {
    char32_t letter;
    char32_t base;
    char32_t accent;
};

const AccentedLetter kAccentedLetters[] = {
#include "tools/datagen/accented_letters.inc"
};

bool IsDoubleBytePage(uint16_t windowsCodePage) {
    return windowsCodePage == 932 || windowsCodePage == 950 || windowsCodePage == 936 || windowsCodePage == 949;
}

// The bytes a double-byte page keeps for lead bytes, whether or not it has characters there.
bool IsLeadByte(uint16_t windowsCodePage, uint8_t byte) {
    if (windowsCodePage == 932) return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    return byte >= 0x81 && byte <= 0xFE;
}

struct Bounds {
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    bool Empty() const { return minX > maxX; }
};

Bounds BoundsOf(const std::vector<Contour>& contours) {
    Bounds b;
    for (const Contour& contour : contours) {
        for (const Vec2& p : contour) {
            b.minX = std::min(b.minX, p.x);
            b.maxX = std::max(b.maxX, p.x);
            b.minY = std::min(b.minY, p.y);
            b.maxY = std::max(b.maxY, p.y);
        }
    }
    return b;
}

bool SameContour(const Contour& a, const Contour& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::abs(a[i].x - b[i].x) > 1e-9 || std::abs(a[i].y - b[i].y) > 1e-9) return false;
    }
    return true;
}

// A stable text of a glyph's drawing, so that letters drawn alike (Latin A,
// Cyrillic А, Greek Α) share one glyph.
std::string GlyphKey(const FontGlyph& glyph) {
    std::string key;
    const auto put = [&key](const void* data, size_t size) { key.append(static_cast<const char*>(data), size); };
    put(glyph.pairs.get(), sizeof(FloatPair) * glyph.count);
    key += '|';
    for (const FontTriangle& t : glyph.triangles) put(t.points.data(), 3);
    key += '|';
    for (const FontDot& d : glyph.dots) put(&d, sizeof d);
    return key;
}

class FontMaker {
public:
    FontMaker(ContentSet& content, const FontSource& source, Font& font)
        : content_(content), source_(source), font_(font) {}

    bool Make() {
        if (!MakeAscii() || !MakeSymbols()) return false;
        const std::set<char32_t> characters = PageCharacters();
        if (!MakeAccentedLetters(characters) || !MakeLetters(characters)) return false;
        return MakeCodePages() && Finish();
    }

private:
    bool Fail(const std::string& what) {
        content_.Fail(what);
        return false;
    }

    // Accent glyphs need numbers below 256; other glyphs take those last.
    int32_t NextFree(bool accent) {
        if (!accent) {
            for (int32_t i = kAccentGlyphLimit; i < kFontGlyphCount; ++i) {
                if (!used_.count(i)) return i;
            }
        }
        for (int32_t i = kFirstFreeGlyph; i < kAccentGlyphLimit; ++i) {
            if (!used_.count(i)) return i;
        }
        return -1;
    }

    // Puts a built glyph at `index` (or the next free place) unless an equal
    // glyph exists; returns where it is, -1 when the font is full.
    int32_t Place(const GlyphBuilder& builder, int32_t index, bool accent, const std::string& name) {
        FontGlyph glyph;
        std::string error;
        if (!builder.Build(glyph, error)) {
            Fail(name + ": " + error);
            return -2;
        }
        const std::string key = GlyphKey(glyph);
        if (index < 0) {
            if (const auto known = shapes_.find(key); known != shapes_.end()) {
                if (!accent || known->second < kAccentGlyphLimit) return known->second;
            }
            index = NextFree(accent);
            if (index < 0) return -1;
        }
        used_.insert(index);
        shapes_.emplace(key, index);
        font_.glyphs[index] = std::move(glyph);
        return index;
    }

    // A letter of the outline font placed in the cell: moved right when it
    // reaches left of 0 and up or down into the visible part of the cell;
    // its advance keeps the outline font's spacing.
    std::optional<GlyphBuilder> OutlineGlyph(char32_t c, double& shiftX, double& shiftY) {
        for (double tolerance : kTolerances) {
            GlyphDrawing drawing;
            if (!source_.Outline(c, kUnitsPerEm, 0, kBaseline, tolerance, drawing)) return std::nullopt;
            const Bounds bounds = BoundsOf(drawing.Contours());
            shiftX = shiftY = 0;
            if (!bounds.Empty()) {
                shiftX = std::max(0.0, -bounds.minX);
                if (bounds.minY < kLowestInk) shiftY = kLowestInk - bounds.minY;
                if (bounds.maxY + shiftY > kHighestInk) shiftY = kHighestInk - bounds.maxY;
                if (bounds.minY + shiftY < kLowestInk - 1e-9) return std::nullopt;
                drawing.Move(shiftX, shiftY);
            }
            GlyphBuilder builder;
            std::string error;
            if (!builder.AddFill(drawing, error)) continue;
            builder.SetAdvance(std::max(1.0, source_.Advance(c) * kUnitsPerEm - kDrawnSpacing + shiftX));
            FontGlyph probe;
            if (builder.Build(probe, error)) return builder;
        }
        return std::nullopt;
    }

    bool MakeAscii() {
        for (int32_t byte = 32; byte < 127; ++byte) {
            double shiftX = 0;
            double shiftY = 0;
            std::optional<GlyphBuilder> builder = OutlineGlyph(static_cast<char32_t>(byte), shiftX, shiftY);
            if (!builder) return Fail("character " + std::to_string(byte) + " does not fit a glyph");
            const int32_t index = byte - 32;
            used_.insert(index);
            std::string error;
            if (!builder->Build(font_.glyphs[index], error)) return Fail(error);
            shapes_.emplace(GlyphKey(font_.glyphs[index]), index);
            entries_[static_cast<char32_t>(byte)] = {static_cast<uint16_t>(index), 0, 0};
        }
        return true;
    }

    bool MakeSymbols() {
        std::vector<SymbolDesign> designs;
        std::string error;
        FontSource bold;
        if (!bold.Open(kBoldFace, error)) return Fail(error);
        if (!DesignSymbols(bold, designs, error)) return Fail(error);
        for (const SymbolDesign& design : designs) {
            const int32_t index = Place(design.builder, design.glyph, false, design.name);
            if (index == -2) return false;
            if (index < 0) return Fail("no glyph left for the symbol " + std::string(design.name));
            if (design.byte >= 0) symbolPage_[design.byte] = static_cast<uint16_t>(index);
        }
        return true;
    }

    // Every character the 8-bit pages and the single bytes of the double-byte pages name.
    std::set<char32_t> PageCharacters() const {
        std::set<char32_t> characters;
        for (const PageSource& source : kPageSources) {
            if (!source.iconvName) continue;
            const CodePageMap map(source.iconvName);
            for (int32_t byte = 128; byte < 256; ++byte) {
                const auto b = static_cast<uint8_t>(byte);
                if (IsDoubleBytePage(source.windowsCodePage) && IsLeadByte(source.windowsCodePage, b)) continue;
                if (const char32_t c = map.Character(b); c != 0) characters.insert(c);
            }
        }
        return characters;
    }

    // Letters with an accent become their base letter's glyph with an accent
    // glyph over it, where the outline font draws them so: the accented
    // letter's outlines are the base letter's and the accent's. Accents
    // placed within 1/32 of a unit of each other share a glyph (coarser
    // sharing moves accents visibly off their letters in large text);
    // accent glyphs are numbered below 256.
    bool MakeAccentedLetters(const std::set<char32_t>& characters) {
        std::map<std::string, int32_t> accents;
        for (const AccentedLetter& accented : kAccentedLetters) {
            if (!characters.count(accented.letter)) continue;
            GlyphDrawing letter;
            if (!source_.Outline(accented.letter, kUnitsPerEm, 0, kBaseline, kTolerances[0], letter)) continue;
            // An accent over i replaces its dot: the letter is drawn over the dotless i.
            char32_t drawnBase = accented.base;
            std::vector<Contour> mark;
            GlyphDrawing baseOutline;
            if (!MarkOver(letter, drawnBase, mark, baseOutline)) {
                drawnBase = kDotlessI;
                if (!(accented.base == U'i' || accented.base == kCyrillicI) ||
                    !MarkOver(letter, drawnBase, mark, baseOutline)) {
                    continue;
                }
            }
            const auto base = Letter(drawnBase);
            if (!base || base->accent != 0) continue;
            // The base glyph may have been moved into the cell; the accent moves with it.
            const Bounds baseBounds = BoundsOf(baseOutline.Contours());
            const double shiftX = std::max(0.0, -baseBounds.minX);
            Bounds bounds = BoundsOf(mark);
            const bool raised = bounds.maxY > kHighestInk;
            const double shiftY = raised ? -kAccentRaise : 0;
            if (bounds.maxY + shiftY > kHighestInk || bounds.minY + shiftY < kLowestInk ||
                bounds.minX + shiftX < 0) {
                continue;
            }
            GlyphDrawing accent;
            for (Contour& contour : mark) accent.Add(std::move(contour));
            accent.Move(shiftX, shiftY);
            const std::string key = std::to_string(accented.accent) + (raised ? "r" : "") + "@" +
                                    std::to_string(std::lround((bounds.minX + shiftX) * 16)) + "," +
                                    std::to_string(std::lround((bounds.minY + shiftY) * 16));
            int32_t index;
            if (const auto known = accents.find(key); known != accents.end()) {
                index = known->second;
            } else {
                GlyphBuilder builder;
                std::string error;
                if (!builder.AddFill(accent, error)) return Fail("accent of " + std::to_string(accented.letter) + ": " + error);
                index = Place(builder, -1, true, "accent");
                if (index == -2) return false;
                if (index < 0) continue; // no accent numbers left: the letter gets a glyph of its own
                accents.emplace(key, index);
            }
            entries_[accented.letter] = {base->glyph, static_cast<uint8_t>(index),
                                         static_cast<uint8_t>(raised ? CODEPAGE_RAISED_ACCENT : 0)};
        }
        return true;
    }

    // The contours of `letter` that are not those of `base` (all of which it
    // must hold), and the base's outline; false when the letter is not drawn
    // as that base with a mark added.
    bool MarkOver(const GlyphDrawing& letter, char32_t base, std::vector<Contour>& mark, GlyphDrawing& baseOutline) const {
        baseOutline = GlyphDrawing();
        if (!source_.Outline(base, kUnitsPerEm, 0, kBaseline, kTolerances[0], baseOutline)) return false;
        mark = letter.Contours();
        for (const Contour& contour : baseOutline.Contours()) {
            const auto same =
                std::find_if(mark.begin(), mark.end(), [&](const Contour& c) { return SameContour(c, contour); });
            if (same == mark.end()) return false;
            mark.erase(same);
        }
        return !mark.empty();
    }

    std::optional<CodePageEntry> Letter(char32_t c) {
        if (const auto known = entries_.find(c); known != entries_.end()) return known->second;
        double shiftX = 0;
        double shiftY = 0;
        std::optional<GlyphBuilder> builder = OutlineGlyph(c, shiftX, shiftY);
        if (!builder) return std::nullopt;
        const int32_t index = Place(*builder, -1, false, "letter");
        if (index < 0) return std::nullopt;
        const CodePageEntry entry{static_cast<uint16_t>(index), 0, 0};
        entries_[c] = entry;
        return entry;
    }

    bool MakeLetters(const std::set<char32_t>& characters) {
        for (char32_t c : characters) {
            if (content_.Failed()) return false;
            if (!Letter(c)) missing_.insert(c);
        }
        return !content_.Failed();
    }

    CodePageEntry EntryFor(char32_t c) const {
        if (const auto known = entries_.find(c); known != entries_.end()) return known->second;
        return {static_cast<uint16_t>(kGlyphFallback), 0, 0};
    }

    bool MakeCodePages() {
        for (const PageSource& source : kPageSources) {
            CodePageRecord page;
            page.windowsCodePage = source.windowsCodePage;
            const CodePageMap map(source.iconvName ? source.iconvName : "CP1252");
            if (!map.Valid()) return Fail(std::string("iconv does not know ") + source.iconvName);
            for (int32_t byte = 32; byte < 256; ++byte) {
                CodePageEntry& entry = page.entries[byte - kCodePageFirstByte];
                entry = EntryFor(static_cast<char32_t>(byte < 127 ? byte : 0));
                if (byte < 128) continue;
                if (!source.iconvName) {
                    const auto symbol = symbolPage_.find(byte);
                    entry = {symbol != symbolPage_.end() ? symbol->second : static_cast<uint16_t>(kGlyphFallback), 0, 0};
                    continue;
                }
                const auto b = static_cast<uint8_t>(byte);
                if (IsDoubleBytePage(source.windowsCodePage) && IsLeadByte(source.windowsCodePage, b)) {
                    entry = LeadEntry(map, b);
                } else {
                    entry = EntryFor(map.Character(b));
                }
            }
            font_.codePages.push_back(page);
        }
        return !content_.Failed();
    }

    // A lead byte names the extra page of its trail bytes' characters, or no
    // page when the code page has none there.
    CodePageEntry LeadEntry(const CodePageMap& map, uint8_t lead) {
        ExtraCharPage extra;
        bool any = false;
        for (int32_t trail = kExtraPageFirstTrail; trail < 256; ++trail) {
            const char32_t c = map.Character(lead, static_cast<uint8_t>(trail));
            extra.entries[trail - kExtraPageFirstTrail].unicode = static_cast<uint16_t>(c);
            any |= c != 0;
        }
        if (!any) return {0, 0, CODEPAGE_LEAD_NO_PAGE};
        font_.extraPages.push_back(extra);
        return {static_cast<uint16_t>(font_.extraPages.size() - 1), 0, CODEPAGE_LEAD_EXTRA_PAGE};
    }

    bool Finish() {
        for (int32_t i = 0; i < kFontGlyphCount; ++i) {
            if (!PrepareFontGlyph(font_, i)) return Fail("glyph " + std::to_string(i) + " has a curve that cannot be drawn");
            if (i < 96 || font_.glyphs[i].HasPoints()) DrawGlyphBitmap(font_.glyphs[i]);
        }
        const FontPages pages = BuildFontPages(font_, false);
        if (!pages.allPlaced) {
            return Fail("the glyphs do not fit the " + std::to_string(kFontPageCount) + " font pages (glyph " +
                        std::to_string(pages.firstUnplaced) + " is left over)");
        }
        std::printf("quivra-datagen: font: %zu glyphs, %zu extra pages, %zu characters without a glyph\n",
                    used_.size(), font_.extraPages.size(), missing_.size());
        return true;
    }

    ContentSet& content_;
    const FontSource& source_;
    Font& font_;
    std::set<int32_t> used_;
    std::map<std::string, int32_t> shapes_;
    std::map<char32_t, CodePageEntry> entries_;
    std::map<int32_t, uint16_t> symbolPage_;
    std::set<char32_t> missing_;
};

void GenerateFont(ContentSet& content) {
    FontSource source;
    std::string error;
    if (!source.Open(kRegularFace, error)) return content.Fail(error);
    auto font = std::make_unique<Font>();
    if (!FontMaker(content, source, *font).Make()) return;
    if (!platform::CreateFolders("data/abc") || !WriteFontFile(kFontPath, *font)) {
        return content.Fail(std::string("cannot write ") + kFontPath);
    }
    if (!LoadFontFile(kFontPath)) return content.Fail(std::string("the font reader refuses ") + kFontPath);
}

} // namespace

QV_DATAGEN_STEP(100, "font", GenerateFont);

} // namespace qv::datagen
