// Reads a float-pair table from arbitrary bytes: a count that lies about the
// bytes behind it must be refused without a large allocation or a read past the end.
#include "core/data_file.h"
#include "core/float_pair_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = {'Q', 'V', 'P', 'A', 'I', 'R', 0, 1};
    image.insert(image.end(), data, data + size);
    qv::DataFile stream;
    int32_t version = 0;
    if (qv::OpenDataFileFromMemory(stream, image.data(), image.size(), "QVPAIR", version, 1)) return 0;
    qv::FloatPairTable table;
    const bool read = table.Read(stream);
    if (read != !qv::DataFileFailed(stream)) __builtin_trap();
    if (table.count > 0 && table.pairs == nullptr) __builtin_trap();
    return 0;
}
