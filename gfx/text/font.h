// The game font, data\abc\qvr.abc: every text is drawn with it.
//
// Each glyph is a small vector drawing in font units: x from 0 to the glyph's
// advance (a capital is about 7 wide), y from 0 at the bottom of the cell to 9
// at its top. It is built from counter-clockwise triangles, dots (ellipses)
// and curves (ribbons bent between two of the glyph's edges), and carries an
// 11-row bitmap for drawing text into a plain window without the 3D device.
//
// Code pages map the byte values 32..255 of a text to glyphs; a byte may also
// put an accent glyph over its glyph. The double-byte pages (Japanese,
// Chinese, Korean) mark their lead bytes, and an extra page per lead byte
// names the Unicode character of every trail byte; those characters are drawn
// at run time into character caches rather than kept in the font.
//
// The file format is described in docs/font.md.
#pragma once

#include "core/cubic_curve.h"
#include "core/float_math.h"
#include "core/float_pair_table.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

struct DataFile;

constexpr char kFontMagic[] = "KXCHAR";
constexpr int32_t kFontVersion = 251;
// Files of this version or older are in an earlier layout and are refused.
constexpr int32_t kFontLastOldVersion = 250;
constexpr char kFontPath[] = "data\\abc\\qvr.abc";

constexpr int32_t kFontGlyphCount = 544;
constexpr int32_t kFontBitmapBytes = 100;
constexpr int32_t kFontBitmapRows = 11;
constexpr int32_t kFontMaxPixelWidth = 9;
constexpr float kFontCellHeight = 9; // font units
constexpr float kFontCapitalWidth = 7;
constexpr float kGlyphSpacing = 0.1f; // after each glyph, of the capital width

// Glyphs with a fixed meaning.
constexpr int32_t kGlyphBlank = 0;                // byte 32: only advances
constexpr int32_t kGlyphCursor = 92;              // the text cursor's vertical bar
constexpr int32_t kGlyphFallback = 95;            // characters the font does not have
constexpr int32_t kGlyphDoubleByteFallback = 175; // double-byte characters that cannot be drawn
constexpr int32_t kGlyphSolidBlock = 411;         // a filled block: solid shapes sample it
constexpr int32_t kGlyphMapMarker = 415;

struct FontEdge {
    uint8_t pointA = 0;
    uint8_t pointB = 0;
    std::array<uint8_t, 2> extra{}; // kept as read
    float angle = 0;                // atan2 of B - A, computed after reading
};

// Filled when its corners run counter-clockwise in font units (y up).
struct FontTriangle {
    std::array<uint8_t, 3> points{};
    uint8_t extra = 0;
};

struct FontDot {
    uint8_t point = 0;
    uint8_t extra = 0;
    uint8_t radiusX = 0; // tenths of a font unit
    uint8_t radiusY = 0;
};

// One side of a curve: its two stored angles (radians, at edge A and edge B)
// and the cubic of its offset across the ribbon.
struct FontCurveSide {
    std::array<float, 2> angle{};
    FloatCubic offset;
};

// A ribbon from edge A to edge B, like a stretch of outline: each flag takes
// its edge as stored (1) or reversed (0), and the two are taken in opposite
// senses, as a walk round the ribbon's outline meets them. Side 0 runs from
// the start of edge A (as taken) to the end of edge B, side 1 from the end of
// A to the start of B. The ribbon is filled when it leaves edge A to the left
// of edge A's direction as taken.
struct FontCurve {
    uint8_t edgeA = 0;
    uint8_t edgeB = 0;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    // Computed after reading.
    FloatVec2 start;
    FloatVec2 end;
    FloatVec2 startDirection; // along edge A, scaled by its length
    FloatVec2 endDirection;
    std::array<FontCurveSide, 2> sides;
};

constexpr int32_t kFontCurveSteps = 7;

// The glyph's points are the float pairs (x, y) of the table it derives from.
class FontGlyph : public FloatPairTable {
public:
    std::vector<FontEdge> edges;
    std::vector<FontTriangle> triangles;
    std::vector<FontDot> dots;
    std::vector<FontCurve> curves;
    std::array<uint8_t, kFontBitmapBytes> bitmap{}; // kFontBitmapRows rows of pixelWidth bytes; >= 128 is ink

    // Metrics, computed after reading.
    int32_t pixelWidth = 1;
    float advance = 1;
    // Where the glyph lies in the font page textures (set by the page layout).
    uint8_t page = 0;
    float leftU = 0;
    float rightU = 0;
    float topV = 0;
    float bottomV = 0;

    FloatVec2 Point(int32_t i) const { return {pairs[i].first, pairs[i].second}; }
    bool HasPoints() const { return count > 0; }
};

