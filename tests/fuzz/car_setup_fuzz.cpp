// Reads a setup from arbitrary bytes, as a .set file holds it: a refused
// setup leaves the record as it was; an accepted one is clamped into every
// range and reads back from what it writes unchanged.
//
// Input: one byte choosing the file version (248 + its value modulo 4), then
// the file's body.
#include "core/data_file.h"
#include "vehicle/car_setup.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t version = 248 + data[0] % 4;
    std::vector<uint8_t> image = {'K', 'X', 'S', 'E', 'T', 'T', 0, static_cast<uint8_t>(version)};
    image.insert(image.end(), data + 1, data + size);
    qv::DataFile stream;
    int32_t read = 0;
    Check(qv::OpenDataFileFromMemory(stream, image.data(), image.size(), qv::kSetupFileMagic, read,
                                     qv::kSetupFileVersion) == nullptr);
    qv::CarSetup setup;
    setup.maxLock = 33;
    const qv::CarSetup before = setup;
    if (!setup.Read(stream, read)) {
        Check(!qv::SetupsDiffer(setup, before));
        return 0;
    }
    qv::CarSetup clamped = setup;
    clamped.Clamp();
    Check(!qv::SetupsDiffer(clamped, setup));
    Check(std::isfinite(setup.maxBrakeTorque) && setup.maxLock >= 9 && setup.maxLock <= 45);

    qv::DataFile out;
    qv::CreateDataImage(out, qv::kSetupFileVersion);
    setup.Write(out);
    std::vector<uint8_t> written = out.buffer;
    std::memcpy(written.data(), qv::kSetupFileMagic, 6);
    qv::DataFile back;
    Check(qv::OpenDataFileFromMemory(back, written.data(), written.size(), qv::kSetupFileMagic, read,
                                     qv::kSetupFileVersion) == nullptr);
    qv::CarSetup again;
    Check(again.Read(back, read));
    qv::CarSetup expected = setup;
    for (qv::CarSetupAxle& a : expected.axle) a.spare = 0;
    Check(!qv::SetupsDiffer(again, expected));
    return 0;
}
