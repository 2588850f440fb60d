/*
 * Sleeps with the standard thread library, turning a zero wait into a yield.
 */
#include "platform/Sleep.h"

#include <chrono>
#include <thread>

void Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
