// A first-in first-out ring of 16-bit samples shared by exactly one producer thread and one
// consumer thread. The producer alone moves the write position, the consumer alone the read
// position; the count is the only shared state and changes only by atomic increment and decrement.
// A full ring drops new samples; an empty one yields nothing.
#pragma once

#include <atomic>
#include <cstdint>

class CSampleRing {
public:
    CSampleRing() = default;
    CSampleRing(const CSampleRing&) = delete;
    CSampleRing& operator=(const CSampleRing&) = delete;
    ~CSampleRing();

    // Holds n zeroed samples, empty. Not while the two threads run.
    void Resize(int n);

    // Producer: stores the sample unless the ring is full. Returns false when it was dropped.
    bool Push(int16_t nSample) {
        if (m_nCount.load(std::memory_order_acquire) == m_nCapacity) {
            return false;
        }
        *m_pnWrite = nSample;
        if (++m_pnWrite == m_pnEnd) {
            m_pnWrite = m_pnData;
        }
        m_nCount.fetch_add(1, std::memory_order_release);
        return true;
    }
    // Consumer: takes the oldest sample into *pnSample. Returns false (and leaves it) when empty.
    bool Pop(int16_t* pnSample) {
        if (m_nCount.load(std::memory_order_acquire) == 0) {
            return false;
        }
        *pnSample = *m_pnRead;
        if (++m_pnRead == m_pnEnd) {
            m_pnRead = m_pnData;
        }
        m_nCount.fetch_sub(1, std::memory_order_release);
        return true;
    }
    int Count() const { return m_nCount.load(std::memory_order_acquire); }
    int Capacity() const { return m_nCapacity; }

private:
    int16_t* m_pnData = nullptr;
    int16_t* m_pnEnd = nullptr;
    int16_t* m_pnRead = nullptr;
    int16_t* m_pnWrite = nullptr;
    int m_nCapacity = 0;
    std::atomic<int32_t> m_nCount{0};
};
