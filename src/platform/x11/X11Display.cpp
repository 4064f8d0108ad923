#include "platform/x11/X11Backend.h"
#include "platform/x11/X11Dnd.h"
#include "platform/x11/X11Errors.h"

#include <X11/Xatom.h>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace gravelmor::platform {

namespace {
// The module's one connection, shared by every holder; it closes with the last one.
struct Shared {
    std::mutex mutex;
    std::weak_ptr<x11::X11Display> display;
};
Shared& shared() {
    static Shared s;
    return s;
}

// Shared memory needs the server on this machine: a display name with a host part is remote
// even when the extension is there.
bool localConnection(::Display* connection) {
    const char* name = DisplayString(connection);
    return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

} // namespace

namespace x11 {
namespace {
// X resource ids have 29 bits; Xlib would cut a wider value down to some other id.
bool validId(NativeWindow id) {
    return id != 0 && (id >> 29) == 0;
}
} // namespace

PixelFormat pixelFormat(::Display* connection, Screen* screen) {
    PixelFormat f;
    f.visual = DefaultVisualOfScreen(screen);
    f.depth = DefaultDepthOfScreen(screen);
    f.redMask = f.visual->red_mask;
    f.greenMask = f.visual->green_mask;
    f.blueMask = f.visual->blue_mask;
    int bitsPerPixel = 0;
    int count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(connection, &count)) {
        for (int i = 0; i < count; ++i) {
            if (formats[i].depth == f.depth) {
                bitsPerPixel = formats[i].bits_per_pixel;
            }
        }
        XFree(formats);
    }
    const bool littleEndian = std::endian::native == std::endian::little;
    f.direct = f.visual->c_class == TrueColor && bitsPerPixel == 32 &&
               (f.depth == 24 || f.depth == 32) && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 &&
               f.blueMask == 0xFF &&
               ImageByteOrder(connection) == (littleEndian ? LSBFirst : MSBFirst);
    return f;
}
} // namespace x11

std::shared_ptr<Display> acquireDisplay() {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    if (auto existing = s.display.lock()) {
        return existing;
    }
    auto display = x11::X11Display::open();
    s.display = display;
    return display;
}

bool drawsAtScales() {
    return true;
}

double screenScale(NativeWindow) {
    return 1.0;
}

std::uint32_t tickCount() {
    return x11::monotonicMilliseconds();
}

// Everything runs on the window thread (the host's editor thread), and each connection is used
// by one thread only, so Xlib's own locking (XInitThreads) is not needed.
void initialiseWindowThread() {}
void uninitialiseWindowThread() {}

namespace x11 {

std::shared_ptr<Display> currentDisplay() {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    return s.display.lock();
}

std::shared_ptr<X11Display> X11Display::open() {
    ::Display* connection = XOpenDisplay(nullptr);
    if (!connection) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "gravelmor: cannot open the X display \"%s\"\n", name ? name : "");
        return nullptr;
    }
    return std::make_shared<X11Display>(connection);
}

X11Display::X11Display(::Display* connection, bool allowSharedMemory) : connection_(connection) {
    adoptConnection(connection_);
    ErrorTrap trap(connection_);
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    sharedMemory_ = allowSharedMemory && localConnection(connection_) &&
                    XShmQueryExtension(connection_) &&
                    XShmQueryVersion(connection_, &major, &minor, &pixmaps);
}

X11Display::~X11Display() {
    {
        ErrorTrap trap(connection_);
        if (inputMethod_) {
            XCloseIM(inputMethod_);
        }
        if (clipboardOwner_ && usable()) {
            XDestroyWindow(connection_, clipboardOwner_);
        }
        XCloseDisplay(connection_);
    }
    releaseConnection(connection_);
}

bool X11Display::usable() const {
    return !isBroken(connection_);
}

