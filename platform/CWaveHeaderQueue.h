// The queue of buffers handed to a wave device: the caller's thread adds at the back, the device's
// thread takes from the front. Single producer, single consumer, fixed capacity, no lock and no
// allocation, so the device's thread never waits for the caller. Whoever stops the device may
// empty the queue once the device's thread is quiet.
#pragma once

#include <array>
#include <atomic>

#include "platform/WaveAudio.h"

class CWaveHeaderQueue {
public:
    // False when kMaxQueuedBuffers are queued already.
    bool Push(WAVEHDR* pHeader);
    // The oldest buffer, or null when the queue is empty.
    WAVEHDR* Front() const;
    // Takes the oldest buffer away; the queue must not be empty.
    void Pop();

private:
    static_assert((kMaxQueuedBuffers & (kMaxQueuedBuffers - 1)) == 0,
                  "the ring's positions wrap with the counters");

    std::array<WAVEHDR*, kMaxQueuedBuffers> m_apHeaders{};
    std::atomic<unsigned int> m_nHead{0};  // buffers taken, ever (written by the consumer)
    std::atomic<unsigned int> m_nTail{0};  // buffers added, ever (written by the producer)
};
