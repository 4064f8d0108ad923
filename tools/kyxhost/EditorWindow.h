#pragma once

// The parent window a host opens a module's editor in: a top-level X11 window on a connection
// of the host's own on Linux (the module opens its own), a Win32 window on Windows. The window
// follows the size of the editor's window inside it, and says when the user wants it closed.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kyxhost {

class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 8-bit red, green, blue per pixel, rows from the top.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    bool operator==(const Pixels& other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
};

class EditorWindow {
public:
    // A visible top-level window whose inside is width × height pixels for the editor, below a
    // bar of barHeight pixels that the host draws itself (where the window system gives it
    // one: on X11). Throws WindowError when there is no window system to open it on.
    static std::unique_ptr<EditorWindow> create(const std::string& title, int width, int height,
                                                int barHeight = 0);

    virtual ~EditorWindow() = default;

    // What OpEditorOpen is handed: the X11 Window id or the HWND.
    virtual void* nativeParent() const = 0;
    // The window the host's bar goes in, at the top of the inside (the bar's height, and the
    // editor's width); null without a bar.
    virtual void* barParent() const { return nullptr; }
    virtual int barHeight() const { return 0; }
    // Keys pressed in the window since the last call, for the host's shortcuts (X11 keysyms,
    // with Control held or not).
    struct Key {
        unsigned long symbol;
        bool control;
    };
    virtual std::vector<Key> takeKeys() { return {}; }
    virtual void setTitle(const std::string& title) = 0;

    // Handles every pending event without blocking: the close request, and the editor's window
    // changing size (the window follows it).
    virtual void pump() = 0;
    // Waits until an event is pending or the time is up.
    virtual void wait(int milliseconds) = 0;
    // A descriptor readable when events are pending (for a caller's poll), or -1.
    virtual int eventDescriptor() const = 0;
    // Makes sure the window system has seen everything sent so far.
    virtual void sync() = 0;

    // The user closed the window (WM_DELETE_WINDOW, WM_CLOSE), or it is gone.
    virtual bool closeRequested() const = 0;

    // The size of the inside, and how many windows the editor has in it (after sync()).
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual unsigned childWindows() = 0;
    bool hasEditorWindow() { return childWindows() > 0; }

    // The inside as it is shown now, the editor's window included.
    virtual Pixels capture() = 0;
};

// The window system a host opens several windows on, over one connection (X11), so that its
// windows come and go while the connection stays: the validator's parents.
class WindowSystem {
public:
    // Throws WindowError when there is none to open.
    static std::unique_ptr<WindowSystem> open();
    virtual ~WindowSystem() = default;
    virtual std::unique_ptr<EditorWindow> createWindow(const std::string& title, int width,
                                                       int height) = 0;
};

} // namespace kyxhost
