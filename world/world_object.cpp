/*
 * Converts the common part of an object record to and from the stream. Reading accepts the form
 * with 32-bit masks and the older one, gathers the header into locals, then creates the object and
 * lets it read the rest. Writing emits the newer form alone.
 */
#include "world/world_object.h"

#include "core/data_file.h"

namespace qv {

namespace {

constexpr int32_t kFirstVersionWithMasks = 251;

} // namespace

void WriteWorldObjectHeader(DataFile& stream, const WorldObject& object) {
    const bool hasMask = object.configMask != kAllConfigurations;
    WriteDataU8(stream, static_cast<uint32_t>(object.TypeId()));
    // Bit 7 must agree with the optional mask write below, or a reader would lose its place.
    WriteDataU8(stream, (object.flags & kRecordFlagCopied) | (hasMask ? kRecordFlagHasMask : 0));
    WriteDataU8(stream, object.radiusByte);
    WriteDataU8(stream, 0);
    if (hasMask) WriteDataU32(stream, object.configMask);
    if (object.TypeId() != WOT_CURVED_SURFACE) {
        WriteDataU32(stream, static_cast<uint32_t>(object.x));
        WriteDataU32(stream, static_cast<uint32_t>(object.y));
    }
}

std::unique_ptr<WorldObject> CreateWorldObject(DataFile& stream, int32_t version) {
    const int32_t type = ReadDataU8(stream);
    const auto recordFlags = static_cast<uint8_t>(ReadDataU8(stream));
    uint8_t radiusByte = 0;
    uint32_t mask = kAllConfigurations;
    if (version >= kFirstVersionWithMasks) {
        radiusByte = static_cast<uint8_t>(ReadDataU8(stream));
        ReadDataU8(stream); // reserved
        if (recordFlags & kRecordFlagHasMask)
            mask = static_cast<uint32_t>(ReadDataI32(stream)) | kNoConfigurationBits;
    } else {
        // One 16-bit mask serves both directions here: 0x0006 with both direction flags gives
        // 0x00070007, and with neither flag only the no-configuration bits remain.
        const auto value = static_cast<uint32_t>(ReadDataI16(stream)) & 0xFFFFu;
        mask = kNoConfigurationBits;
        if (recordFlags & kOldRecordForwardMask) mask |= value;
        if (recordFlags & kOldRecordReversedMask) mask |= value << 16;
        if (recordFlags & kOldRecordHasRadius) {
            radiusByte = static_cast<uint8_t>(ReadDataU8(stream));
            uint8_t reserved[3];
            ReadDataBytes(stream, reserved, sizeof reserved);
        }
    }
    // Curved surfaces take their place from the panels they join.
    FixedVec3 position;
    if (type != WOT_CURVED_SURFACE) {
        position.x = ReadDataI32(stream);
        position.y = ReadDataI32(stream);
    }
    const WorldObjectCreator create = WorldObjectCreatorFor(type);
    if (DataFileFailed(stream) || !create) return nullptr;

    std::unique_ptr<WorldObject> object = create(position);
    object->flags = recordFlags & kRecordFlagCopied;
    object->radiusByte = radiusByte;
    object->configMask = mask;
    // The stream is checked again in case Read ran out without reporting it; a refused object is
    // freed on return.
    if (!object->Read(stream, version) || DataFileFailed(stream)) return nullptr;
    return object;
}

} // namespace qv
