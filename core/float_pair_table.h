// A counted list of float pairs kept in data files.
//
// The profile points of revolved collision shapes (radius, height) and the
// points of font glyphs derive from it, and a car's part table holds one.
// In a file: a signed 32-bit count, then count pairs of floats (first, second).
#pragma once

#include <cstdint>
#include <memory>

namespace qv {

struct DataFile;

struct FloatPair {
    float first = 0;
    float second = 0;
};

class FloatPairTable {
public:
    FloatPairTable() = default;
    FloatPairTable(FloatPairTable&&) = default;
    FloatPairTable& operator=(FloatPairTable&&) = default;
    virtual ~FloatPairTable() = default;

    // Empties the table.
    void Clear();
    // Replaces the table with the one at the stream's position. A negative count,
    // or one whose pairs do not fit in the rest of the stream, marks the stream
    // failed and leaves the table as it was; so does a stream that fails while reading.
    bool Read(DataFile& stream);
    void Write(DataFile& stream) const;

    int32_t count = 0;
    std::unique_ptr<FloatPair[]> pairs; // `count` entries; null when the table is empty
};

} // namespace qv
