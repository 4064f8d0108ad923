// editor: the editor's lifecycle in a real parent window: on the X display named by DISPLAY (an
// Xvfb in tests), or a Win32 window on Windows: open/idle/close cycles, a double close, a close
// without open, the parent destroyed before the close, idle without open. After each the instance
// must still play and the parent must hold no window of the editor's. A module without the editor
// flag is skipped.

#include "Context.h"
#include "Scenarios.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#endif

namespace kyxvalidate {

using namespace gravelmor::host;

namespace {

#if defined(_WIN32)

// Win32: parent windows of a class of our own on the desktop; their messages are pumped here.
class Screen {
public:
    bool open(Context&, std::string&) {
        WNDCLASSA c{};
        c.lpfnWndProc = &DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "KyxValidateParent";
        RegisterClassA(&c);
        return true;
    }
    void close() {}
};

class ParentWindow {
public:
    ParentWindow(Screen&, int width, int height) {
        window_ = CreateWindowExA(0, "KyxValidateParent", "kyx-validate",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                  height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        pump();
    }
    ~ParentWindow() { destroy(); }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    void* handle() const { return window_; }
    void destroy() {
        if (window_ != nullptr) {
            DestroyWindow(window_);
            window_ = nullptr;
            pump();
        }
    }
    unsigned children() {
        unsigned n = 0;
        for (HWND child = window_ != nullptr ? GetWindow(window_, GW_CHILD) : nullptr;
             child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            ++n;
        }
        return n;
    }
    void pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

private:
    HWND window_ = nullptr;
};

#else

// X errors on the validator's own connection are noted, not fatal: a parent destroyed on
// purpose makes some.
int onXError(Display*, XErrorEvent*) {
    return 0;
}

// X11: the display DISPLAY names, on a connection of the validator's own.
class Screen {
public:
    bool open(Context& c, std::string& why) {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') {
            why = "DISPLAY names no X display to open it on";
            return false;
        }
        c.call(AudioThread, "connecting to the X display %s", name);
        display_ = XOpenDisplay(name);
        if (display_ == nullptr) {
            why = std::string("the X display ") + name + " does not answer";
            return false;
        }
        XSetErrorHandler(&onXError);
        return true;
    }
    void close() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
    }
    Display* display() const { return display_; }

private:
    Display* display_ = nullptr;
};

class ParentWindow {
public:
    ParentWindow(Screen& screen, int width, int height) : display_(screen.display()) {
        const int number = DefaultScreen(display_);
        window_ =
            XCreateSimpleWindow(display_, RootWindow(display_, number), 0, 0,
                                static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                BlackPixel(display_, number), WhitePixel(display_, number));
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~ParentWindow() { destroy(); }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    void* handle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_)); }
    void destroy() {
        if (window_ != 0) {
            XDestroyWindow(display_, window_);
            XSync(display_, False);
            window_ = 0;
        }
    }
    // Windows the editor left inside the parent.
    unsigned children() {
        if (window_ == 0) {
            return 0;
        }
        XSync(display_, False);
        Window root = 0;
        Window parent = 0;
        Window* kids = nullptr;
        unsigned n = 0;
        if (XQueryTree(display_, window_, &root, &parent, &kids, &n) == 0) {
            return 0;
        }
        if (kids != nullptr) {
            XFree(kids);
        }
        return n;
    }
    void pump() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

private:
    Display* display_;
    Window window_ = 0;
};

#endif

struct Size {
    int width = 0;
    int height = 0;
};

bool editorSize(Context& c, Effect& e, Size& size) {
    Rect16* rect = nullptr;
    e.dispatch(OpEditorGetRect, 0, 0, &rect);
    c.addCases();
    if (rect == nullptr) {
        c.fail("OpEditorGetRect gives no rectangle although the module has an editor");
        return false;
    }
    size.width = rect->right - rect->left;
    size.height = rect->bottom - rect->top;
    if (size.width <= 0 || size.height <= 0 || size.width > 8192 || size.height > 8192) {
        c.fail("OpEditorGetRect gives an editor of %d x %d pixels", size.width, size.height);
        return false;
    }
    return true;
}

