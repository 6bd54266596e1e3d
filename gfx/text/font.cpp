/*
 * Loads, prepares, evaluates and saves the game font. LoadFontFile has ReadFontBody fill a fresh
 * Font: glyph records, then their derived metrics through PrepareFontGlyph, then code pages and
 * extra pages, and last a check of the indices between those lists; g_font is replaced once all of
 * it holds. PrepareFontCurve turns two edges and four stored angles into the cubics that
 * FontCurvePoint evaluates. WriteFontFile emits the stored fields in the order the reader takes
 * them, so the two must change together.
 */
#include "gfx/text/font.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/det_math.h"
#include "core/math_constants.h"
#include "core/message_lines.h"
#include "core/text_codes.h"
#include "gfx/messages.h"
#include "gfx/text/character_caches.h"
#include "gfx/text/double_byte_fonts.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

// A row's position is the page number 0..3 that CodePageRecord::doubleBytePage holds and the
// functions of double_byte_fonts.h take, while its first field is the index of the record in the
// font: record 8 gets doubleBytePage 2.
const std::array<DoubleBytePageInfo, kDoubleBytePageCount> kDoubleBytePages = {{
    {4, 932, "SHIFTJIS", "ja"},
    {7, 950, "CHINESEBIG5", "zh-tw"},
    {8, 936, "GB2312", "zh-cn"},
    {9, 949, "HANGUL", "ko"},
}};

