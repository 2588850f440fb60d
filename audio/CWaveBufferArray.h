// The fixed set of equally sized buffers that a player or a recorder owns: an array of pointers
// to CWaveBuffer, allocated and replaced as a whole.
#pragma once

#include "audio/CWaveBuffer.h"

class CWaveBufferArray {
public:
    CWaveBufferArray() = default;
    ~CWaveBufferArray() { Free(); }
    CWaveBufferArray(const CWaveBufferArray&) = delete;
    CWaveBufferArray& operator=(const CWaveBufferArray&) = delete;

    // Frees the old buffers and array, then allocates nCount slots and one nSize-byte buffer for
    // each. When a buffer cannot be created the allocation stops there and the remaining slots
    // stay empty.
    void Allocate(int nCount, DWORD nSize);
    void Free();

    // The buffer at nIndex, or null for an empty slot or an index outside the array.
    CWaveBuffer* Get(int nIndex) const;
    // Slots in the array (some may be empty).
    int GetSlotCount() const { return m_nSlots; }

private:
    CWaveBuffer** m_ppBuffers = nullptr;
    int m_nSlots = 0;
};
