// A first-in first-out queue of floats on a fixed circular array: the band FIFO between the
// filter-bank stages. A full queue drops new values; it never blocks or grows. Every reset puts
// a fixed number of zeros in first, to delay the stream.
#pragma once

class CFloatQueue {
public:
    // Slots beyond size + delay, so a producer may run a few values ahead of its consumer.
    static constexpr int kSlack = 4;

    CFloatQueue() = default;
    CFloatQueue(const CFloatQueue&) = delete;
    CFloatQueue& operator=(const CFloatQueue&) = delete;
    ~CFloatQueue();

    // Capacity size + delay + 4, fresh zeroed storage, then Reset.
    void Init(int nSize, int nDelay);
    // Empties the queue in place and pushes the delay's zeros.
    void Reset();

    bool IsFull() const { return m_pfRead == m_pfWrite && !m_bEmpty; }
    bool IsEmpty() const { return m_bEmpty != 0; }
    int Count() const { return m_nCount; }
    int Capacity() const { return m_nCapacity; }

    // Stores x unless the queue is full, in which case x is lost.
    void Push(float x) {
        if (IsFull()) {
            return;
        }
        *m_pfWrite = x;
        if (++m_pfWrite == m_pfEnd) {
            m_pfWrite = m_pfData;
        }
        m_bEmpty = 0;
        ++m_nCount;
    }
    // Takes the oldest value. Only on a non-empty queue: callers test IsEmpty first.
    float Pop() {
        const float x = *m_pfRead;
        if (++m_pfRead == m_pfEnd) {
            m_pfRead = m_pfData;
        }
        if (m_pfRead == m_pfWrite) {
            m_bEmpty = 1;
        }
        --m_nCount;
        return x;
    }

private:
    int m_bEmpty = 1;
    float* m_pfData = nullptr;
    float* m_pfEnd = nullptr;
    float* m_pfRead = nullptr;
    float* m_pfWrite = nullptr;
    int m_nCapacity = 0;
    int m_nCount = 0;
    int m_nDelay = 0;
};