namespace {

// Sizes as stored, not as in memory: a 4-byte code page number, then 2 + 1 + 1 bytes for each of
// 224 entries, 900 in all.
constexpr size_t kCodePageRecordBytes = 4 + 4 * kCodePageEntries;
constexpr size_t kExtraPageRecordBytes = 2 * kExtraPageTrails;
constexpr size_t kCurveRecordBytes = 4 + 4 * sizeof(float);
constexpr int32_t kMaxExtraPages = 65536; // a lead entry names its page in 16 bits
// A side turned a right angle from its edge would run off to infinity: stored
// angles must stay below it (the largest float under pi / 2).
constexpr float kRightAngle = 1.57079625f;

std::unique_ptr<Font> g_font;

bool IsFinite(float value) {
    return std::isfinite(value);
}

bool IsFinite(const FloatVec2& v) {
    return IsFinite(v.x) && IsFinite(v.y);
}

// Reads one glyph record. The counts of the four lists are checked against
// the bytes left before anything is allocated, every index against what it
// indexes, and every float for being finite.
bool ReadFontGlyph(DataFile& stream, FontGlyph& glyph) {
    if (!glyph.Read(stream)) return false;
    for (int32_t i = 0; i < glyph.count; ++i) {
        if (!IsFinite(glyph.Point(i))) return false;
    }
    const int32_t edgeCount = ReadDataU8(stream);
    const int32_t triangleCount = ReadDataU8(stream);
    const int32_t dotCount = ReadDataU8(stream);
    const int32_t curveCount = ReadDataU8(stream);
    if (DataFileFailed(stream)) return false;
    // An edge, a triangle and a dot take 4 bytes each. With 10 edges, 6 triangles, 1 dot and 2
    // curves, 4 x 17 + 20 x 2 + 100 = 208 bytes must be left.
    const size_t needed = 4 * static_cast<size_t>(edgeCount + triangleCount + dotCount) +
                          kCurveRecordBytes * curveCount + kFontBitmapBytes;
    if (needed > DataFileBytesLeft(stream)) return false;

    const auto isPoint = [&glyph](int32_t index) { return index < glyph.count; };
    glyph.edges.resize(edgeCount);
    for (FontEdge& edge : glyph.edges) {
        edge.pointA = static_cast<uint8_t>(ReadDataU8(stream));
        edge.pointB = static_cast<uint8_t>(ReadDataU8(stream));
        ReadDataBytes(stream, edge.extra.data(), edge.extra.size());
        if (!isPoint(edge.pointA) || !isPoint(edge.pointB)) return false;
    }
    glyph.triangles.resize(triangleCount);
    for (FontTriangle& triangle : glyph.triangles) {
        ReadDataBytes(stream, triangle.points.data(), triangle.points.size());
        triangle.extra = static_cast<uint8_t>(ReadDataU8(stream));
        for (uint8_t point : triangle.points) {
            if (!isPoint(point)) return false;
        }
    }
    glyph.dots.resize(dotCount);
    for (FontDot& dot : glyph.dots) {
        dot.point = static_cast<uint8_t>(ReadDataU8(stream));
        dot.extra = static_cast<uint8_t>(ReadDataU8(stream));
        dot.radiusX = static_cast<uint8_t>(ReadDataU8(stream));
        dot.radiusY = static_cast<uint8_t>(ReadDataU8(stream));
        if (!isPoint(dot.point)) return false;
    }
    glyph.curves.resize(curveCount);
    for (FontCurve& curve : glyph.curves) {
        curve.edgeA = static_cast<uint8_t>(ReadDataU8(stream));
        curve.edgeB = static_cast<uint8_t>(ReadDataU8(stream));
        curve.flagA = static_cast<uint8_t>(ReadDataU8(stream));
        curve.flagB = static_cast<uint8_t>(ReadDataU8(stream));
        for (FontCurveSide& side : curve.sides) {
            for (float& angle : side.angle) {
                angle = ReadDataFloat(stream);
                // A NaN compares false with the limit, hence the separate test for finiteness.
                if (!IsFinite(angle) || std::abs(angle) > kRightAngle) return false;
            }
        }
        if (curve.edgeA >= edgeCount || curve.edgeB >= edgeCount) return false;
    }
    ReadDataBytes(stream, glyph.bitmap.data(), glyph.bitmap.size());
    return !DataFileFailed(stream);
}

// Mirrors ReadFontGlyph field by field. Each count goes out in one byte, so a list must not exceed
// 255 items; metrics and laid-out curves are left out because PrepareFontGlyph computes them
// again.
void WriteFontGlyph(DataFile& stream, const FontGlyph& glyph) {
    glyph.Write(stream);
    WriteDataU8(stream, static_cast<uint32_t>(glyph.edges.size()));
    WriteDataU8(stream, static_cast<uint32_t>(glyph.triangles.size()));
    WriteDataU8(stream, static_cast<uint32_t>(glyph.dots.size()));
    WriteDataU8(stream, static_cast<uint32_t>(glyph.curves.size()));
    for (const FontEdge& edge : glyph.edges) {
        WriteDataU8(stream, edge.pointA);
        WriteDataU8(stream, edge.pointB);
        WriteDataBytes(stream, edge.extra.data(), edge.extra.size());
    }
    for (const FontTriangle& triangle : glyph.triangles) {
        WriteDataBytes(stream, triangle.points.data(), triangle.points.size());
        WriteDataU8(stream, triangle.extra);
    }
    for (const FontDot& dot : glyph.dots) {
        WriteDataU8(stream, dot.point);
        WriteDataU8(stream, dot.extra);
        WriteDataU8(stream, dot.radiusX);
        WriteDataU8(stream, dot.radiusY);
    }
    for (const FontCurve& curve : glyph.curves) {
        WriteDataU8(stream, curve.edgeA);
        WriteDataU8(stream, curve.edgeB);
        WriteDataU8(stream, curve.flagA);
        WriteDataU8(stream, curve.flagB);
        for (const FontCurveSide& side : curve.sides) {
            for (float angle : side.angle) WriteDataFloat(stream, angle);
        }
    }
    WriteDataBytes(stream, glyph.bitmap.data(), glyph.bitmap.size());
}

// An edge of a curve as its flag takes it: its midpoint, length and direction
// (the stored angle, turned round when the flag is 0).
struct TakenEdge {
    FloatVec2 middle;
    float length = 0;
    float angle = 0;
    FloatVec2 start;
    FloatVec2 end;
};

// Copies edge.angle, so a caller that uses the angle needs it computed first. Flag 0 swaps the
// ends and adds half a turn, which keeps the angle pointing from start to end: an edge from (0, 0)
// to (2, 0) is taken with start (2, 0), end (0, 0) and angle pi.
TakenEdge TakeEdge(const FontGlyph& glyph, const FontEdge& edge, uint8_t flag) {
    const FloatVec2 a = glyph.Point(edge.pointA);
    const FloatVec2 b = glyph.Point(edge.pointB);
    TakenEdge taken;
    taken.middle = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    taken.length = FloatVec2{b.x - a.x, b.y - a.y}.Length();
    taken.angle = edge.angle + (flag == 0 ? kPi : 0.0f);
    taken.start = flag == 0 ? b : a;
    taken.end = flag == 0 ? a : b;
    return taken;
}

FloatVec2 Along(const FloatVec2& from, const FloatVec2& direction, float distance) {
    return {from.x + direction.x * distance, from.y + direction.y * distance};
}

// Lays the ribbon out: its start and end on the closer pair of edge ends, the
// directions along the edges, and for each side the cubic of its offset, bent
// at each end by the side's stored angle.
bool PrepareFontCurve(const FontGlyph& glyph, FontCurve& curve) {
    const TakenEdge edgeA = TakeEdge(glyph, glyph.edges[curve.edgeA], curve.flagA);
    const TakenEdge edgeB = TakeEdge(glyph, glyph.edges[curve.edgeB], curve.flagB);
    // Written as a negated comparison so that a NaN length fails too; both lengths are divisors
    // below.
    if (!(edgeA.length > 0) || !(edgeB.length > 0)) return false;
    const float cosA = dmath::Cos(edgeA.angle);
    const float sinA = dmath::Sin(edgeA.angle);
    const float cosB = dmath::Cos(edgeB.angle);
    const float sinB = dmath::Sin(edgeB.angle);
    const FloatVec2 unitA{cosA, sinA};
    // Edge B is walked in the opposite sense to edge A. Turning its direction round makes the two
    // run alike, so minus half a length is side 0 at both edges and plus half is side 1.
    const FloatVec2 unitB{-cosB, -sinB};

    const float halfA = edgeA.length * 0.5f;
    const float halfB = edgeB.length * 0.5f;
    const FloatVec2 lowStart = Along(edgeA.middle, unitA, -halfA);
    const FloatVec2 lowEnd = Along(edgeB.middle, unitB, -halfB);
    const FloatVec2 highStart = Along(edgeA.middle, unitA, halfA);
    const FloatVec2 highEnd = Along(edgeB.middle, unitB, halfB);
    const float lowGap = FloatVec2{lowEnd.x - lowStart.x, lowEnd.y - lowStart.y}.LengthSquared();
    const float highGap = FloatVec2{highEnd.x - highStart.x, highEnd.y - highStart.y}.LengthSquared();
    // The side whose ends lie closer together becomes the base line, side 1 when they tie.
    const bool high = highGap <= lowGap;
    const float a = high ? halfA : -halfA;
    const float b = high ? halfB : -halfB;
    curve.start = high ? highStart : lowStart;
    curve.end = high ? highEnd : lowEnd;
    curve.startDirection = {unitA.x * edgeA.length, unitA.y * edgeA.length};
    curve.endDirection = {unitB.x * edgeB.length, unitB.y * edgeB.length};

    for (int32_t s = 0; s < 2; ++s) {
        FontCurveSide& side = curve.sides[s];
        const float endA = s == 0 ? -halfA : halfA;
        const float endB = s == 0 ? halfB : -halfB;
        // Offsets at the two edges, in edge lengths from the base line. With the high pair as base
        // and an edge of length 2, a is 1: side 0 gets (-1 - 1) / 2 = -1 and side 1 gets (1 - 1) /
        // 2 = 0. With the low pair they are 0 and 1.
        const float p0 = (endA - a) / edgeA.length;
        const float p1 = (-b - endB) / edgeB.length;
        float c[2];
        for (int32_t k = 0; k < 2; ++k) {
            const float p = k == 0 ? p0 : p1;
            const FloatVec2 gap{
                curve.end.x + p * curve.endDirection.x - (curve.start.x + p * curve.startDirection.x),
                curve.end.y + p * curve.endDirection.y - (curve.start.y + p * curve.startDirection.y)};
            // The part of the gap that runs along the edge. Taking it out of the slope makes a
            // side with stored angle 0 leave its edge at a right angle; another angle adds a tilt
            // that grows with its tangent and the gap's length.
            const float across = k == 0 ? cosA * gap.x + sinA * gap.y : cosB * gap.x + sinB * gap.y;
            const float bend = dmath::Tan(side.angle[k]) * gap.Length();
            c[k] = k == 0 ? across + bend : across - bend;
        }
        // Dividing by the edge lengths puts the slopes in the same unit as p0 and p1. The sign of
        // across differs between the ends because at edge B it is measured along the taken
        // direction, which is opposite to unitB.
        side.offset.SetHermite(p0, p1, -c[0] / edgeA.length, c[1] / edgeB.length);
        const FloatCubic& cubic = side.offset;
        if (!IsFinite(cubic.a) || !IsFinite(cubic.b) || !IsFinite(cubic.c) || !IsFinite(cubic.d))
            return false;
    }
    return IsFinite(curve.start) && IsFinite(curve.end) && IsFinite(curve.startDirection) &&
           IsFinite(curve.endDirection);
}

void ReadCodePage(DataFile& stream, CodePageRecord& page) {
    page.windowsCodePage = static_cast<uint16_t>(ReadDataI32(stream));
    for (CodePageEntry& entry : page.entries) {
        entry.glyph = static_cast<uint16_t>(ReadDataI16(stream));
        entry.accent = static_cast<uint8_t>(ReadDataU8(stream));
        entry.flags = static_cast<uint8_t>(ReadDataU8(stream));
    }
}

// A count of records of `recordBytes` each that the rest of the stream can hold.
bool CountFits(DataFile& stream, int32_t count, size_t recordBytes, int32_t maximum) {
    // The sign is tested before the cast to size_t, and dividing the bytes left avoids a product
    // that could overflow. With 2000 bytes left, two records of 900 fit and a count of 3 fails.
    return count >= 0 && count <= maximum &&
           static_cast<size_t>(count) <= DataFileBytesLeft(stream) / recordBytes;
}

} // namespace

