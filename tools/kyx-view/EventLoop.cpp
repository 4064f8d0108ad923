/*
 * Runs the sources' turns in order, then sleeps until the nearest due time or a wake-up.
 */
#include "EventLoop.h"

#include <algorithm>

namespace kyxview {

void EventLoop::run() {
    std::vector<bool> woken(sources_.size(), false);
    for (;;) {
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            if (!sources_[i]->turn(woken[i])) {
                return;
            }
        }
        int timeout = EventSource::Idle;
        for (const EventSource* source : sources_) {
            // A negative dueIn, from an overdue source, counts as 0: no wait.
            timeout = std::min(timeout, std::max(0, source->dueIn()));
        }
        std::fill(woken.begin(), woken.end(), false);
        wait(timeout, woken);
    }
}

} // namespace kyxview
