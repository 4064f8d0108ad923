#pragma once

#include <X11/Xlib.h>
#undef CursorShape // a query class of X.h; the seam has an enum of that name

// Protocol errors on our own connections. Xlib reports them through one process-wide handler
// whose default prints and exits: a module must neither kill its host nor disturb the handler
// the host installed. Every call of ours that talks to the server runs inside an ErrorTrap.
namespace gravelmor::platform::x11 {

// Marks a connection as ours: its errors go to the innermost trap on it, or are dropped, and
// never reach the host's handler. A broken connection (the server went away) no longer exits
// the process either: isBroken() answers true from then on.
void adoptConnection(::Display* display);
// Before XCloseDisplay (which runs inside a trap as well).
void releaseConnection(::Display* display);
bool isBroken(::Display* display);

int trapHandler(::Display* display, XErrorEvent* error);

// Installs our error handlers (protocol and broken connection) for its lifetime (nesting, restoring
// the previous handler when the outermost trap on any thread ends) and records the first error of
// requests sent on its connection since it was made.
class ErrorTrap {
public:
    explicit ErrorTrap(::Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far; the first error code of
    // this trap's requests, 0 if none.
    int sync();
    int error() const { return error_; }

private:
    friend int trapHandler(::Display*, XErrorEvent*);
    ::Display* display_;
    unsigned long firstSerial_;
    int error_ = 0;
    ErrorTrap* outer_;
};

} // namespace gravelmor::platform::x11
