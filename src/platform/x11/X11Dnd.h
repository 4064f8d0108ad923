#pragma once

#include "platform/Display.h"

#include <X11/Xlib.h>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#undef CursorShape // a query class of X.h; the seam has an enum of that name

// Drops on the frame's window through the XDND protocol (version 5), as the target. Drag sources
// look for targets among top-level windows only (the one a window manager marked with WM_STATE,
// else the outermost below the root); messages that name our window or the host's top-level are
// ours. text/uri-list is preferred, then text/plain;charset=utf-8, UTF8_STRING and text/plain.
// Only the source that entered goes on with a drag; the status answers copy with Control held and
// move otherwise, accepting only over our window. XdndFinished always reports a copy: the frame
// only reads what it gets, and a finished move would let the source delete its original.
namespace gravelmor::platform::x11 {

// The local files a text/uri-list names: comment lines, other schemes and other hosts are
// skipped, paths are percent-decoded; a name that cannot be decoded (or holds a zero) is left out.
std::vector<std::string> parseUriList(std::string_view list, std::string_view hostName);

// A symbolic link counts as the shortcut it is: its target's path. Anything else, or a link
// that leads nowhere, as it is.
std::string resolveSymbolicLink(const std::string& path);

// The largest dropped text or file list taken; larger data (or data sent in pieces) is refused.
constexpr long MaxDropBytes = 1 << 20;
// How long a drop waits for its data before it is given up.
constexpr std::uint32_t DropDataTimeoutMs = 5000;

// The drop target of one window, installed while the window accepts drops. Every call runs
// inside the caller's error trap.
class XdndReceiver {
public:
    XdndReceiver(::Display* connection, ::Window window);
    XdndReceiver(const XdndReceiver&) = delete;
    XdndReceiver& operator=(const XdndReceiver&) = delete;

    // Marks the window XdndAware, naming itself as its XdndProxy. The host's top-level, unless
    // it is a drop target or a proxy itself (then the host keeps its drops), gets an XdndProxy
    // naming our window.
    void install();
    // Takes the marks away again (the window's own only while it still exists).
    void uninstall(bool windowAlive);

    bool handles(const XEvent& event) const;
    // A finished drop goes to the sink, which may delete this object and its window: nothing
    // of the object is used after that call.
    void handle(const XEvent& event, WindowEvents& sink);
    // Gives up a drop whose data has not arrived in time.
    void poll(std::uint32_t now);

    // The top-level window that forwards drops here, or 0.
    ::Window proxiedTopLevel() const { return proxied_; }

private:
    enum class Phase { Idle, Dragging, Converting };
    enum AtomIndex {
        AAware,
        AProxy,
        AEnter,
        APosition,
        AStatus,
        ALeave,
        ADrop,
        AFinished,
        ASelection,
        ATypeList,
        AActionCopy,
        AActionMove,
        AUriList,
        ATextUtf8,
        AUtf8String,
        ATextPlain,
        AIncr,
        AWmState,
        AData,
        AtomCount
    };

    void enter(const XClientMessageEvent& e);
    void position(const XClientMessageEvent& e);
    void drop(const XClientMessageEvent& e);
    void selectionArrived(const XSelectionEvent& e, WindowEvents& sink);
    void sendStatus(bool accept, Atom action);
    void reset();
    Atom choose(const std::vector<Atom>& offered) const;
    bool controlHeld();

    ::Display* connection_;
    ::Window window_;
    ::Window root_ = 0;
    ::Window proxied_ = 0;
    std::array<Atom, AtomCount> atoms_{};
    std::string hostName_;

    Phase phase_ = Phase::Idle;
    ::Window source_ = 0;
    // The window the source addresses: ours, or the top-level it found the proxy on.
    ::Window addressed_ = 0;
    Atom chosen_ = 0;
    bool accept_ = false;
    bool copy_ = false;
    DevicePoint where_{};
    std::uint32_t convertStarted_ = 0;
};

} // namespace gravelmor::platform::x11