void openIn(Context& c, Effect& e, ParentWindow& parent, const char* when) {
    const std::intptr_t answer = e.dispatch(OpEditorOpen, 0, 0, parent.handle());
    c.addCases();
    if (answer == 0) {
        c.warn("OpEditorOpen answered 0 in a real parent window (%s)", when);
    }
}

void idle(Effect& e, ParentWindow* parent, int times) {
    for (int i = 0; i < times; ++i) {
        e.dispatch(OpEditorIdle);
        if (parent != nullptr) {
            parent->pump();
        }
    }
}

void checkEmpty(Context& c, ParentWindow& parent, const char* after) {
    const unsigned left = parent.children();
    c.addCases();
    if (left > 0) {
        c.fail("after %s the parent window still holds %u window(s) of the editor", after, left);
    }
}

} // namespace

void runEditor(Context& c) {
    auto e = c.instantiate();
    if (!e->hasEditor()) {
        c.skip("no editor: skipped (the record's editor flag is clear)");
        return;
    }
    Screen display;
    std::string why;
    if (!display.open(c, why)) {
        c.skip("the module has an editor, but %s", why.c_str());
        return;
    }
    e->configure(44100.0f, 512);
    Size size;
    if (!editorSize(c, *e, size)) {
        display.close();
        return;
    }

    // Open, idle, close, over and over in one parent.
    {
        ParentWindow parent(display, size.width, size.height);
        const int cycles = c.scaled(100, 10);
        for (int i = 0; i < cycles && !c.failed(); ++i) {
            openIn(c, *e, parent, "cycle");
            idle(*e, &parent, 3);
            e->dispatch(OpEditorClose);
            checkEmpty(c, parent, "an open/close cycle");
        }
        checkUsable(c, *e, "the open/close cycles");

        // A second close after the first.
        openIn(c, *e, parent, "before a double close");
        idle(*e, &parent, 2);
        e->dispatch(OpEditorClose);
        e->dispatch(OpEditorClose);
        checkEmpty(c, parent, "a double close");
        checkUsable(c, *e, "a double close");
    }

    // Close and idle on an instance whose editor was never opened.
    {
        auto fresh = c.instantiate();
        fresh->dispatch(OpEditorClose);
        idle(*fresh, nullptr, 5);
        c.addCases();
        checkUsable(c, *fresh, "a close and idles without open");
        // And it opens normally afterwards.
        ParentWindow parent(display, size.width, size.height);
        openIn(c, *fresh, parent, "after a close without open");
        idle(*fresh, &parent, 2);
        fresh->dispatch(OpEditorClose);
        checkEmpty(c, parent, "a close without open, then an open and close");
    }

    // The host destroys the parent window before it closes the editor.
    {
        ParentWindow parent(display, size.width, size.height);
        openIn(c, *e, parent, "before the parent goes");
        idle(*e, &parent, 2);
        parent.destroy();
        idle(*e, nullptr, 3);
        e->dispatch(OpEditorClose);
        c.addCases();
        checkUsable(c, *e, "a close after the parent window was destroyed");
        ParentWindow next(display, size.width, size.height);
        openIn(c, *e, next, "after the previous parent was destroyed");
        idle(*e, &next, 2);
        e->dispatch(OpEditorClose);
        checkEmpty(c, next, "reopening after a destroyed parent");
    }

    // The instance closed while its editor is open: the module must take the editor down.
    {
        auto open = c.instantiate();
        ParentWindow parent(display, size.width, size.height);
        openIn(c, *open, parent, "before the instance closes");
        idle(*open, &parent, 2);
        open->close();
        c.addCases();
        checkEmpty(c, parent, "closing the instance with its editor open");
    }
    display.close();
    c.setSummary(std::to_string(size.width) + " x " + std::to_string(size.height) + " editor");
}

} // namespace kyxvalidate
