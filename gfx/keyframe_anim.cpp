/*
 * Moves keyframe animations between streams and memory. `LoadFile` opens a file, checks its
 * version and gives the body to `Read`, which fills a separate animation and replaces this one
 * only when the whole body was good. `Write` puts out the same layout, and both record errors in
 * the stream's failed mark.
 */
#include "gfx/keyframe_anim.h"

#include "core/data_file.h"
#include "core/messages.h"
#include "core/screen.h"
#include "platform/files.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

bool KeyframeAnim::Read(DataFile& stream, int32_t partCount, int32_t /*version*/, size_t& transformBudget) {
    KeyframeAnim read;
    read.header = ReadDataI32(stream);
    read.rate = ReadDataFloat(stream);
    const uint16_t keyCount = static_cast<uint16_t>(ReadDataI16(stream));
    const uint16_t storedPerKey = static_cast<uint16_t>(ReadDataI16(stream));
    // One time and its transforms: with 10 stored per key, 4 + 10 x 48 = 484 bytes. Dividing the
    // bytes left by this bounds the key count before any memory is asked for.
    const size_t keyBytes = sizeof(float) + storedPerKey * kAnimTransformBytes;
    const size_t transforms = size_t{keyCount} * static_cast<size_t>(std::max(partCount, 0));
    if (DataFileFailed(stream) || !std::isfinite(read.rate) || partCount < 0 ||
        keyCount > DataFileBytesLeft(stream) / keyBytes || transforms > transformBudget) {
        stream.failed = true;
        return false;
    }
    read.keys.resize(keyCount);
    for (AnimKey& key : read.keys) {
        key.time = ReadDataFloat(stream);
        if (!std::isfinite(key.time)) {
            stream.failed = true;
            return false;
        }
        // A key stored for a model of more parts gives this model its first
        // ones; the rest are passed over so the next key is read from its place.
        key.transforms.assign(static_cast<size_t>(partCount), kIdentityFixedTransform);
        FixedTransform unused;
        for (int32_t i = 0; i < storedPerKey; ++i) {
            ReadFixedTransform(i < partCount ? key.transforms[static_cast<size_t>(i)] : unused, stream);
        }
    }
    if (DataFileFailed(stream)) return false;
    // Taken only on success; a refused body leaves the budget as it was.
    transformBudget -= transforms;
    *this = std::move(read);
    return true;
}

void KeyframeAnim::Write(DataFile& stream) const {
    // The first key sets the count for all. A key of another size marks the stream failed, because
    // a reader finds the next key's place from this one number.
    const size_t perKey = keys.empty() ? 0 : keys.front().transforms.size();
    if (keys.size() > UINT16_MAX || perKey > UINT16_MAX) stream.failed = true;
    WriteDataU32(stream, static_cast<uint32_t>(header));
    WriteDataFloat(stream, rate);
    WriteDataU16(stream, static_cast<uint32_t>(keys.size()));
    WriteDataU16(stream, static_cast<uint32_t>(perKey));
    for (const AnimKey& key : keys) {
        if (key.transforms.size() != perKey) stream.failed = true;
        WriteDataFloat(stream, key.time);
        for (const FixedTransform& transform : key.transforms) {
            for (const auto& row : transform.matrix.m) {
                for (int32_t value : row) WriteDataU32(stream, static_cast<uint32_t>(value));
            }
            WriteFixedVec(transform.position, stream);
        }
    }
}

bool KeyframeAnim::LoadFile(const char* path, Screen* screen, int32_t partCount) {
    if (!platform::IsFile(path)) return false;
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, screen, path, kKeyframeAnimMagic, version, kKeyframeAnimVersion)) return false;
    size_t transformBudget = kMaxAnimTransformsPerFile;
    // The version is tested first, so an older body is not read at all. Both refusals show the
    // same message, if there is a screen.
    if (version < kOldestKeyframeAnimVersion || !Read(stream, partCount, version, transformBudget)) {
        if (screen) ShowScreenMessagePair(screen, msg::CouldNotOpenFile, path);
        return false;
    }
    return true;
}

void KeyframeAnim::FromSnapshot(const std::vector<FixedTransform>& parts) {
    // The old keys are dropped before the copy, so `parts` must not be a list inside this
    // animation's own keys.
    Reset();
    keys.push_back({0.0f, parts});
}

} // namespace qv
