/*
 * Shows the fixture editor as an X11 child window over its own display connection. The first
 * open() connects; the connection outlives close(), serves any later open() and ends in the
 * destructor. Input and exposures wait in the connection's queue until the host calls idle(),
 * which turns those of the current window into calls of paint, pressed, dragged and released. A
 * window of 0 means closed, and drawing then does nothing.
 */
#include "FixtureEditor.h"

#include <X11/Xlib.h>

namespace testsupport {

using gravelmor::host::Rect16;

namespace {

// Xlib's default handler prints the error and exits the process; returning lets the program go on.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

struct FixtureEditor::Native {
    Display* display = nullptr;
    Window window = 0;
    GC gc{};
};

FixtureEditor::FixtureEditor(gravelmor::host::AudioEffectBase* effect,
                             const FixtureEditorLook& look)
    : EditorInterface(effect), look_(look), rect_{0, 0, static_cast<std::int16_t>(look.height),
                                                  static_cast<std::int16_t>(look.width)},
      native_(new Native) {}

FixtureEditor::~FixtureEditor() {
    close();
    if (native_->display != nullptr) {
        XCloseDisplay(native_->display);
    }
    delete native_;
}

int FixtureEditor::getRect(Rect16** out) {
    *out = &rect_;
    return 1;
}

int FixtureEditor::open(void* parent) {
    EditorInterface::open(parent);
    Native& n = *native_;
    if (n.display == nullptr) {
        if (look_.ignoreXErrors) {
            // Xlib has one error handler for the whole process, not one per connection, so this
            // replaces the host's too.
            XSetErrorHandler(&ignoreXErrors);
        }
        n.display = XOpenDisplay(nullptr);
    }
    if (n.display == nullptr || parent == nullptr) {
        return 0;
    }
    rect_ = Rect16{0, 0, static_cast<std::int16_t>(look_.height),
                   static_cast<std::int16_t>(look_.width)};
    n.window = XCreateSimpleWindow(
        n.display, static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent)), 0, 0,
        unsigned(look_.width), unsigned(look_.height), 0, 0, look_.background);
    // Button1MotionMask reports motion only while the left button is down, so idle() can call
    // dragged() without looking at the button.
    XSelectInput(n.display, n.window,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask);
    n.gc = XCreateGC(n.display, n.window, 0, nullptr);
    XMapWindow(n.display, n.window);
    XFlush(n.display);
    return 1;
}

void FixtureEditor::close() {
    Native& n = *native_;
    if (n.display != nullptr && n.window != 0) {
        XFreeGC(n.display, n.gc);
        if (!look_.leaveWindowOnClose) {
            XDestroyWindow(n.display, n.window);
        }
        // Waits until the server has carried out the requests, so a host that looks over another
        // connection afterwards sees their result. False keeps the queued events.
        XSync(n.display, False);
    }
    n.window = 0;
}

bool FixtureEditor::isOpen() const {
    return native_->window != 0;
}

void FixtureEditor::idle() {
    Native& n = *native_;
    if (n.display == nullptr) {
        return;
    }
    while (XPending(n.display) > 0) {
        XEvent event;
        XNextEvent(n.display, &event);
        // Events of a window closed meanwhile may still be queued, and a handler called from this
        // very loop may close the editor.
        if (n.window == 0 || event.xany.window != n.window) {
            continue;
        }
        switch (event.type) {
        case Expose:
            paint();
            break;
        case ButtonPress:
            // The wheel arrives as buttons 4 and 5, which are dropped here.
            if (event.xbutton.button == Button1 || event.xbutton.button == Button3) {
                pressed(event.xbutton.button == Button1 ? Button::Left : Button::Right,
                        event.xbutton.x);
            }
            break;
        case MotionNotify:
            dragged(event.xmotion.x);
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1 || event.xbutton.button == Button3) {
                released(event.xbutton.button == Button1 ? Button::Left : Button::Right);
            }
            break;
        default:
            break;
        }
    }
    XFlush(n.display);
}

void FixtureEditor::fill(int x, int y, int width, int height, unsigned long rgb) {
    Native& n = *native_;
    if (n.window == 0 || width <= 0 || height <= 0) {
        return;
    }
    XSetForeground(n.display, n.gc, rgb);
    XFillRectangle(n.display, n.window, n.gc, x, y, unsigned(width), unsigned(height));
}

void FixtureEditor::redraw() {
    if (isOpen()) {
        // Unlike before an Expose, the server has not painted the background, so it is filled here
        // first.
        fill(0, 0, rect_.right, rect_.bottom, look_.background);
        paint();
        XFlush(native_->display);
    }
}

void FixtureEditor::resize(int width, int height, bool rectangleToo) {
    if (rectangleToo) {
        rect_.right = static_cast<std::int16_t>(width);
        rect_.bottom = static_cast<std::int16_t>(height);
    }
    if (isOpen()) {
        XResizeWindow(native_->display, native_->window, unsigned(width), unsigned(height));
    }
}

} // namespace testsupport
