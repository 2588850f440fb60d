/*
 * Exercises the event emulation through its Win32-style calls. It covers auto-reset events, which
 * pass one wait per signal, and manual-reset events, which stay signalled until reset. It also
 * checks timed waits, wakeup from another thread, and the refusal of names, null handles and
 * non-event objects.
 */
#include "platform/Events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Handles.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(EventsTest, AutoResetLetsOneWaitThroughPerSignal) {
    // The arguments select auto-reset (FALSE) and initially signalled (TRUE), so the first
    // zero-timeout wait succeeds and consumes the signal.
    HANDLE hEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(hEvent, nullptr);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(hEvent));
    // Signals do not accumulate: two SetEvent calls still let only one wait through.
    EXPECT_TRUE(SetEvent(hEvent));
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(hEvent));
    // ResetEvent withdraws a pending signal before anyone waits on it.
    EXPECT_TRUE(ResetEvent(hEvent));
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(hEvent));
}

TEST(EventsTest, ManualResetStaysSignalledUntilReset) {
    HANDLE hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    SetEvent(hEvent);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);
    // A manual-reset event is not consumed by a successful wait.
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);
    ResetEvent(hEvent);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    CloseHandle(hEvent);
}

TEST(EventsTest, AWaitEndsAtItsTimeLimit) {
    HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(hEvent, 50), WAIT_TIMEOUT);
    // The wait must last at least its limit; no upper bound is checked.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    CloseHandle(hEvent);
}

TEST(EventsTest, ASignalFromAnotherThreadWakesTheWaiter) {
    HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    int nValue = 0;
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        nValue = 42;
        SetEvent(hEvent);
    });
    EXPECT_EQ(WaitForSingleObject(hEvent, INFINITE), WAIT_OBJECT_0);
    // What the signaller wrote before SetEvent is seen after the wait.
    EXPECT_EQ(nValue, 42);
    signaller.join();
    CloseHandle(hEvent);
}

TEST(EventsTest, NamesNullHandlesAndOtherObjectsAreRefused) {
    // Named events are not supported and creation returns null.
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "NK_EVENT"), nullptr);
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_FALSE(ResetEvent(nullptr));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    // A plain CKernelObject is not an event: SetEvent and waits refuse it, but CloseHandle accepts
    // it.
    CKernelObject* pOther = new CKernelObject;
    EXPECT_FALSE(SetEvent(pOther));
    EXPECT_EQ(WaitForSingleObject(pOther, 0), WAIT_FAILED);
    EXPECT_TRUE(CloseHandle(pOther));
}

}  // namespace
