// The loop's wait on Windows: the window's message queue is the one thing to wait for.

#include "EventLoop.h"

#include <windows.h>

namespace kyxview {

void EventLoop::wait(int milliseconds, std::vector<bool>&) {
    for (EventSource* source : sources_) {
        if (source->waitAlone(milliseconds)) {
            return;
        }
    }
    Sleep(DWORD(milliseconds));
}

} // namespace kyxview
