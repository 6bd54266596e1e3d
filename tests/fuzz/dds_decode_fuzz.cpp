// Reads arbitrary bytes as a DDS file (skins come from other players): a
// damaged, truncated or absurd file must be refused without a crash or a
// read past the input, and a file that reads must have levels of exactly the
// sizes its format and sides give, and encode again to the same bytes' levels.
#include "platform/dds.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::platform::DdsImage image;
    if (!qv::platform::DecodeDds(data, size, image)) {
        if (!image.levels.empty()) __builtin_trap();
        return 0;
    }
    uint32_t w = image.width, h = image.height;
    for (const std::vector<uint8_t>& level : image.levels) {
        if (level.size() != qv::platform::DdsLevelBytes(image.format, w, h)) __builtin_trap();
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    std::vector<uint8_t> bytes;
    if (!qv::platform::EncodeDds(image, bytes)) __builtin_trap();
    qv::platform::DdsImage again;
    if (!qv::platform::DecodeDds(bytes.data(), bytes.size(), again) || again.levels != image.levels)
        __builtin_trap();
    return 0;
}
