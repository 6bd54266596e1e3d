// Reads arbitrary bytes as a .raw texture with an alpha plane: the first byte
// splits the rest into the colour plane and the alpha plane. Planes of the
// wrong sizes must be refused with a reason; planes that read give a square
// RGBA picture of a power-of-two side, and reducing it stays in bounds.
#include "gfx/raw_texture.h"
#include "gfx/textures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string Folder() {
    static const std::string folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("qv_raw_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t split = std::min<size_t>(size - 1, size_t{data[0]} * 16);
    const std::string colour = Folder() + "/fuzz.raw";
    const std::string alpha = Folder() + "/fuzzALPHA.raw";
    Write(colour, data + 1, split);
    Write(alpha, data + 1 + split, size - 1 - split);
    std::vector<uint8_t> pixels;
    uint32_t side = 0;
    int32_t kind = 0;
    bool test = false;
    std::array<uint8_t, 3> average{};
    qv::g_textureLoads.failureReason = 0;
    const int32_t result = qv::ReadRawFile(pixels, alpha, side, kind, test, 0, data[0] & 1, average);
    if (result != 0) {
        if (qv::g_textureLoads.failureReason == 0 && std::filesystem::exists(alpha)) __builtin_trap();
        return 0;
    }
    if (side == 0 || (side & (side - 1)) != 0 || pixels.size() != size_t{side} * side * 4 || kind != 4)
        __builtin_trap();
    while (side > 1) {
        qv::ReduceTexels2x2(pixels.data(), side, kind);
        side /= 2;
    }
    return 0;
}
