#include "tests/support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Per thread, so gtest's or another thread's bookkeeping does not count against the code under
// test. Plain thread_local storage of a trivial type needs no allocation of its own.
thread_local uint64_t t_nAllocations = 0;

}  // namespace

uint64_t ThreadAllocationCount() {
    return t_nAllocations;
}

extern "C" {

void* __real_malloc(std::size_t nBytes);
void* __real_calloc(std::size_t nCount, std::size_t nBytes);
void* __real_realloc(void* pOld, std::size_t nBytes);
void* __real_aligned_alloc(std::size_t nAlignment, std::size_t nBytes);
int __real_posix_memalign(void** ppOut, std::size_t nAlignment, std::size_t nBytes);

void* __wrap_malloc(std::size_t nBytes) {
    ++t_nAllocations;
    return __real_malloc(nBytes);
}

void* __wrap_calloc(std::size_t nCount, std::size_t nBytes) {
    ++t_nAllocations;
    return __real_calloc(nCount, nBytes);
}

void* __wrap_realloc(void* pOld, std::size_t nBytes) {
    ++t_nAllocations;
    return __real_realloc(pOld, nBytes);
}

void* __wrap_aligned_alloc(std::size_t nAlignment, std::size_t nBytes) {
    ++t_nAllocations;
    return __real_aligned_alloc(nAlignment, nBytes);
}

int __wrap_posix_memalign(void** ppOut, std::size_t nAlignment, std::size_t nBytes) {
    ++t_nAllocations;
    return __real_posix_memalign(ppOut, nAlignment, nBytes);
}

}  // extern "C"

// operator new of the test program itself, so that allocations by new are counted whatever the
// C++ runtime's own new calls.
void* operator new(std::size_t nBytes) {
    void* p = __wrap_malloc(nBytes == 0 ? 1 : nBytes);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

// The nothrow form too, so that its objects are freed by the matching delete above.
void* operator new(std::size_t nBytes, const std::nothrow_t&) noexcept {
    return __wrap_malloc(nBytes == 0 ? 1 : nBytes);
}
