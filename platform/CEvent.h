// The event object behind CreateEventA: one atomic word (1 signalled, 0 not) that waiters sleep
// on with a futex, so that signalling never blocks and never allocates.
#pragma once

#include <atomic>

#include "platform/Handles.h"

class CEvent : public CKernelObject {
public:
    CEvent(bool bManualReset, bool bInitialState);

    void Set();
    void Reset();
    // An auto-reset event is reset by the wait that it lets through.
    DWORD WaitFor(DWORD dwMilliseconds) override;

private:
    // True when the wait may go on: the event was signalled (and, for auto-reset, taken).
    bool TryTake();

    std::atomic<int> m_nSignalled;
    bool m_bManualReset;
};
