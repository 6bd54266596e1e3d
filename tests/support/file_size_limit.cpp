#include "tests/support/file_size_limit.h"

#include <csignal>

#include <sys/resource.h>

namespace qv::test {

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    // Past the limit the kernel sends SIGXFSZ; ignored, the write fails with EFBIG.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    previousSoft = limit.rlim_cur;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = previousSoft;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);
}

} // namespace qv::test
