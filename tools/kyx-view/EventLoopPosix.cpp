// The loop's wait on POSIX: poll over the sources' descriptors.

#include "EventLoop.h"
#include "kyxhost/Errors.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>

namespace kyxview {

void EventLoop::wait(int milliseconds, std::vector<bool>& woken) {
    std::vector<pollfd> fds;
    for (const EventSource* source : sources_) {
        // Entry i belongs to source i; poll ignores a descriptor of -1.
        fds.push_back({source->descriptor(), POLLIN, 0});
    }
    // A signal that interrupts poll (EINTR) is no failure: revents are still 0, so no source
    // counts as woken and the turns go on.
    if (::poll(fds.data(), fds.size(), milliseconds) < 0 && errno != EINTR) {
        throw kyxhost::ToolError(std::string("poll: ") + std::strerror(errno));
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        woken[i] = fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

} // namespace kyxview