// The point of a side of a curve at t (0 at edge A, 1 at edge B). The ends are
// exactly the edges' ends.
FloatVec2 FontCurvePoint(const FontGlyph& glyph, const FontCurve& curve, int32_t side, float t);

enum CodePageEntryFlags : uint8_t {
    // Any non-zero flags byte draws the accent raised: at the text's top instead of the glyph cell's.
    CODEPAGE_RAISED_ACCENT = 0x01,
    CODEPAGE_LEAD_EXTRA_PAGE = 0x10, // a double-byte lead; the glyph field names its extra page
    CODEPAGE_LEAD_NO_PAGE = 0x20,    // a double-byte lead without an extra page
};

struct CodePageEntry {
    uint16_t glyph = 0; // glyph index, or the extra page of a lead byte
    uint8_t accent = 0; // accent glyph drawn over it; 0 none
    uint8_t flags = 0;

    bool IsLead() const { return (flags & (CODEPAGE_LEAD_EXTRA_PAGE | CODEPAGE_LEAD_NO_PAGE)) != 0; }
};

constexpr int32_t kCodePageFirstByte = 32;
constexpr int32_t kCodePageEntries = 224; // bytes 32..255
constexpr int32_t kDoubleBytePageCount = 4;
constexpr int32_t kMaxFontCodePages = 64;

struct CodePageRecord {
    uint16_t windowsCodePage = 0;
    // Double-byte pages: which of the four (-1 for single-byte pages), whether
    // the run-time font for its characters is missing, and that font's
    // measurements (ink height in pixels, top offset and bottom extent).
    int32_t doubleBytePage = -1;
    bool fontMissing = true;
    int32_t inkHeight = 0;
    float topOffset = 0;
    float bottomExtent = 0;
    std::array<CodePageEntry, kCodePageEntries> entries{};

    // Bytes below 32 have no entry of their own; they share the blank's.
    const CodePageEntry& Entry(uint8_t byte) const {
        return entries[byte < kCodePageFirstByte ? 0 : byte - kCodePageFirstByte];
    }
};

constexpr int32_t kExtraPageFirstTrail = 64;
constexpr int32_t kExtraPageTrails = 192; // trail bytes 64..255
constexpr uint16_t kNoCacheSlot = 0xFFFF;
constexpr uint8_t kCannotDrawWidth = 255;

struct ExtraCharEntry {
    uint16_t unicode = 0;          // 0: no character
    uint16_t slot = kNoCacheSlot;  // character cache slot holding it
    uint8_t pixelWidth = 0;        // 0 not measured yet, kCannotDrawWidth, else 1..62
};

struct ExtraCharPage {
    int32_t codePage = -1; // the code page whose lead byte names this page
    std::array<ExtraCharEntry, kExtraPageTrails> entries{};
};

// The double-byte code pages: record index, Windows code page, character set
// (the name the log gives the page) and the language whose faces draw it.
struct DoubleBytePageInfo {
    int32_t codePage;
    uint16_t windowsCodePage;
    const char* characterSet;
    const char* language;
};
extern const std::array<DoubleBytePageInfo, kDoubleBytePageCount> kDoubleBytePages;

struct Font {
    std::array<FontGlyph, kFontGlyphCount> glyphs;
    std::vector<CodePageRecord> codePages;
    // Pages that caret letters, the translation and the keyboard choose among:
    // the first ten. A page beyond them is reached only by its number.
    int32_t selectableCodePages = 0;
    std::vector<ExtraCharPage> extraPages;
};

// Reads a font body (after the header) into `font`. Null on success, else the
// message to show; on failure `font` is left in no useful state.
const char* ReadFontBody(DataFile& stream, Font& font);
// Computes a glyph's advance, pixel width, edge angles and curves. Glyph 95
// must be prepared before glyphs above it. False when a curve cannot be drawn
// (an edge of length 0, or angles that make it infinite).
bool PrepareFontGlyph(Font& font, int32_t index);
// Writes the whole font through the data-file stream.
bool WriteFontFile(const char* path, const Font& font);

// Reads data\abc\qvr.abc (or another path) into the game font and makes the
// double-byte pages' fonts (gfx/text/double_byte_fonts.h); the character
// caches of the font before are discarded. A damaged file is refused with
// "File is corrupted :" and its name, leaving the font as it was; a file that
// does not open or of an old version returns false quietly (the start-up says
// that the font could not be loaded).
bool LoadFontFile(const char* path);
// Frees the font, its double-byte fonts and the character caches.
void UnloadFontFile();
// The loaded font, or null.
Font* GameFont();

} // namespace qv
