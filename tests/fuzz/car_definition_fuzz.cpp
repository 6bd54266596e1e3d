// Reads a car definition from arbitrary bytes, as a built-in block holds it
// after its header: a refused definition fails its stream; an accepted one
// writes out to a definition that reads back to the same bytes, and a car
// takes it, applies its setup and stands reset without crashing.
//
// Input: the definition after the data-file header (version 251).
#include "core/data_file.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::vector<uint8_t> Written(const qv::CarDefinition& definition) {
    qv::DataFile stream;
    qv::CreateDataImage(stream, qv::kCarDefinitionVersion);
    definition.Write(stream);
    Check(!qv::DataFileFailed(stream));
    return stream.buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(6, 0);
    image.push_back(0);
    image.push_back(251);
    image.insert(image.end(), data, data + size);
    qv::DataFile stream;
    int32_t version = 0;
    Check(qv::OpenDataImage(stream, image.data(), image.size(), version, qv::kCarDefinitionVersion) ==
          nullptr);
    qv::CarDefinition definition;
    if (!definition.Read(stream, version)) {
        Check(qv::DataFileFailed(stream));
        return 0;
    }
    // What the reader keeps is a definition of its own, read back unchanged.
    const std::vector<uint8_t> first = Written(definition);
    qv::DataFile again;
    Check(qv::OpenDataImage(again, first.data(), first.size(), version, qv::kCarDefinitionVersion) ==
          nullptr);
    qv::CarDefinition reread;
    Check(reread.Read(again, version));
    Check(Written(reread) == first);

    auto car = std::make_unique<qv::CarObject>();
    Check(car->TakeDefinition(definition, 1, 0, 0, nullptr, 0, nullptr, 0, false));
    car->UpdateMassProperties();
    return 0;
}
