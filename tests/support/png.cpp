/*
 * Encodes raw pixels as a PNG in memory and then writes it out in one go. WritePng puts a filter
 * byte before each row, compresses the result with zlib and wraps it in chunks through PutChunk.
 * TestImagePath gives the path to pass to it.
 */
#include "tests/support/png.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace qv::test {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    // PNG stores numbers high byte first: 258 becomes 0 0 1 2.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The length before the chunk counts the data alone, whereas the checksum covers the four type
    // letters as well.
    PutU32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

} // namespace

bool WritePng(const std::string& path, int32_t width, int32_t height, int32_t channels,
              const std::vector<uint8_t>& pixels) {
    // The pixel count must match exactly, since the row copies below rely on it.
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 4) ||
        pixels.size() != static_cast<size_t>(width) * height * channels) {
        return false;
    }
    // Each row starts with filter type 0 (none).
    std::vector<uint8_t> raw;
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    for (int32_t y = 0; y < height; ++y) {
        // A 2 x 2 RGBA picture thus takes 18 bytes before compression, not 16.
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + y * rowBytes, pixels.begin() + (y + 1) * rowBytes);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
    // compressBound gave the worst case; compress2 has put the real size in packedSize.
    packed.resize(packedSize);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header.push_back(8);                       // bits per channel
    header.push_back(channels == 1 ? 0 : 6);   // grey or RGBA
    header.insert(header.end(), {0, 0, 0});    // deflate, no filter choice, not interlaced
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // Buffered bytes may reach the disk only at fclose, so its result counts too, and it is called
    // even after a short write.
    return std::fclose(out) == 0 && written;
}

std::string TestImagePath(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(QV_BUILD_DIR) / "test-images";
    std::error_code error;
    // A failure is not reported here; it shows when WritePng cannot open the file.
    std::filesystem::create_directories(folder, error);
    return (folder / (name + ".png")).string();
}

} // namespace qv::test
