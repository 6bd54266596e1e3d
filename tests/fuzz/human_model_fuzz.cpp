// Reads the driver body file from arbitrary bytes after a valid header: counts
// that lie about the bytes behind them, bad indices and non-finite numbers
// must be refused without a large allocation or a read past the end.
#include "core/data_file.h"
#include "scene/human_model.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = {'K', 'X', 'H', 'S', 'Y', 'S', 0, 251};
    image.insert(image.end(), data, data + size);
    qv::DataFile stream;
    int32_t version = 0;
    if (qv::OpenDataFileFromMemory(stream, image.data(), image.size(), qv::kHumanModelMagic, version,
                                   qv::kHumanModelVersion)) {
        return 0;
    }
    qv::HumanModel humans;
    const bool read = humans.Read(stream, version);
    if (read == qv::DataFileFailed(stream)) __builtin_trap();
    if (!read) {
        if (!humans.parts.empty() || !humans.bodies.empty()) __builtin_trap();
        return 0;
    }
    for (const qv::HumanBody& body : humans.bodies) {
        if (body.RigidBodyCount() < qv::kMinBodyRigidBodies || !(body.density > 0)) __builtin_trap();
        for (const qv::BodyJoint& joint : body.joints) {
            if (joint.boneA < 0 || static_cast<size_t>(joint.boneA) >= body.bones.size()) __builtin_trap();
        }
    }
    for (const qv::HumanPart& part : humans.parts) {
        if (part.bodyIndex < 0 || static_cast<size_t>(part.bodyIndex) >= humans.bodies.size())
            __builtin_trap();
    }
    humans.BuildPartRecords();
    humans.loaded = true;
    for (int32_t n = -1; n <= static_cast<int32_t>(humans.records.size()); ++n) (void)humans.GetBodyFlags(n);
    (void)humans.FindLastDriver(0);
    return 0;
}
