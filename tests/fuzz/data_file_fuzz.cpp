// Fuzzes the data-file stream: the header check against a few maxima, then a
// mix of reads over the body, in memory mode and in file mode, each checked
// against what the bytes hold: a read that fits gives the bytes, one that does
// not fails the stream and gives all-ones, and nothing is read out of bounds.
//
// Input: one byte n, n operation bytes, then the file image.
#include "core/data_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* kMagic = "QVFUZZ";
constexpr size_t kHeaderSize = 8;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Each run writes its image here and removes it once the stream has it open.
const std::string& ImagePath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("quivra-data_file_fuzz-" + std::to_string(std::random_device{}()) + ".bin"))
            .string();
    return path;
}

// Runs the operations over an open stream of `body` and checks every result.
void RunReads(qv::DataFile& stream, const uint8_t* body, size_t bodySize, const uint8_t* ops,
              size_t opCount) {
    size_t position = 0;
    bool failed = false;
    uint8_t block[300];
    for (size_t i = 0; i < opCount; ++i) {
        const uint8_t op = ops[i];
        const size_t left = bodySize - position;
        Check(qv::DataFileBytesLeft(stream) == left);
        size_t n = 0;
        bool isBlock = false;
        bool checkBits = true;
        uint32_t bits = 0; // what a value read gave, as raw bits
        switch (op % 8) {
        case 0:
            n = 1;
            bits = static_cast<uint32_t>(qv::ReadDataU8(stream));
            break;
        case 1:
            n = 2;
            bits = static_cast<uint32_t>(qv::ReadDataI16(stream));
            break;
        case 2:
        case 3:
            n = 4;
            bits = static_cast<uint32_t>(qv::ReadDataI32(stream));
            break;
        case 4:
            n = 4;
            bits = std::bit_cast<uint32_t>(qv::ReadDataFloat(stream));
            break;
        case 5: {
            n = 4;
            const float clamped = qv::ReadDataFloatClamped(stream, -10.0f, 10.0f);
            Check(clamped >= -10.0f && clamped <= 10.0f);
            if (n > left) Check(clamped == -10.0f);
            checkBits = false;
            break;
        }
        default:
            // Some blocks end within the data, some exactly at its end, some past it.
            n = std::min<size_t>(op % 8 == 6 ? op >> 3 : left + (op >> 6), sizeof block);
            isBlock = true;
            if (op & 0x10) {
                qv::ReadDataBlock(stream, block, n);
            } else {
                qv::ReadDataBytes(stream, block, n);
            }
            break;
        }
        if (n <= left) {
            if (isBlock) {
                Check(n == 0 || std::memcmp(block, body + position, n) == 0);
            } else if (checkBits) {
                uint32_t expected = 0;
                for (size_t b = n; b-- > 0;) expected = expected << 8 | body[position + b];
                if (n == 2) expected = static_cast<uint32_t>(static_cast<int16_t>(expected));
                Check(bits == expected);
            }
            position += n;
        } else {
            failed = true;
            position = bodySize;
            if (isBlock) {
                for (size_t b = 0; b < n; ++b) Check(block[b] == 0xFF);
            } else if (checkBits) {
                Check(bits == 0xFFFFFFFFu); // -1, or a NaN for floats
            }
        }
        Check(qv::DataFileFailed(stream) == failed);
    }
    Check(qv::DataFileBytesLeft(stream) == bodySize - position);
    Check(qv::CloseDataFile(stream) == !failed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t opCount = std::min<size_t>(data[0], size - 1);
    const uint8_t* ops = data + 1;
    const uint8_t* image = ops + opCount;
    const size_t imageSize = size - 1 - opCount;

    const bool magicMatches = imageSize >= kHeaderSize && std::memcmp(image, kMagic, 6) == 0;
    const int32_t storedVersion = magicMatches ? image[6] << 8 | image[7] : -1;
    for (int32_t maxVersion : {0, 1, 256, 65535}) {
        qv::DataFile stream;
        int32_t version = -1;
        const char* error = qv::OpenDataFileFromMemory(stream, image, imageSize, kMagic, version, maxVersion);
        Check((error == nullptr) == (magicMatches && storedVersion <= maxVersion));
        Check(qv::DataFileIsOpen(stream) == (error == nullptr));
        Check(version == storedVersion);
    }

    qv::DataFile memory;
    int32_t version;
    if (qv::OpenDataFileFromMemory(memory, image, imageSize, kMagic, version, 65535)) return 0;
    RunReads(memory, image + kHeaderSize, imageSize - kHeaderSize, ops, opCount);

    // File mode must read the same values and fail at the same place.
    std::FILE* file = std::fopen(ImagePath().c_str(), "wb");
    Check(file && std::fwrite(image, 1, imageSize, file) == imageSize && std::fclose(file) == 0);
    qv::DataFile stream;
    Check(qv::OpenDataFile(stream, nullptr, ImagePath().c_str(), kMagic, version, 65535, true));
    std::remove(ImagePath().c_str());
    RunReads(stream, image + kHeaderSize, imageSize - kHeaderSize, ops, opCount);
    return 0;
}
