#pragma once

// kyx-view's one loop: every source of work (the editor's window, the JACK client, the
// commands on standard input, the stop signals) is registered with it, and each turn gives
// every source its go, then waits until a source's descriptor is readable or the earliest
// source is due.

#include <vector>

namespace kyxview {

class EventSource {
public:
    static constexpr int Idle = 250; // the longest wait, in milliseconds

    virtual ~EventSource() = default;
    // A descriptor that wakes the loop when readable, or -1.
    virtual int descriptor() const { return -1; }
    // Milliseconds until the source wants its next turn, whether woken or not.
    virtual int dueIn() const { return Idle; }
    // The source's go; `woken` says its descriptor was readable. False ends the loop.
    virtual bool turn(bool woken) = 0;
    // A source without a descriptor may wait for its own events (a Win32 window's message
    // queue); false when it cannot.
    virtual bool waitAlone(int milliseconds) {
        (void)milliseconds;
        return false;
    }
};

class EventLoop {
public:
    // The source is kept by reference and must outlive the loop's run.
    void add(EventSource& source) { sources_.push_back(&source); }

    // Turns until a source ends the loop.
    void run();

private:
    // Waits for the sources' descriptors (POSIX), or lets a source wait alone; sets which were
    // readable. One file per platform.
    void wait(int milliseconds, std::vector<bool>& woken);

    std::vector<EventSource*> sources_;
};

} // namespace kyxview
