// Counts the heap allocations of the code linked into a test program, to show that a hot path
// allocates nothing. The program is linked with --wrap for malloc, calloc, realloc,
// aligned_alloc and posix_memalign (norvik_count_allocations in tests/CMakeLists.txt), and
// operator new ends in malloc, so every allocation of our code passes through the counter.
#pragma once

#include <cstdint>

// Allocations made by the calling thread so far.
uint64_t ThreadAllocationCount();
