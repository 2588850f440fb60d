// Heap allocation with optional zero fill, the allocator under every filter container.
#pragma once

#include <cstddef>

// Flags of LocalAlloc: fixed memory, and zero-filled memory.
constexpr unsigned int LMEM_FIXED = 0x0000;
constexpr unsigned int LMEM_ZEROINIT = 0x0040;
constexpr unsigned int LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Allocates nBytes (at least one byte, so a zero-sized request still yields a unique pointer);
// zero-filled when LMEM_ZEROINIT is set. Returns null on failure.
void* LocalAlloc(unsigned int uFlags, std::size_t nBytes);

// Frees memory from LocalAlloc; null is allowed. Returns null, as a freed handle reads.
void* LocalFree(void* pMem);