std::unique_ptr<ChildWindow> X11Display::createChild(NativeWindow parent, const DeviceRect& rect,
                                                     WindowEvents& events, double scale) {
    if (!usable()) {
        std::fprintf(stderr, "gravelmor: the X display connection is broken\n");
        return nullptr;
    }
    ErrorTrap trap(connection_);
    XWindowAttributes parentAttributes{};
    if (!validId(parent) ||
        !XGetWindowAttributes(connection_, ::Window(parent), &parentAttributes) ||
        trap.error() != 0) {
        std::fprintf(stderr, "gravelmor: 0x%lx is not an X window\n",
                     static_cast<unsigned long>(parent));
        return nullptr;
    }
    const int width = std::max(1, rect.right - rect.left);
    const int height = std::max(1, rect.bottom - rect.top);
    const PixelFormat format = pixelFormat(connection_, parentAttributes.screen);

    // The default visual with a colormap and border of its own, so that a parent of another
    // depth (a composited host) is no obstacle; no background, so that exposing keeps the
    // pixels until our paint replaces them.
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.colormap = DefaultColormapOfScreen(parentAttributes.screen);
    // Motions with a button held and releases: what a tracking loop follows of a press (the
    // press's implicit grab sends them here wherever the pointer goes).
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | StructureNotifyMask;
    const ::Window window =
        XCreateWindow(connection_, ::Window(parent), rect.left, rect.top, unsigned(width),
                      unsigned(height), 0, format.depth, InputOutput, format.visual,
                      CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    XMapWindow(connection_, window);
    if (trap.sync() != 0) {
        // The parent went away between the two requests, or refused the child.
        XDestroyWindow(connection_, window);
        std::fprintf(stderr, "gravelmor: cannot create a window inside 0x%lx\n",
                     static_cast<unsigned long>(parent));
        return nullptr;
    }
    auto child = std::make_unique<X11ChildWindow>(shared_from_this(), window, format, width, height,
                                                  events, scale);
    windows_.push_back(child.get());
    return child;
}

void X11Display::forget(X11ChildWindow* window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

X11ChildWindow* X11Display::find(::Window id) const {
    for (X11ChildWindow* w : windows_) {
        if (w->window_ == id) {
            return w;
        }
    }
    return nullptr;
}

X11EditField* X11Display::findField(::Window id) const {
    for (X11EditField* f : fields_) {
        if (f->window_ == id) {
            return f;
        }
    }
    return nullptr;
}

void X11Display::forget(X11EditField* field) {
    fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end());
}

XIM X11Display::inputMethod() {
    if (!inputMethodTried_ && usable()) {
        inputMethodTried_ = true;
        ErrorTrap trap(connection_);
        // The modifiers name the user's input method (XMODIFIERS); without one, the locale's
        // own compose handling serves.
        if (XSupportsLocale()) {
            XSetLocaleModifiers("");
        }
        inputMethod_ = XOpenIM(connection_, nullptr, nullptr, nullptr);
        if (inputMethod_) {
            // An input method server that goes away takes its contexts with it.
            XIMCallback destroyed{};
            destroyed.client_data = reinterpret_cast<XPointer>(this);
            destroyed.callback = [](XIM, XPointer data, XPointer) {
                auto* self = reinterpret_cast<X11Display*>(data);
                self->inputMethod_ = nullptr;
                for (X11EditField* f : self->fields_) {
                    f->inputContext_ = nullptr;
                }
            };
            XSetIMValues(inputMethod_, XNDestroyCallback, &destroyed, nullptr);
        }
    }
    return inputMethod_;
}

void X11Display::copyToClipboard(const std::string& text, Time time) {
    if (!usable()) {
        return;
    }
    ErrorTrap trap(connection_);
    if (!clipboardOwner_) {
        // Never shown: it only answers the requests of the clipboard's readers.
        clipboardOwner_ = XCreateWindow(connection_, DefaultRootWindow(connection_), 0, 0, 1, 1, 0,
                                        0, InputOnly, CopyFromParent, 0, nullptr);
    }
    const Atom clipboard = XInternAtom(connection_, "CLIPBOARD", False);
    XSetSelectionOwner(connection_, clipboard, clipboardOwner_, time);
    if (XGetSelectionOwner(connection_, clipboard) == clipboardOwner_) {
        clipboardText_ = text;
    }
}

void X11Display::serveClipboard(const XSelectionRequestEvent& request) {
    const Atom targets = XInternAtom(connection_, "TARGETS", False);
    const Atom utf8 = XInternAtom(connection_, "UTF8_STRING", False);
    // Old clients name no property: the target's name serves as one.
    const Atom property = request.property != None ? request.property : request.target;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    if (request.selection == XInternAtom(connection_, "CLIPBOARD", False)) {
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8, XA_STRING};
            XChangeProperty(connection_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
            reply.property = property;
        } else if (request.target == utf8 || request.target == XA_STRING) {
            const std::string data = request.target == utf8 ? windows1252ToUtf8(clipboardText_)
                                                            : windows1252ToLatin1(clipboardText_);
            XChangeProperty(connection_, request.requestor, property, request.target, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                            int(data.size()));
            reply.property = property;
        }
    }
    XSendEvent(connection_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(connection_);
}

void X11Display::handle(XEvent& event) {
    if (event.type == MappingNotify) {
        // Keys typed after a keyboard change must be read with the new map.
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    // Drag messages may name the host's top-level that forwards drops to our window.
    for (X11ChildWindow* w : windows_) {
        if (w->alive_ && w->dnd_ && w->dnd_->handles(event)) {
            w->dnd_->handle(event, w->events_); // may delete w
            return;
        }
    }
    if (clipboardOwner_ && event.xany.window == clipboardOwner_) {
        if (event.type == SelectionRequest) {
            serveClipboard(event.xselectionrequest);
        } else if (event.type == SelectionClear) {
            clipboardText_.clear(); // another client's text now
        }
        return;
    }
    if (X11EditField* field = findField(event.xany.window)) {
        field->handle(event);
        return;
    }
    X11ChildWindow* window = find(event.xany.window);
    if (!window || !window->alive_) {
        return; // a window already deleted, or not ours
    }
    switch (event.type) {
    case Expose: {
        const XExposeEvent& e = event.xexpose;
        window->exposed({e.x, e.y, e.x + e.width, e.y + e.height});
        break;
    }
    case ButtonPress:
        deliverButton(*window, event.xbutton);
        break;
    case ConfigureNotify:
        // Resized by someone else (the parent's owner); our own resizes are known already.
        window->resizeSurface(event.xconfigure.width, event.xconfigure.height);
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == window->window_) {
            window->destroyedBySystem();
        }
        break;
    default:
        break;
    }
}

namespace {
// X's button masks, indexed by button number (Button1 .. Button5).
constexpr unsigned buttonMask(unsigned button) {
    return button >= Button1 && button <= Button5 ? Button1Mask << (button - Button1) : 0;
}
} // namespace

void X11Display::deliverButton(X11ChildWindow& window, const XButtonEvent& event) {
    // The wheel's buttons: 4 away from the user, 5 towards; 6 left, 7 right.
    float distance = 0.0f;
    switch (event.button) {
    case Button4:
    case 7:
        distance = 1.0f;
        break;
    case Button5:
    case 6:
        distance = -1.0f;
        break;
    default:
        if (event.button < Button1 || event.button > Button3) {
            return;
        }
        break;
    }
    // A press may be delivered from inside another's delivery (a modal loop that pumps).
    const std::optional<DeliveredPointer> outer = delivered_;
    DeliveredPointer pointer;
    pointer.window = event.window;
    pointer.root = {event.x_root, event.y_root};
    // The event's state is the one before it: the pressed button joins it.
    pointer.state = event.state;
    if (distance == 0.0f) {
        pointer.button = event.button;
        pointer.state |= buttonMask(event.button);
    }
    delivered_ = pointer;
    if (distance == 0.0f) {
        window.pressed({event.x, event.y}); // may delete the window
    } else {
        window.wheelTurned({event.x, event.y}, distance);
    }
    delivered_ = outer;
}

bool X11Display::gestureQueued() {
    struct Look {
        const DeliveredPointer* pointer;
        bool found = false;
    } look{&*delivered_};
    // Only looks: the event stays where it is.
    auto ofGesture = [](::Display*, XEvent* e, XPointer data) -> Bool {
        auto* l = reinterpret_cast<Look*>(data);
        if (e->xany.window == l->pointer->window &&
            (e->type == MotionNotify ||
             (e->type == ButtonRelease && e->xbutton.button == l->pointer->button))) {
            l->found = true;
        }
        return False;
    };
    XEvent event;
    XCheckIfEvent(connection_, &event, ofGesture, reinterpret_cast<XPointer>(&look));
    return look.found;
}

void X11Display::followPointer() {
    if (!delivered_ || delivered_->button == 0 || delivered_->released || !usable()) {
        return;
    }
    DeliveredPointer& pointer = *delivered_;
    // The first of the window's motions and releases in the queue, and after a motion only the
    // motions that follow it with the same state; the scan stops at anything else of the
    // gesture, so that nothing is taken out of order.
    struct Scan {
        const DeliveredPointer* pointer;
        bool afterMotion = false;
        unsigned motionState = 0;
        bool stopped = false;
    } scan{&pointer};
    auto next = [](::Display*, XEvent* e, XPointer data) -> Bool {
        auto* s = reinterpret_cast<Scan*>(data);
        if (s->stopped || e->xany.window != s->pointer->window) {
            return False;
        }
        if (e->type == MotionNotify) {
            if (!s->afterMotion || e->xmotion.state == s->motionState) {
                return True;
            }
        } else if (e->type == ButtonRelease && e->xbutton.button == s->pointer->button) {
            if (!s->afterMotion) {
                return True;
            }
        } else {
            return False;
        }
        s->stopped = true;
        return False;
    };
    ErrorTrap trap(connection_);
    XEvent event;
    while (!scan.stopped &&
           XCheckIfEvent(connection_, &event, next, reinterpret_cast<XPointer>(&scan))) {
        if (event.type == MotionNotify) {
            pointer.root = {event.xmotion.x_root, event.xmotion.y_root};
            pointer.state = event.xmotion.state;
            scan.afterMotion = true;
            scan.motionState = event.xmotion.state;
        } else {
            pointer.root = {event.xbutton.x_root, event.xbutton.y_root};
            pointer.state = event.xbutton.state & ~buttonMask(pointer.button);
            pointer.released = true;
            break;
        }
    }
}

void X11Display::paintAllPending() {
    // By id: a paint may delete any window, the one painted included.
    std::vector<::Window> ids;
    for (X11ChildWindow* w : windows_) {
        if (w->alive_ && w->paintPending()) {
            ids.push_back(w->window_);
        }
    }
    for (::Window id : ids) {
        if (X11ChildWindow* w = find(id); w && w->alive_ && w->paintPending()) {
            w->deliverPaint();
        }
    }
}

void X11Display::pump() {
    if (!usable()) {
        return;
    }
    // A sink may let go of the last holder while we dispatch to it.
    const auto self = weak_from_this().lock();
    ErrorTrap trap(connection_);
    while (usable() && XPending(connection_) > 0) {
        XEvent event;
        XNextEvent(connection_, &event);
        // The input method sees every event first; what it consumes (a compose sequence's
        // keys) is not ours.
        if (inputMethod_ && XFilterEvent(&event, None)) {
            continue;
        }
        handle(event);
    }
    if (usable()) {
        const std::uint32_t now = monotonicMilliseconds();
        for (X11ChildWindow* w : windows_) {
            if (w->dnd_) {
                w->dnd_->poll(now);
            }
        }
        paintAllPending();
        XFlush(connection_);
    }
}

bool X11Display::deliverOnePaint() {
    if (!usable()) {
        return false;
    }
    const auto self = weak_from_this().lock();
    ErrorTrap trap(connection_);
    // Collect every exposure that has arrived, with the size changes before them (a paint must
    // cover a grown window), and the end of our windows: a control tracking the mouse must hear
    // of it, as no release will reach a window that is gone. Other events stay queued for the
    // next pump.
    auto paintWork = [](::Display*, XEvent* e, XPointer display) -> Bool {
        if (e->type == DestroyNotify) {
            return reinterpret_cast<X11Display*>(display)->find(e->xdestroywindow.window) !=
                   nullptr;
        }
        return e->type == Expose || e->type == ConfigureNotify;
    };
    XEvent event;
    while (usable() &&
           XCheckIfEvent(connection_, &event, paintWork, reinterpret_cast<XPointer>(this))) {
        handle(event);
    }
    for (X11ChildWindow* w : windows_) {
        if (w->alive_ && w->paintPending()) {
            w->deliverPaint();
            XFlush(connection_);
            return true;
        }
    }
    return false;
}

namespace {
InputState fromMask(unsigned mask) {
    InputState state;
    state.left = (mask & Button1Mask) != 0;
    state.middle = (mask & Button2Mask) != 0;
    state.right = (mask & Button3Mask) != 0;
    state.shift = (mask & ShiftMask) != 0;
    state.control = (mask & ControlMask) != 0;
    state.alt = (mask & Mod1Mask) != 0;
    return state;
}

// The pointer's mask and root position now. On another screen the call answers false but still
// gives the position; the mask then counts as nothing held.
void queryPointer(::Display* connection, unsigned& mask, DevicePoint& root) {
    ::Window rootWindow = 0;
    ::Window child = 0;
    int x = 0, y = 0;
    if (!XQueryPointer(connection, DefaultRootWindow(connection), &rootWindow, &child, &root.x,
                       &root.y, &x, &y, &mask)) {
        mask = 0;
    }
}
} // namespace

InputState X11Display::inputState() {
    if (!usable()) {
        return {};
    }
    ErrorTrap trap(connection_);
    if (delivered_ && (!delivered_->followed || delivered_->button == 0)) {
        return fromMask(delivered_->state); // the press or the wheel step itself
    }
    // A round trip: every event the server sent before its answer is in the queue after it.
    unsigned mask = 0;
    DevicePoint root;
    queryPointer(connection_, mask, root);
    if (!delivered_) {
        return fromMask(mask);
    }
    if (!delivered_->released && gestureQueued()) {
        return fromMask(delivered_->state);
    }
    // The round trip saw the button up and no release of it waits here: another of our windows
    // took it (a menu that grabbed the pointer while the button was held), and the press is over.
    if (!delivered_->released && (mask & buttonMask(delivered_->button)) == 0) {
        delivered_->released = true;
        delivered_->state &= ~buttonMask(delivered_->button);
    }
    // Nothing of the gesture waits: its buttons as followed, and the keys as they are now, as no
    // event tells us of them (they go to the window with the keyboard focus).
    constexpr unsigned Buttons =
        Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
    return fromMask((delivered_->state & Buttons) | (mask & ~Buttons));
}

DevicePoint X11Display::cursorPosition() {
    if (!usable()) {
        return {};
    }
    if (delivered_) {
        followPointer();
        delivered_->followed = true;
        return delivered_->root;
    }
    ErrorTrap trap(connection_);
    unsigned mask = 0;
    DevicePoint root;
    queryPointer(connection_, mask, root);
    return root;
}

std::uint32_t monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms =
        std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

std::uint32_t X11Display::tickCount() {
    return monotonicMilliseconds();
}

void X11Display::sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

::Window X11Display::ownerWindow() {
    if (windows_.empty() || !usable()) {
        return 0;
    }
    ErrorTrap trap(connection_);
    // A window manager marks the client's own top-level with WM_STATE (its frame has none);
    // without a window manager the outermost window is the host's.
    const Atom wmState = XInternAtom(connection_, "WM_STATE", False);
    ::Window outermost = 0;
    ::Window managed = 0;
    for (NativeWindow w = windows_.front()->window_; w != 0; w = parentOf(w)) {
        outermost = ::Window(w);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(connection_, outermost, wmState, 0, 0, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success &&
            type != None) {
            managed = outermost;
        }
        if (data) {
            XFree(data);
        }
    }
    return managed ? managed : outermost;
}

void X11Display::showMessageBox(const char* text, const char* caption) {
    if (!runMessageBox(text, caption, ownerWindow())) {
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    }
}

NativeWindow X11Display::parentOf(NativeWindow window) {
    if (!usable() || !validId(window)) {
        return 0;
    }
    ErrorTrap trap(connection_);
    // A window that a window manager manages (it carries WM_STATE) is a client's top-level: the
    // window around it is the manager's frame, which belongs to no host and is the manager's to
    // size. The walk ends there, as it ends below the root without a manager.
    const Atom wmState = XInternAtom(connection_, "WM_STATE", True);
    if (wmState != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read =
            XGetWindowProperty(connection_, ::Window(window), wmState, 0, 0, False, AnyPropertyType,
                               &type, &format, &items, &after, &data) == Success;
        if (data) {
            XFree(data);
        }
        if (read && type != None) {
            return 0;
        }
    }
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(connection_, ::Window(window), &root, &parent, &children, &count)) {
        return 0;
    }
    if (children) {
        XFree(children);
    }
    return parent == root ? 0 : NativeWindow(parent);
}

