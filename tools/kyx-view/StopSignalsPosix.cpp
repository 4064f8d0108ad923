#include "StopSignals.h"
#include "kyxhost/Errors.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

namespace kyxview {
namespace {

int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// The handler writes a byte into a pipe, which wakes the loop: all it may do in a handler.
class StopSignalSource : public EventSource {
public:
    int descriptor() const override { return signalPipe[0]; }
    bool turn(bool woken) override { return !woken; }
};

} // namespace

std::unique_ptr<EventSource> stopSignals() {
    if (signalPipe[0] < 0 && ::pipe(signalPipe) != 0) {
        throw kyxhost::ToolError(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    // A reader of the replies that goes away must not end the session.
    std::signal(SIGPIPE, SIG_IGN);
    return std::make_unique<StopSignalSource>();
}

} // namespace kyxview
