/*
 * Routes Xlib's two process-wide error callbacks by connection. One mutex-guarded registry holds
 * the adopted connections, those that have broken, and the handlers that were installed before
 * ours. Each thread also keeps a linked stack of its live traps, which trapHandler walks without
 * locking. The first trap anywhere installs both handlers and the last to end puts the old ones
 * back, so an adopted connection has this protection only while some trap is alive.
 */
#include "platform/x11/X11Errors.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace gravelmor::platform::x11 {

namespace {
struct Registry {
    std::mutex mutex;
    std::vector<::Display*> ours;
    std::vector<::Display*> broken;
    // Traps alive on all threads together; the two saved handlers below are meaningful only while
    // this is above zero.
    int depth = 0;
    XErrorHandler previous = nullptr;
    XIOErrorHandler previousIo = nullptr;
};
Registry& registry() {
    static Registry r;
    return r;
}

thread_local ErrorTrap* innermost = nullptr;

bool isOurs(::Display* display) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return std::find(r.ours.begin(), r.ours.end(), display) != r.ours.end();
}

// Called instead of exit() when one of our connections breaks. Returning leaves the connection
// marked as failed; every later call on it returns at once.
void brokenConnection(::Display* display, void*) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // A single breakage can arrive twice, from ioHandler and then from Xlib's exit handler, so the
    // mark is added once.
    if (std::find(r.broken.begin(), r.broken.end(), display) == r.broken.end()) {
        r.broken.push_back(display);
    }
}
// Xlib's default handler for a broken connection exits the process; ours lets the connection
// fail instead. Another connection's breakage still goes to the handler that was installed.
int ioHandler(::Display* display) {
    if (isOurs(display)) {
        brokenConnection(display, nullptr);
        return 0;
    }
    XIOErrorHandler previous = nullptr;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        // Copied out so that the foreign handler runs without the mutex, which is not recursive.
        previous = r.previousIo;
    }
    return previous && previous != &ioHandler ? previous(display) : 0;
}
} // namespace

int trapHandler(::Display* display, XErrorEvent* error) {
    for (ErrorTrap* trap = innermost; trap; trap = trap->outer_) {
        if (trap->display_ == display) {
            // Only the first error is kept. With firstSerial_ at 120, a late error for request 118
            // is swallowed but not recorded.
            if (trap->error_ == 0 && error->serial >= trap->firstSerial_) {
                trap->error_ = error->error_code;
            }
            return 0;
        }
    }
    if (isOurs(display)) {
        return 0;
    }
    // Another connection of the process (the host's, on another thread): its own handler.
    XErrorHandler previous = nullptr;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        previous = r.previous;
    }
    return previous && previous != &trapHandler ? previous(display, error) : 0;
}

void adoptConnection(::Display* display) {
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.ours.push_back(display);
    }
    XSetIOErrorExitHandler(display, &brokenConnection, nullptr);
}

void releaseConnection(::Display* display) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.ours.erase(std::remove(r.ours.begin(), r.ours.end(), display), r.ours.end());
    // A later connection may get the same address, and a mark left behind would make it look
    // broken from the start.
    r.broken.erase(std::remove(r.broken.begin(), r.broken.end(), display), r.broken.end());
}

bool isBroken(::Display* display) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return std::find(r.broken.begin(), r.broken.end(), display) != r.broken.end();
}

// A null display is accepted: the trap then matches no connection and sync() returns 0.
ErrorTrap::ErrorTrap(::Display* display)
    : display_(display), firstSerial_(display ? NextRequest(display) : 0), outer_(innermost) {
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (r.depth++ == 0) {
            r.previous = XSetErrorHandler(&trapHandler);
            r.previousIo = XSetIOErrorHandler(&ioHandler);
        }
    }
    innermost = this;
}

ErrorTrap::~ErrorTrap() {
    // Traps on a thread must end in the reverse order of their making, or this pointer would name
    // a dead one.
    innermost = outer_;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (--r.depth == 0) {
        XSetErrorHandler(r.previous);
        XSetIOErrorHandler(r.previousIo);
        r.previous = nullptr;
        r.previousIo = nullptr;
    }
}

int ErrorTrap::sync() {
    if (display_ && !isBroken(display_)) {
        XSync(display_, False);
    }
    return error_;
}

} // namespace gravelmor::platform::x11
