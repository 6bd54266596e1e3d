// The global allocation functions (all but the aligned ones, which keep their
// own pairing) go through malloc and free and count while a counter lives.
#include "tests/support/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {
// Not reset between counters, since each one subtracts its own start. The constant initial values
// let operator new use both variables before any dynamic initialization.
thread_local int64_t t_allocations = 0;
// A depth rather than a flag: when an inner counter ends, an outer one goes on counting.
thread_local int32_t t_counting = 0;

// malloc(0) may return null, which would look like failure here, so an empty request asks for 1
// byte.
void* Allocate(std::size_t size) {
    if (t_counting > 0) ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
// Cannot share Allocate: its bad_alloc would terminate the program at noexcept, while this form
// reports failure as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (t_counting > 0) ++t_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (t_counting > 0) ++t_allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace qv::test {

AllocationCounter::AllocationCounter() : start(t_allocations) {
    ++t_counting;
}

AllocationCounter::~AllocationCounter() {
    --t_counting;
}

int64_t AllocationCounter::Count() const {
    return t_allocations - start;
}

} // namespace qv::test