// Inside 0..1 this needs a curve laid out by PrepareFontCurve. At or beyond the ends it goes back
// to the edges' own points, so t is in effect clamped and rounding in the cubic cannot open a gap
// there.
FloatVec2 FontCurvePoint(const FontGlyph& glyph, const FontCurve& curve, int32_t side, float t) {
    if (t <= 0 || t >= 1) {
        const bool atB = t >= 1;
        const TakenEdge edge = atB ? TakeEdge(glyph, glyph.edges[curve.edgeB], curve.flagB)
                                   : TakeEdge(glyph, glyph.edges[curve.edgeA], curve.flagA);
        return (side == 0) == atB ? edge.end : edge.start;
    }
    const FloatCubic& cubic = curve.sides[side].offset;
    // h is in edge lengths: the side on the base line starts and ends at 0, the other at -1 or 1.
    // The direction it multiplies keeps its length, which carries the ribbon's width from edge A's
    // to edge B's.
    const float h = ((cubic.a * t + cubic.b) * t + cubic.c) * t + cubic.d;
    const FloatVec2 base{curve.start.x + t * (curve.end.x - curve.start.x),
                         curve.start.y + t * (curve.end.y - curve.start.y)};
    const FloatVec2 direction{curve.startDirection.x + t * (curve.endDirection.x - curve.startDirection.x),
                              curve.startDirection.y + t * (curve.endDirection.y - curve.startDirection.y)};
    return {base.x + h * direction.x, base.y + h * direction.y};
}

