// Reads a 3D object model from arbitrary bytes. The first byte picks the file
// version, the reader's kind and the car code; the rest is the body. A model
// that reads must index only inside its lists and survive the operations other
// code runs on it.
#include "core/data_file.h"
#include "core/trig_tables.h"
#include "gfx/object_model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Builds the eight-byte header in front of the body: six magic letters, then the version with its
// high byte first, so 249 becomes 0x00 0xF9.
std::vector<uint8_t> FileImage(int32_t version, const uint8_t* body, size_t size) {
    std::vector<uint8_t> image = {
        'K', 'X', 'E', 'O', 'B', 'J', static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version)};
    image.insert(image.end(), body, body + size);
    return image;
}

bool ReadModel(const std::vector<uint8_t>& image, int32_t kind, const char* carCode, qv::ObjectModel& model) {
    qv::DataFile stream;
    int32_t version = 0;
    if (qv::OpenDataFileFromMemory(stream, image.data(), image.size(), qv::kObjectModelMagic, version,
                                   qv::kObjectModelVersion)) {
        return false;
    }
    const bool read = model.Read(stream, version, false, kind, true, carCode);
    // The return value and the stream's failure flag must be opposites. Equal values mean a model
    // accepted from a failed stream, or one refused with no failure recorded.
    if (read == qv::DataFileFailed(stream)) __builtin_trap();
    return read;
}

// Recurses into the sub-models, checking each one's indices against its own lists rather than its
// parent's.
void CheckIndices(const qv::ObjectModel& model) {
    for (const qv::ModelTriangle& triangle : model.triangles) {
        for (uint16_t corner : triangle.corners) {
            // Only the bits under the mask are the point index, so the raw corner value may exceed
            // the list size.
            if ((corner & qv::kCornerPointMask) >= model.points.size()) __builtin_trap();
        }
        if (triangle.part >= model.parts.entriesPerGroup) __builtin_trap();
    }
    for (const qv::ModelSurface& surface : model.surfaces) {
        if (surface.texture >= model.textures.size()) __builtin_trap();
    }
    for (const qv::ModelMapping& mapping : model.mappings) {
        if (mapping.plainSurface < 0 || static_cast<size_t>(mapping.plainSurface) >= model.surfaces.size()) {
            __builtin_trap();
        }
    }
    for (const qv::ObjectModel& subModel : model.subModels) CheckIndices(subModel);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The static initializer builds the tables once per process, before the first model is read.
    static const bool tablesBuilt = (qv::BuildTrigTables(), true);
    (void)tablesBuilt;
    // A first byte of 13 (binary 1101) gives version 248 + 1 = 249, the wheel kind and a car code.
    const int32_t version = 248 + (data[0] & 3);
    const int32_t kind = (data[0] & 4) ? qv::kModelKindWheel : 0;
    const char* carCode = (data[0] & 8) ? "MHA" : nullptr;
    qv::ObjectModel model;
    if (!ReadModel(FileImage(version, data + 1, size - 1), kind, carCode, model)) return 0;
    CheckIndices(model);

    qv::ObjectModel mirrored = model;
    mirrored.Mirror();
    mirrored.FixMirroredTriangles();
    // Uses the whole first byte and stays within 1 to 6: 13 gives 1 + 1 = 2.
    mirrored.SetClockFace(1 + data[0] % 6);
    qv::FixedVec3 centre;
    int32_t radius = 0;
    mirrored.ComputeBoundingSphere(centre, radius);
    // Restoring is tried only after a replication that reported success.
    if (mirrored.Replicate(3, 2.0f)) mirrored.RestoreReplicated();
    return 0;
}
