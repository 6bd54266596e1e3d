// Counts the heap allocations of the test binary's thread while a counter
// lives, for checks that a hot path allocates nothing.
#pragma once

#include <cstdint>

namespace qv::test {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    int64_t Count() const;

private:
    int64_t start;
};

} // namespace qv::test
