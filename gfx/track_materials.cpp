/*
 * Reads, checks, writes and averages the table of track materials. Read takes the header, then
 * each record in one of two layouts; counts are tested against the bytes left before memory is
 * sized by them, and a record is accepted only when its indices and shifts are in range.
 * ComputeAverageColours then folds each material's palette and grid into one colour and sets its
 * flags, so it needs a table that is already filled. Write puts out the kind-1 layout whatever
 * layout was read.
 */
#include "gfx/track_materials.h"

#include "core/data_file.h"
#include "gfx/colour_record.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qv {

namespace {

// Texture orientations: u' = su a + sv b + e, v' = sv d + su c + f.
struct TextureTurn {
    float a, b, c, d, e, f;
};
// The offsets e and f bring a turned unit square back into 0..1. Entry 1 takes (0.25, 0) to u = 0
// and v = -0.25 + 1 = 0.75.
constexpr std::array<TextureTurn, 8> kTextureTurns = {{
    {1, 0, 0, 1, 0, 0},
    {0, 1, -1, 0, 0, 1},
    {-1, 0, 0, -1, 1, 1},
    {0, -1, 1, 0, 1, 0},
    {-1, 0, 0, 1, 1, 0},
    {0, 1, 1, 0, 0, 0},
    {1, 0, 0, -1, 0, 1},
    {0, -1, -1, 0, 1, 1},
}};

} // namespace

void TrackMaterial::TurnTexturePoint(float su, float sv, float& u, float& v) const {
    const TextureTurn& turn = kTextureTurns[TextureOrientation() & 7];
    u = su * turn.a + sv * turn.b + turn.e;
    v = sv * turn.d + su * turn.c + turn.f;
}

