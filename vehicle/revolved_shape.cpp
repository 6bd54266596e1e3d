/*
 * Loads, saves and clears the record of a revolved shape. Read starts from a cleared shape, takes
 * the header, the profile and then the sections, and carries one flag through these stages so that
 * a failure at any of them ends in a cleared shape. Write puts the fields out in the same order,
 * so the two must be changed together.
 */
#include "vehicle/revolved_shape.h"

#include "core/data_file.h"
#include "world/world_units.h"

namespace qv {

namespace {

// The short form of a section, which is the least one can take; the long form takes 16 bytes.
constexpr size_t kSectionBytes = 8;

} // namespace

void RevolvedShape::Clear() {
    FloatPairTable::Clear();
    // The count has to drop to zero with the array, since the loops over sections trust the count
    // alone.
    sectionCount = 0;
    sectionArray.reset();
    shapeName.fill('\0');
    ringCount = kDefaultRingCount;
}

void RevolvedShape::ReadSection(DataFile& stream, RevolvedSection& section) {
    section.material = static_cast<int16_t>(ReadDataI16(stream));
    section.solid = static_cast<uint8_t>(ReadDataU8(stream));
    section.builderB = static_cast<uint8_t>(ReadDataU8(stream));
    section.builderC = static_cast<int16_t>(ReadDataI16(stream));
    section.firstPoint = static_cast<uint8_t>(ReadDataU8(stream));
    section.secondPoint = static_cast<uint8_t>(ReadDataU8(stream));
    // Equal bytes are the mark of the long form. Only the low byte of each i32 is kept, so 260
    // becomes point 4.
    if (section.firstPoint == section.secondPoint) {
        section.firstPoint = static_cast<uint8_t>(ReadDataI32(stream));
        section.secondPoint = static_cast<uint8_t>(ReadDataI32(stream));
    }
}

bool RevolvedShape::Read(DataFile& stream, int32_t /*version*/) {
    Clear();
    ReadDataBytes(stream, shapeName.data(), shapeName.size());
    ringCount = ReadDataI32(stream);
    ReadDataI32(stream); // ignored
    bool good = FloatPairTable::Read(stream) && count <= kMaxProfilePoints;
    for (int32_t i = 0; good && i < count; ++i) {
        good = IsWorldMetres(pairs[i].first) && IsWorldMetres(pairs[i].second);
    }
    const int32_t sections = ReadDataI32(stream);
    // Dividing the bytes left bounds the allocation before it is made: 80 bytes allow at most 10
    // sections.
    good = good && !DataFileFailed(stream) && sections >= 0 &&
           static_cast<size_t>(sections) <= DataFileBytesLeft(stream) / kSectionBytes;
    if (good) {
        sectionCount = sections;
        sectionArray = std::make_unique<RevolvedSection[]>(static_cast<size_t>(sections));
        for (int32_t i = 0; i < sections; ++i) {
            RevolvedSection& section = sectionArray[i];
            ReadSection(stream, section);
            good = good && section.firstPoint < count && section.secondPoint < count;
        }
    }
    // The stream is tested again because long sections can outrun the estimate: ten sections with
    // one long form need 88 bytes, not 80.
    if (!good || DataFileFailed(stream)) {
        Clear();
        return false;
    }
    return true;
}

void RevolvedShape::WriteSection(DataFile& stream, const RevolvedSection& section) {
    WriteDataU16(stream, static_cast<uint16_t>(section.material));
    WriteDataU8(stream, section.solid);
    WriteDataU8(stream, section.builderB);
    WriteDataU16(stream, static_cast<uint16_t>(section.builderC));
    WriteDataU8(stream, section.firstPoint);
    WriteDataU8(stream, section.secondPoint);
    // Without the extra eight bytes ReadSection would take the start of the next section for these
    // point numbers.
    if (section.firstPoint == section.secondPoint) {
        WriteDataU32(stream, section.firstPoint);
        WriteDataU32(stream, section.secondPoint);
    }
}

void RevolvedShape::Write(DataFile& stream) const {
    WriteDataBytes(stream, shapeName.data(), shapeName.size());
    WriteDataU32(stream, static_cast<uint32_t>(ringCount));
    // Fills the field that Read skips; the value found there on loading is not kept.
    WriteDataU32(stream, 0);
    FloatPairTable::Write(stream);
    WriteDataU32(stream, static_cast<uint32_t>(sectionCount));
    for (int32_t i = 0; i < sectionCount; ++i) WriteSection(stream, sectionArray[i]);
}

// A name of 16 characters has no terminator, so the array's size ends the search. The view points
// into the shape and is good only while the shape lives and its name is unchanged.
std::string_view RevolvedShape::Name() const {
    size_t length = 0;
    while (length < shapeName.size() && shapeName[length] != '\0') ++length;
    return {shapeName.data(), length};
}

} // namespace qv
