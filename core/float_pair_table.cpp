#include "core/float_pair_table.h"

#include "core/data_file.h"

#include <cstddef>
#include <utility>

namespace qv {

namespace {

constexpr size_t kPairBytes = 2 * sizeof(float);

} // namespace

void FloatPairTable::Clear() {
    count = 0;
    pairs.reset();
}

bool FloatPairTable::Read(DataFile& stream) {
    const int32_t newCount = ReadDataI32(stream);
    // A count the rest of the stream cannot hold is damage, not a size to allocate;
    // what follows it no longer lines up, so the whole stream is refused.
    if (newCount < 0 || static_cast<size_t>(newCount) > DataFileBytesLeft(stream) / kPairBytes) {
        stream.failed = true;
        return false;
    }
    std::unique_ptr<FloatPair[]> newPairs;
    if (newCount > 0) newPairs = std::make_unique<FloatPair[]>(static_cast<size_t>(newCount));
    for (int32_t i = 0; i < newCount; ++i) {
        newPairs[i].first = ReadDataFloat(stream);
        newPairs[i].second = ReadDataFloat(stream);
    }
    if (DataFileFailed(stream)) return false;
    count = newCount;
    pairs = std::move(newPairs);
    return true;
}

void FloatPairTable::Write(DataFile& stream) const {
    WriteDataU32(stream, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        WriteDataFloat(stream, pairs[i].first);
        WriteDataFloat(stream, pairs[i].second);
    }
}

} // namespace qv
