// Loads a world from arbitrary bytes through every stage. The first byte picks
// the file version (the oldest or the newest), the rest is the body of the
// world file. A damaged world must be refused whole: nothing of it may stay
// loaded, and no stage may read past the data, allocate what a count claims
// without the bytes behind it, or run without end.
#include "core/data_file.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t version = data[0] & 1 ? qv::kWorldVersion : qv::kOldestWorldVersion;
    std::vector<uint8_t> image = {'K',
                                  'X',
                                  'W',
                                  'O',
                                  'R',
                                  'L',
                                  static_cast<uint8_t>(version >> 8),
                                  static_cast<uint8_t>(version & 0xFF)};
    image.insert(image.end(), data + 1, data + size);

    qv::g_worldLoadSliceMs = 0; // one object per step: the slicing is exercised too
    qv::World world;
    if (!world.OpenFromMemory("Harbour Ring", "HA", image, {}, 1, data[0] & 2, 0)) __builtin_trap();
    qv::WorldLoadResult result = qv::LOAD_CONTINUES;
    // Every stage but two runs whole; those two take one object or material a step.
    const size_t mostSteps = 64 + 2 * size;
    for (size_t step = 0; result == qv::LOAD_CONTINUES; ++step) {
        if (step > mostSteps) __builtin_trap();
        result = world.LoadStep();
    }
    if (result == qv::LOAD_FAILED) {
        if (world.IsLoaded() || world.ObjectCount() != 0 || !world.configs.empty() || !world.shapes.empty() ||
            world.materials.Count() != 0) {
            __builtin_trap();
        }
    } else if (!world.IsLoaded()) {
        __builtin_trap();
    }
    return 0;
}
