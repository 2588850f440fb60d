#include "platform/CEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>

namespace {

static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex word must be a plain int");

int* FutexWord(std::atomic<int>& nWord) {
    return reinterpret_cast<int*>(&nWord);
}

}  // namespace

CEvent::CEvent(bool bManualReset, bool bInitialState)
    : m_nSignalled(bInitialState ? 1 : 0), m_bManualReset(bManualReset) {}

void CEvent::Set() {
    m_nSignalled.store(1, std::memory_order_release);
    // A manual-reset event releases every waiter; an auto-reset one lets one through, and a woken
    // waiter that finds the signal taken by another simply waits again.
    syscall(SYS_futex, FutexWord(m_nSignalled), FUTEX_WAKE_PRIVATE, m_bManualReset ? INT_MAX : 1,
            nullptr, nullptr, 0);
}

void CEvent::Reset() {
    m_nSignalled.store(0, std::memory_order_release);
}

bool CEvent::TryTake() {
    if (m_bManualReset) {
        return m_nSignalled.load(std::memory_order_acquire) == 1;
    }
    int nExpected = 1;
    return m_nSignalled.compare_exchange_strong(nExpected, 0, std::memory_order_acq_rel);
}

DWORD CEvent::WaitFor(DWORD dwMilliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    for (;;) {
        if (TryTake()) {
            return WAIT_OBJECT_0;
        }
        timespec remaining{};
        timespec* pTimeout = nullptr;
        if (dwMilliseconds != INFINITE) {
            const auto left =
                std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return WAIT_TIMEOUT;
            }
            remaining.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            remaining.tv_nsec = static_cast<long>(left.count() % 1000000000);
            pTimeout = &remaining;
        }
        // Sleeps only while the word still reads 0, so a signal between the test and the sleep
        // is never missed.
        syscall(SYS_futex, FutexWord(m_nSignalled), FUTEX_WAIT_PRIVATE, 0, pTimeout, nullptr, 0);
    }
}
