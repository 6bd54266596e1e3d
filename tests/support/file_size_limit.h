// Makes every write that grows a file past `bytes` fail for the lifetime of
// the object, as a full disk would: the reliable way to test failed saves.
#pragma once

#include <cstdint>

namespace qv::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t previousSoft = 0;
    void (*previousHandler)(int) = nullptr;
};

} // namespace qv::test