bool PrepareFontGlyph(Font& font, int32_t index) {
    FontGlyph& glyph = font.glyphs[index];
    // Glyphs below 96 are measured even when empty and then get the minimum advance of 1. That
    // includes kGlyphFallback, so the copy below cannot refer to itself.
    if (index < 96 || glyph.HasPoints()) {
        float advance = 1;
        for (int32_t i = 0; i < glyph.count; ++i) advance = std::max(advance, glyph.pairs[i].first);
        for (const FontDot& dot : glyph.dots) {
            advance = std::max(advance, glyph.pairs[dot.point].first + dot.radiusX * 0.1f);
        }
        glyph.advance = advance;
    } else {
        glyph.advance = font.glyphs[kGlyphFallback].advance;
    }
    // Proportional to a capital's 9 pixels and never more: advance 7 gives 9, 3.5 gives 4.5,
    // rounded to 5. The cap keeps 11 bitmap rows at 99 bytes, within kFontBitmapBytes.
    const float pixels = std::min(kFontMaxPixelWidth * glyph.advance / kFontCapitalWidth, 9.0f);
    glyph.pixelWidth = static_cast<int32_t>(std::lround(pixels));
    // The angles come before the curves, since TakeEdge reads them.
    for (FontEdge& edge : glyph.edges) {
        const FloatVec2 a = glyph.Point(edge.pointA);
        const FloatVec2 b = glyph.Point(edge.pointB);
        edge.angle = dmath::Atan2(b.y - a.y, b.x - a.x);
    }
    for (FontCurve& curve : glyph.curves) {
        if (!PrepareFontCurve(glyph, curve)) return false;
    }
    return true;
}

