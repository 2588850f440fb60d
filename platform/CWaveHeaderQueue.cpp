/*
 * A header ring whose head and tail only increase; positions are the counters modulo the capacity.
 */
#include "platform/CWaveHeaderQueue.h"

bool CWaveHeaderQueue::Push(WAVEHDR* pHeader) {
    const unsigned int nTail = m_nTail.load(std::memory_order_relaxed);
    // Unsigned subtraction gives the queued count even after the counters wrap.
    if (nTail - m_nHead.load(std::memory_order_acquire) == kMaxQueuedBuffers) {
        return false;
    }
    m_apHeaders[nTail % kMaxQueuedBuffers] = pHeader;
    // Release publishes the slot before the new tail is seen.
    m_nTail.store(nTail + 1, std::memory_order_release);
    return true;
}

WAVEHDR* CWaveHeaderQueue::Front() const {
    const unsigned int nHead = m_nHead.load(std::memory_order_relaxed);
    if (nHead == m_nTail.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return m_apHeaders[nHead % kMaxQueuedBuffers];
}

void CWaveHeaderQueue::Pop() {
    m_nHead.store(m_nHead.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}