namespace {

constexpr int32_t kLastRepairedVersion = 251;
constexpr uint8_t kFenceSurfaceKind = 9;
constexpr int32_t kTextureOrientations = 8;
// The smallest records: every count zero (a kind-0 record, a kind-1 record of another kind).
constexpr size_t kMinKind0RecordBytes = 72;
// 2 bytes of flags, 1 kind, 1 skipped, 32 name and texture, 4 colour, 4 values, 5 single bytes, 3
// extra2 and 4 value make 56. The other layout stores its single fields as 32-bit words, hence 72.
constexpr size_t kMinKind1RecordBytes = 56;

// A value outside 0..255 clears `good`, which no later field sets again. The returned byte is then
// cut (256 gives 0) and must not be used.
uint8_t ReadByteField(DataFile& stream, bool& good) {
    const int32_t value = ReadDataI32(stream);
    good = good && value >= 0 && value <= 255;
    return static_cast<uint8_t>(value);
}

// The palette, the column ends and the grid, once their counts are known.
bool ReadColourGrid(DataFile& stream, TrackMaterial& m) {
    const size_t cells = size_t{m.rows} * m.columns;
    const size_t bytes = 4 * (size_t{m.paletteCount} + m.columns + cells);
    // Tested before the resizes, so a false count cannot ask for more memory than the file can
    // fill. A palette of 4, 3 columns and 2 rows need 4 * (4 + 3 + 6) = 52 bytes.
    if (bytes > DataFileBytesLeft(stream)) return false;
    m.palette.resize(m.paletteCount);
    for (RgbColour& colour : m.palette) colour = ReadColourRecord(stream);
    m.breakpoints.resize(m.columns);
    for (int32_t& end : m.breakpoints) end = ReadDataI32(stream);
    m.grid.resize(cells);
    for (uint32_t& cell : m.grid) cell = static_cast<uint32_t>(ReadDataI32(stream));
    return !DataFileFailed(stream);
}

void ReadKind0Record(DataFile& stream, TrackMaterial& m, bool& good) {
    ReadDataBytes(stream, m.name.data(), m.name.size());
    ReadDataBytes(stream, m.texture.data(), m.texture.size());
    m.colour = ReadColourRecord(stream);
    m.rows = ReadByteField(stream, good);
    m.extra = ReadByteField(stream, good);
    ReadDataBytes(stream, m.values.data(), m.values.size());
    m.paletteCount = ReadByteField(stream, good);
    if (!good || DataFileFailed(stream)) return;
    // The palette comes before the column count here.
    if (4 * size_t{m.paletteCount} > DataFileBytesLeft(stream)) {
        good = false;
        return;
    }
    m.palette.resize(m.paletteCount);
    for (RgbColour& colour : m.palette) colour = ReadColourRecord(stream);
    m.columns = ReadByteField(stream, good);
    const size_t cells = size_t{m.rows} * m.columns;
    if (!good || 4 * (m.columns + cells) > DataFileBytesLeft(stream)) {
        good = false;
        return;
    }
    m.breakpoints.resize(m.columns);
    for (int32_t& end : m.breakpoints) end = ReadDataI32(stream);
    m.grid.resize(cells);
    for (uint32_t& cell : m.grid) cell = static_cast<uint32_t>(ReadDataI32(stream));
    m.surfaceKind = ReadByteField(stream, good);
    m.extra2[0] = static_cast<uint8_t>(ReadDataI32(stream));
    m.flags = static_cast<uint16_t>(ReadDataI32(stream));
    m.value = ReadDataI32(stream);
    m.kind1Floats[1] = m.kind1Floats[2] = 2.0f;
}

void ReadKind1Record(DataFile& stream, TrackMaterial& m, bool& good) {
    m.flags = static_cast<uint16_t>(ReadDataI16(stream));
    m.kind = static_cast<uint8_t>(ReadDataU8(stream));
    ReadDataU8(stream); // skipped
    ReadDataBytes(stream, m.name.data(), m.name.size());
    ReadDataBytes(stream, m.texture.data(), m.texture.size());
    m.colour = ReadColourRecord(stream);
    ReadDataBytes(stream, m.values.data(), m.values.size());
    m.rows = static_cast<uint8_t>(ReadDataU8(stream));
    m.extra = static_cast<uint8_t>(ReadDataU8(stream));
    m.paletteCount = static_cast<uint8_t>(ReadDataU8(stream));
    m.columns = static_cast<uint8_t>(ReadDataU8(stream));
    m.surfaceKind = static_cast<uint8_t>(ReadDataU8(stream));
    ReadDataBytes(stream, m.extra2.data(), m.extra2.size());
    m.value = ReadDataI32(stream);
    // This is the record's own kind, apart from the table's record kind in the header. Kind 1 adds
    // 2 * 4 + 3 * 4 = 20 bytes to the smallest record.
    if (m.kind == 1) {
        for (int32_t& v : m.kind1Ints) v = ReadDataI32(stream);
        for (float& v : m.kind1Floats) v = ReadDataFloat(stream);
    } else {
        m.kind1Floats[1] = m.kind1Floats[2] = 2.0f;
    }
    good = good && !DataFileFailed(stream) && ReadColourGrid(stream, m);
}

// 255 is good however short the palette is. A count of at most 255 gives indices up to 254, so it
// cannot name a colour.
bool PaletteIndexIsGood(uint32_t index, const TrackMaterial& m) {
    return index == kNoPaletteIndex || index < m.paletteCount;
}

// Everything the surfaces, panels and the scene index or shift by.
bool MaterialIsSound(const TrackMaterial& m, bool fourIndicesPerCell) {
    if (m.surfaceKind >= kMaterialSurfaceKinds || m.TextureOrientation() >= kTextureOrientations) return false;
    // The shift is checked whatever the bump kind, so a bump word of 0 is refused. 0x00100501 has
    // kind 1, amplitude 5 and shift 16 and passes.
    if (m.BumpShift() < kMinBumpShift || m.BumpShift() > kMaxBumpShift) return false;
    for (uint32_t cell : m.grid) {
        if (fourIndicesPerCell) {
            // The lowest byte is the first index: 0xFF020100 holds 0, 1, 2 and none, and needs a
            // palette of at least three.
            for (int32_t byte = 0; byte < 4; ++byte) {
                if (!PaletteIndexIsGood((cell >> (8 * byte)) & 0xFF, m)) return false;
            }
        } else if (!PaletteIndexIsGood(cell, m)) {
            return false;
        }
    }
    return true;
}

void RepairOldMaterial(TrackMaterial& m) {
    // A name that fills all 16 characters has no closing null, so the length is bounded by the
    // array.
    const std::string_view name(m.name.data(), strnlen(m.name.data(), m.name.size()));
    if (m.surfaceKind != kFenceSurfaceKind &&
        (name.find("fence") != std::string_view::npos || name == "BIN_L_A")) {
        m.surfaceKind = kFenceSurfaceKind;
    }
    RenameAdvertTexture(m.texture);
}

uint8_t ChannelAverage(int64_t total, int64_t divisor) {
    return static_cast<uint8_t>(std::clamp<int64_t>(total / divisor, 0, 255));
}

} // namespace

const TrackMaterial* TrackMaterialTable::Find(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return &materials[static_cast<size_t>(index)];
}

