/*
 * Loads, stores and empties one recorded wave of an engine file. Reading goes through local
 * variables and the members are assigned only after the last check, so a refusal at any point
 * leaves the wave untouched. A refusal also marks the stream as failed, which stops the caller
 * from reading on at a misaligned position.
 */
#include "vehicle/engine_wave.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/message_lines.h"
#include "vehicle/messages.h"

#include <cmath>
#include <utility>
#include <vector>

namespace qv {

namespace {

bool RefuseWave(DataFile& stream) {
    // What follows no longer lines up, so the whole stream is refused.
    stream.failed = true;
    AddSystemLine(msg::CouldNotReadWave, kColourError);
    return false;
}

// Reads and drops `floats` floats of an old storage kind.
bool SkipFloats(DataFile& stream, size_t floats) {
    // Tested before the loop, so a short stream is refused without reading; dividing the bytes
    // left avoids multiplying the count.
    if (floats > DataFileBytesLeft(stream) / sizeof(float)) return false;
    for (size_t i = 0; i < floats; ++i) ReadDataFloat(stream);
    return true;
}

} // namespace

bool EngineWave::Read(DataFile& stream, int32_t /*version*/) {
    const size_t oldGroupCount = static_cast<uint8_t>(ReadDataU8(stream));
    ReadDataU8(stream);
    const int32_t newKind = ReadDataU8(stream);
    const int32_t newFlags = ReadDataU8(stream);
    if (DataFileFailed(stream)) return RefuseWave(stream);

    std::vector<float> newSamples;
    switch (newKind) {
    case WAVEKIND_OLD_QUADS:
        // A first byte of 3 skips 3 * 4 = 12 floats here, and 6 for pairs.
        if (!SkipFloats(stream, oldGroupCount * 4)) return RefuseWave(stream);
        break;
    case WAVEKIND_OLD_PAIRS:
        if (!SkipFloats(stream, oldGroupCount * 2)) return RefuseWave(stream);
        break;
    case WAVEKIND_EMPTY:
        break;
    case WAVEKIND_SAMPLES: {
        const int32_t count = ReadDataI32(stream);
        // Checked before `resize`, so a damaged count cannot request a huge allocation.
        if (count < 0 || static_cast<size_t>(count) > DataFileBytesLeft(stream) / sizeof(float))
            return RefuseWave(stream);
        newSamples.resize(static_cast<size_t>(count));
        for (float& sample : newSamples) {
            sample = ReadDataFloat(stream);
            if (!std::isfinite(sample)) return RefuseWave(stream);
        }
        break;
    }
    default:
        return RefuseWave(stream);
    }
    if (DataFileFailed(stream)) return RefuseWave(stream);

    kind = static_cast<uint8_t>(newKind);
    flags = static_cast<uint8_t>(newFlags);
    samples = std::move(newSamples);
    return true;
}

void EngineWave::Write(DataFile& stream) const {
    // The group count stays 0 because kind 3 carries its own count; an empty wave is written as a
    // count of 0.
    WriteDataU8(stream, 0);
    WriteDataU8(stream, 0);
    WriteDataU8(stream, WAVEKIND_SAMPLES);
    WriteDataU8(stream, flags);
    WriteDataU32(stream, static_cast<uint32_t>(Count()));
    for (float sample : samples) WriteDataFloat(stream, sample);
}

void EngineWave::Free(bool clear) {
    samples = {};
    if (clear) {
        kind = 0;
        flags = 0;
    }
}

} // namespace qv
