// Decodes arbitrary bytes as a JPEG picture: damaged, truncated or oversized
// streams must be refused without a crash, a read past the input or a large
// allocation, and a picture that decodes must fill its size exactly.
#include "platform/image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::platform::Image image;
    if (!qv::platform::DecodeJpeg(data, size, image)) {
        if (!image.pixels.empty() || image.width != 0) __builtin_trap();
        return 0;
    }
    if (!qv::platform::ImageIsValid(image)) __builtin_trap();
    return 0;
}
