#pragma once

// A drag source of a test's own for XDND drops: another application dragging, on a connection
// of its own. Include gtest (or X11Fixture.h) first: X.h's macros would break its templates.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <array>
#include <string>
#include <utility>
#include <vector>
#undef CursorShape

namespace gravelmor::testing {

// Another application dragging: its own connection, a window that owns XdndSelection and
// answers conversions with what it offers, and the messages of the protocol sent to the
// target a source finds under the pointer (the top-level, or the proxy it names).
class DragSource {
public:
    DragSource() {
        c_ = XOpenDisplay(nullptr);
        window_ = XCreateWindow(c_, DefaultRootWindow(c_), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, 0, nullptr);
        XSync(c_, False);
    }
    ~DragSource() {
        XDestroyWindow(c_, window_);
        XCloseDisplay(c_);
    }
    Atom atom(const char* name) { return XInternAtom(c_, name, False); }

    void offer(std::vector<std::pair<std::string, std::string>> data) {
        offered_ = std::move(data);
    }

    // Finds the target at the root point as sources do; false when there is none.
    bool findTarget(int rootX, int rootY) {
        ::Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(c_, DefaultRootWindow(c_), DefaultRootWindow(c_), rootX, rootY, &x,
                              &y, &child);
        topLevel_ = child;
        target_ = child;
        if (!child) {
            return false;
        }
        const auto proxy = property(child, atom("XdndProxy"), XA_WINDOW);
        if (!proxy.empty()) {
            const auto self = property(::Window(proxy[0]), atom("XdndProxy"), XA_WINDOW);
            if (self.size() == 1 && self[0] == proxy[0]) {
                target_ = ::Window(proxy[0]);
            }
        }
        const auto version = property(target_, atom("XdndAware"), XA_ATOM);
        return !version.empty() && version[0] >= 5;
    }

    // A target given directly, as a source would find it when it is a top-level.
    void aim(::Window w) {
        topLevel_ = w;
        target_ = w;
    }
    bool pending() {
        XSync(c_, False);
        return XPending(c_) > 0;
    }

    // The window field of the messages: the top-level found (as some sources do) or the
    // proxy (as others do).
    void addressTopLevel(bool topLevel) { addressTopLevel_ = topLevel; }
    ::Window addressed() const { return addressTopLevel_ ? topLevel_ : target_; }

    void enter() {
        XSetSelectionOwner(c_, atom("XdndSelection"), window_, CurrentTime);
        std::array<long, 5> l{long(window_), 5L << 24, 0, 0, 0};
        if (offered_.size() > 3) {
            l[1] |= 1;
            std::vector<long> types;
            for (const auto& [type, bytes] : offered_) {
                types.push_back(long(atom(type.c_str())));
            }
            XChangeProperty(c_, window_, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(types.data()), int(types.size()));
        } else {
            for (std::size_t i = 0; i < offered_.size(); ++i) {
                l[2 + i] = long(atom(offered_[i].first.c_str()));
            }
        }
        send("XdndEnter", l);
    }
    void position(int rootX, int rootY, const char* action = "XdndActionCopy") {
        send("XdndPosition",
             {long(window_), 0, long(rootX) << 16 | rootY, CurrentTime, long(atom(action))});
    }
    void leave() { send("XdndLeave", {long(window_), 0, 0, 0, 0}); }
    void drop() { send("XdndDrop", {long(window_), 0, CurrentTime, 0, 0}); }

    // Handles what arrived: conversions of the selection and the target's answers.
    void service() {
        while (XPending(c_) > 0) {
            XEvent e;
            XNextEvent(c_, &e);
            if (e.type == SelectionRequest) {
                answer(e.xselectionrequest);
            } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus")) {
                statuses.push_back(e.xclient);
            } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
                finished.push_back(e.xclient);
            }
        }
    }

    std::vector<XClientMessageEvent> statuses;
    std::vector<XClientMessageEvent> finished;
    int conversions = 0;

private:
    std::vector<unsigned long> property(::Window w, Atom name, Atom type) {
        std::vector<unsigned long> items;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(c_, w, name, 0, 16, False, type, &actual, &format, &count, &after,
                               &data) == Success &&
            data && format == 32) {
            const auto* v = reinterpret_cast<const unsigned long*>(data);
            items.assign(v, v + count);
        }
        if (data) {
            XFree(data);
        }
        return items;
    }
    void send(const char* type, const std::array<long, 5>& l) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = addressed();
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        for (int i = 0; i < 5; ++i) {
            e.xclient.data.l[i] = l[std::size_t(i)];
        }
        XSendEvent(c_, target_, False, NoEventMask, &e);
        XSync(c_, False);
    }
    void answer(const XSelectionRequestEvent& r) {
        ++conversions;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = None;
        for (const auto& [type, bytes] : offered_) {
            if (atom(type.c_str()) == r.target) {
                XChangeProperty(c_, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                int(bytes.size()));
                reply.xselection.property = r.property;
            }
        }
        XSendEvent(c_, r.requestor, False, NoEventMask, &reply);
        XSync(c_, False);
    }

    ::Display* c_;
    ::Window window_;
    ::Window topLevel_ = 0;
    ::Window target_ = 0;
    bool addressTopLevel_ = false;
    std::vector<std::pair<std::string, std::string>> offered_;
};

} // namespace gravelmor::testing
