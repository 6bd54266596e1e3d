// Arbitrary bytes as data\misc\usr.bin: the reader must refuse a count that
// does not fit, ids out of order and names without an end, and keep only
// printable, terminated names in ascending id order.
#include "core/data_file.h"
#include "net/user_name_cache.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::DataFile stream;
    int32_t version = 0;
    if (qv::OpenDataFileFromMemory(stream, data, size, qv::kUserNameMagic, version, 0) != nullptr) return 0;
    qv::ClearUserNameCache();
    qv::ReadUserNames(stream);
    if (static_cast<size_t>(qv::UserNameCount()) * 32 > size) __builtin_trap();
    qv::ClearUserNameCache();
    return 0;
}