const char* ReadFontBody(DataFile& stream, Font& font) {
    const int32_t glyphCount = ReadDataI32(stream);
    if (glyphCount < 0 || glyphCount > kFontGlyphCount) return msg::FileIsCorrupted;
    for (int32_t i = 0; i < glyphCount; ++i) {
        if (!ReadFontGlyph(stream, font.glyphs[i])) return msg::FileIsCorrupted;
    }
    // Covers glyphs the file did not supply as well, and runs upwards so that glyph 95 has its
    // advance before later empty glyphs copy it.
    for (int32_t i = 0; i < kFontGlyphCount; ++i) {
        if (!PrepareFontGlyph(font, i)) return msg::FileIsCorrupted;
    }

    const int32_t pageCount = ReadDataI32(stream);
    if (!CountFits(stream, pageCount, kCodePageRecordBytes, kMaxFontCodePages)) return msg::FileIsCorrupted;
    font.codePages.assign(pageCount, CodePageRecord{});
    for (CodePageRecord& page : font.codePages) ReadCodePage(stream, page);
    font.selectableCodePages = std::min(pageCount, kCodePageCount);
    for (int32_t d = 0; d < kDoubleBytePageCount; ++d) {
        if (kDoubleBytePages[d].codePage < pageCount)
            font.codePages[kDoubleBytePages[d].codePage].doubleBytePage = d;
    }

    const int32_t extraCount = ReadDataI32(stream);
    if (!CountFits(stream, extraCount, kExtraPageRecordBytes, kMaxExtraPages)) return msg::FileIsCorrupted;
    font.extraPages.assign(extraCount, ExtraCharPage{});
    for (ExtraCharPage& page : font.extraPages) {
        for (ExtraCharEntry& entry : page.entries) entry.unicode = static_cast<uint16_t>(ReadDataI16(stream));
    }
    if (DataFileFailed(stream)) return msg::FileIsCorrupted;

    // Every entry names a glyph, or for a lead byte an extra page, that exists.
    for (int32_t p = 0; p < pageCount; ++p) {
        for (int32_t i = 0; i < kCodePageEntries; ++i) {
            const CodePageEntry& entry = font.codePages[p].entries[i];
            // This flag decides which list the glyph field indexes. The accent needs no test: a
            // byte is at most 255, below kFontGlyphCount.
            if (entry.flags & CODEPAGE_LEAD_EXTRA_PAGE) {
                if (entry.glyph >= extraCount) return msg::FileIsCorrupted;
                // Byte 129 is entry 97 and passes. If several entries name one extra page, the
                // last code page in the list keeps it; a lead below 128 leaves the owner as it
                // was.
                if (i + kCodePageFirstByte >= 128) font.extraPages[entry.glyph].codePage = p;
            } else if (entry.glyph >= kFontGlyphCount) {
                return msg::FileIsCorrupted;
            }
        }
    }
    return nullptr;
}

bool WriteFontFile(const char* path, const Font& font) {
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, path, kFontMagic, kFontVersion)) return false;
    WriteDataU32(stream, kFontGlyphCount);
    for (const FontGlyph& glyph : font.glyphs) WriteFontGlyph(stream, glyph);
    WriteDataU32(stream, static_cast<uint32_t>(font.codePages.size()));
    for (const CodePageRecord& page : font.codePages) {
        WriteDataU32(stream, page.windowsCodePage);
        for (const CodePageEntry& entry : page.entries) {
            WriteDataU16(stream, entry.glyph);
            WriteDataU8(stream, entry.accent);
            WriteDataU8(stream, entry.flags);
        }
    }
    WriteDataU32(stream, static_cast<uint32_t>(font.extraPages.size()));
    for (const ExtraCharPage& page : font.extraPages) {
        for (const ExtraCharEntry& entry : page.entries) WriteDataU16(stream, entry.unicode);
    }
    return CloseDataFile(stream);
}

bool LoadFontFile(const char* path) {
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, nullptr, path, kFontMagic, version, kFontVersion)) return false;
    if (version <= kFontLastOldVersion) return false;
    // Built aside from g_font: a failure before the swap drops it and leaves the current font in
    // use.
    auto font = std::make_unique<Font>();
    const char* error = ReadFontBody(stream, *font);
    CloseDataFile(stream);
    if (error) {
        AddSystemLineLatin(error, path, kColourError);
        return false;
    }
    // The caches hold characters of the old font's extra pages.
    ReleaseCharacterCacheTextures();
    // Destroys the previous font, so a pointer taken from GameFont earlier must not be used after
    // this.
    g_font = std::move(font);
    DiscardCharacterCaches();
    // Comes after the swap, since it measures into the code page records of the font now in use.
    // Those measures are not in the file.
    CreateDoubleByteFonts(*g_font);
    return true;
}

// The font goes last: caches and double-byte fonts are taken down while it still exists, and
// GameFont returns null afterwards.
void UnloadFontFile() {
    ReleaseCharacterCacheTextures();
    DiscardCharacterCaches();
    FreeDoubleByteFonts();
    g_font.reset();
}

Font* GameFont() {
    return g_font.get();
}

} // namespace qv
