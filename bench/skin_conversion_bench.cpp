// Skin conversion: one 1024 x 1024 JPG skin into its DXT1 DDS file (decode,
// range-fit blocks for the whole chain, the save through a temporary file),
// in a folder of its own. Figures only, no target.
//   BM_SkinConversion   ms per skin
#include "platform/image.h"
#include "scene/skin_conversion.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using namespace qv;

// A painted-looking picture: smooth gradients with stripes, so that the
// blocks are neither flat nor noise.
platform::Image SkinPicture() {
    platform::Image image{1024, 1024, {}};
    image.pixels.reserve(size_t{1024} * 1024 * 3);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            const bool stripe = ((x + y) / 64) % 3 == 0;
            image.pixels.push_back(static_cast<uint8_t>(stripe ? 230 : x / 4));
            image.pixels.push_back(static_cast<uint8_t>(stripe ? 200 : y / 4));
            image.pixels.push_back(static_cast<uint8_t>((x ^ y) & 0x3F));
        }
    return image;
}

void BM_SkinConversion(benchmark::State& state) {
    std::error_code error;
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_skin_conversion_bench";
    std::filesystem::create_directories(folder / "data" / "skins", error);
    std::filesystem::current_path(folder, error);
    if (error || !platform::SaveJpegFile("data\\skins\\MHA_BENCH.jpg", SkinPicture(), 90)) {
        state.SkipWithError("cannot write the JPG");
        std::filesystem::current_path(previous, error);
        return;
    }
    for (auto _ : state) {
        if (!ConvertSkin("MHA_BENCH")) state.SkipWithError("conversion failed");
    }
    std::filesystem::current_path(previous, error);
    std::filesystem::remove_all(folder, error);
}
BENCHMARK(BM_SkinConversion)->Unit(benchmark::kMillisecond);

} // namespace
