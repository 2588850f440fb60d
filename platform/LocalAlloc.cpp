/*
 * Maps the allocation flags onto the C heap: calloc for zero fill, malloc otherwise.
 */
#include "platform/LocalAlloc.h"

#include <cstdlib>

void* LocalAlloc(unsigned int uFlags, std::size_t nBytes) {
    const std::size_t nSize = nBytes == 0 ? 1 : nBytes;
    return (uFlags & LMEM_ZEROINIT) ? std::calloc(1, nSize) : std::malloc(nSize);
}

void* LocalFree(void* pMem) {
    std::free(pMem);
    return nullptr;
}
