/*
 * Blocks the calling thread through Sleep on Windows and the C++ thread library elsewhere.
 */
#include "acquisition/thread_sleep.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#include <thread>
#endif

namespace sdk {

void SleepMilliseconds(uint32_t milliseconds) {
#if defined(_WIN32)
    Sleep(milliseconds);  // Sleep(0) yields the time slice
#else
    // For a zero duration sleep_for may return without yielding.
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}

}  // namespace sdk
