// Typed arrays from the zero-filling allocator, so fresh filter storage always reads as zero.
#pragma once

#include "platform/LocalAlloc.h"

template <typename T>
T* AllocZeroed(int nCount) {
    const std::size_t nElements = nCount > 0 ? static_cast<std::size_t>(nCount) : 0;
    return static_cast<T*>(LocalAlloc(LPTR, sizeof(T) * nElements));
}

// Frees an array from AllocZeroed and nulls the owner's pointer.
template <typename T>
void FreeZeroed(T*& pArray) {
    LocalFree(pArray);
    pArray = nullptr;
}
