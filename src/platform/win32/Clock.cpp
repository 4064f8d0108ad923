/*
 * Reads the system's millisecond tick count, which wraps after about 49.7 days, and sleeps.
 */
#include "platform/Clock.h"

#include <windows.h>

namespace gravelmor::platform {

std::uint32_t tickCount() {
    return GetTickCount();
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

} // namespace gravelmor::platform