bool TrackMaterialTable::Read(DataFile& stream, int32_t fileVersion, bool fourIndicesPerCell) {
    Free();
    const int32_t count = ReadDataI16(stream);
    const int32_t recordKind = ReadDataU8(stream);
    ReadDataU8(stream); // skipped
    const size_t minBytes = recordKind == 0 ? kMinKind0RecordBytes : kMinKind1RecordBytes;
    // Dividing the bytes left keeps the test free of overflow: 5600 bytes allow at most 100
    // records of 56 bytes.
    if (DataFileFailed(stream) || count < 0 ||
        static_cast<size_t>(count) > DataFileBytesLeft(stream) / minBytes) {
        return false;
    }
    std::vector<TrackMaterial> read(static_cast<size_t>(count));
    for (TrackMaterial& m : read) {
        bool good = true;
        if (recordKind == 0) {
            ReadKind0Record(stream, m, good);
            // Repairs come before the soundness check, so an old fence material with a surface
            // kind outside the range is set to 9 and can still be accepted.
            if (good && fileVersion <= kLastRepairedVersion) RepairOldMaterial(m);
        } else {
            ReadKind1Record(stream, m, good);
        }
        if (!good || DataFileFailed(stream) || !MaterialIsSound(m, fourIndicesPerCell)) return false;
    }
    materials = std::move(read);
    return true;
}

void TrackMaterialTable::Write(DataFile& stream) const {
    WriteDataU16(stream, static_cast<uint32_t>(Count()));
    WriteDataU8(stream, 1);
    WriteDataU8(stream, 0);
    for (const TrackMaterial& m : materials) {
        WriteDataU16(stream, m.flags);
        WriteDataU8(stream, m.kind);
        WriteDataU8(stream, 0);
        WriteDataBytes(stream, m.name.data(), m.name.size());
        WriteDataBytes(stream, m.texture.data(), m.texture.size());
        WriteColourRecord(stream, m.colour);
        WriteDataBytes(stream, m.values.data(), m.values.size());
        // These bytes carry the counts that ReadColourGrid uses, so paletteCount, columns and rows
        // have to match the sizes of the three vectors written below.
        for (uint8_t byte : {m.rows, m.extra, m.paletteCount, m.columns, m.surfaceKind})
            WriteDataU8(stream, byte);
        WriteDataBytes(stream, m.extra2.data(), m.extra2.size());
        WriteDataU32(stream, static_cast<uint32_t>(m.value));
        if (m.kind == 1) {
            for (int32_t v : m.kind1Ints) WriteDataU32(stream, static_cast<uint32_t>(v));
            for (float v : m.kind1Floats) WriteDataFloat(stream, v);
        }
        for (const RgbColour& colour : m.palette) WriteColourRecord(stream, colour);
        for (int32_t end : m.breakpoints) WriteDataU32(stream, static_cast<uint32_t>(end));
        for (uint32_t cell : m.grid) WriteDataU32(stream, cell);
    }
}

void TrackMaterialTable::ComputeAverageColours(bool fourIndicesPerCell) {
    for (TrackMaterial& m : materials) {
        bool unlit = false;
        for (const RgbColour& colour : m.palette) unlit = unlit || (colour.flags & 1) != 0;

        int64_t red = 0, green = 0, blue = 0;
        bool added = false;
        auto add = [&](uint32_t index, int64_t weight) {
            // A cell without a colour adds nothing, but its row still counts in the divisor, so it
            // darkens the average.
            if (index == kNoPaletteIndex || index >= m.palette.size()) return;
            const RgbColour& colour = m.palette[index];
            red += (colour.red * weight) >> 16;
            green += (colour.green * weight) >> 16;
            blue += (colour.blue * weight) >> 16;
            added = true;
        };
        for (size_t row = 0; row < m.rows; ++row) {
            for (size_t c = 0; c < m.columns; ++c) {
                // The column's width in 16.16. Widths are not divided out later, so a row has to
                // end at 65536 for a true average: red 200 up to 32768 and 100 from there to 65536
                // add 100 + 50 = 150.
                const int64_t weight = int64_t{m.breakpoints[c]} - (c > 0 ? m.breakpoints[c - 1] : 0);
                const uint32_t cell = m.grid[row * m.columns + c];
                if (fourIndicesPerCell) {
                    for (int32_t byte = 0; byte < 4; ++byte) add((cell >> (8 * byte)) & 0xFF, weight);
                } else {
                    add(cell, weight);
                }
            }
        }
        if (added) {
            m.flags |= kMaterialHasColours;
        } else {
            // The mask 0x0009 clears kMaterialUsed along with kMaterialHasColours, so a mark of
            // use set earlier is lost here.
            m.flags &= kMaterialKeptWithoutColours;
        }
        m.averageColour = {};
        if (m.rows > 0) {
            const int64_t divisor = int64_t{m.rows} * (fourIndicesPerCell ? 2 : 1);
            m.averageColour = {ChannelAverage(red, divisor), ChannelAverage(green, divisor),
                               ChannelAverage(blue, divisor), 0};
        }
        // Set last, since both assignments above put 0 in the flags.
        m.averageColour.flags = unlit ? 1 : 0;
    }
}

void RenameAdvertTexture(std::array<char, 16>& /*name*/) {}

} // namespace qv
