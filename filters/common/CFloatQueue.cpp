/*
 * Init allocates size + delay + 4 zeroed floats; Reset rewinds the pointers and refills the delay
 * zeros.
 */
#include "filters/common/CFloatQueue.h"

#include "platform/LocalAlloc.h"

CFloatQueue::~CFloatQueue() {
    LocalFree(m_pfData);
}

void CFloatQueue::Init(int nSize, int nDelay) {
    m_nDelay = nDelay;
    m_nCapacity = nSize + nDelay + kSlack;
    LocalFree(m_pfData);
    m_pfData =
        static_cast<float*>(LocalAlloc(LPTR, sizeof(float) * static_cast<unsigned>(m_nCapacity)));
    Reset();
}

void CFloatQueue::Reset() {
    m_pfRead = m_pfWrite = m_pfData;
    m_pfEnd = m_pfData + m_nCapacity;
    m_bEmpty = 1;
    m_nCount = 0;
    // The zeros go through Push, so Init(8, 2) leaves capacity 14 and Count 2.
    for (int i = 0; i < m_nDelay; ++i) {
        Push(0.0f);
    }
}