std::string X11Display::className(NativeWindow window) {
    if (!usable() || !validId(window)) {
        return {};
    }
    ErrorTrap trap(connection_);
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(connection_, ::Window(window), &hint)) {
        if (hint.res_class) {
            name = hint.res_class;
        }
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}

DeviceRect X11Display::screenRect(NativeWindow window) {
    if (!usable() || !validId(window)) {
        return {};
    }
    ErrorTrap trap(connection_);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(connection_, ::Window(window), &a)) {
        return {};
    }
    int x = 0;
    int y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(connection_, ::Window(window), a.root, 0, 0, &x, &y, &child)) {
        return {};
    }
    // The border belongs to the window, as a window rectangle includes its frame on Windows.
    const int b = a.border_width;
    return {x - b, y - b, x + a.width + b, y + a.height + b};
}

void X11Display::resize(NativeWindow window, int width, int height) {
    if (!usable() || !validId(window)) {
        return;
    }
    ErrorTrap trap(connection_);
    if (X11ChildWindow* ours = find(::Window(window))) {
        ours->setSize(width, height);
        return;
    }
    // The size includes the border, as screenRect's does, so that the walk's margins add up.
    XWindowAttributes a{};
    if (!XGetWindowAttributes(connection_, ::Window(window), &a)) {
        return;
    }
    XResizeWindow(connection_, ::Window(window), unsigned(std::max(1, width - 2 * a.border_width)),
                  unsigned(std::max(1, height - 2 * a.border_width)));
    XFlush(connection_);
}

} // namespace x11
} // namespace gravelmor::platform
