/*
 * Owns a pointer array and the buffers it points to; Allocate begins with Free, so each call
 * replaces the whole set.
 */
#include "audio/CWaveBufferArray.h"

#include <new>

void CWaveBufferArray::Allocate(int nCount, DWORD nSize) {
    Free();
    if (nCount <= 0) {
        return;
    }
    // The () null-initialises every slot, so slots after a failed buffer read as empty and Free
    // may delete them.
    m_ppBuffers = new (std::nothrow) CWaveBuffer*[nCount]();
    if (m_ppBuffers == nullptr) {
        return;
    }
    // Set before the loop so that Free walks every slot even when the buffers stop early.
    m_nSlots = nCount;
    for (int i = 0; i < nCount; ++i) {
        CWaveBuffer* pBuffer = new (std::nothrow) CWaveBuffer(nSize);
        // A null data pointer counts as failure only when bytes were asked for.
        if (pBuffer != nullptr && pBuffer->GetData() == nullptr && nSize > 0) {
            delete pBuffer;
            pBuffer = nullptr;
        }
        if (pBuffer == nullptr) {
            break;
        }
        m_ppBuffers[i] = pBuffer;
    }
}

void CWaveBufferArray::Free() {
    for (int i = 0; i < m_nSlots; ++i) {
        delete m_ppBuffers[i];
    }
    delete[] m_ppBuffers;
    m_ppBuffers = nullptr;
    m_nSlots = 0;
}

CWaveBuffer* CWaveBufferArray::Get(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_nSlots) {
        return nullptr;
    }
    return m_ppBuffers[nIndex];
}
