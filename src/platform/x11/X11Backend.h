#pragma once

#include "platform/Display.h"
#include "platform/raster/Image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <array>
#include <memory>
#include <vector>

// X.h names a query class CursorShape; the seam's enum of that name wins.
#undef CursorShape

// The X11 backend's classes; only the backend and its tests include this header.
namespace gravelmor::platform::x11 {

class X11ChildWindow;
class XdndReceiver;

// The horizontal border of a dialog frame as the frame's resize walk sees it. X has no such
// system metric; this is the Windows default, so that a host window wrapping the frame with a
// 3-pixel border on each side is the last one the walk grows, on both systems.
constexpr int DialogFrameHeight = 3;

// How a window's pixels travel to the server: the raster image's 0x00RRGGBB words as they are
// (a 24- or 32-bit TrueColor visual in the machine's byte order), or converted pixel by pixel.
struct PixelFormat {
    Visual* visual = nullptr;
    int depth = 0;
    bool direct = false;
    unsigned long redMask = 0, greenMask = 0, blueMask = 0;
};

class X11Display final : public Display, public std::enable_shared_from_this<X11Display> {
public:
    // Null when no server is reachable.
    static std::shared_ptr<X11Display> open();
    // Takes the connection over. Without shared memory every window is shown with XPutImage
    // (tests see both paths on one server).
    X11Display(::Display* connection, bool allowSharedMemory = true);
    ~X11Display() override;

    std::unique_ptr<ChildWindow> createChild(NativeWindow parent, const DeviceRect& rect,
                                             WindowEvents& events) override;
    void pump() override;
    bool deliverOnePaint() override;
    InputState inputState() override;
    DevicePoint cursorPosition() override;
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t milliseconds) override;
    void showMessageBox(const char* text, const char* caption) override;
    NativeWindow parentOf(NativeWindow window) override;
    std::string className(NativeWindow window) override;
    DeviceRect screenRect(NativeWindow window) override;
    void resize(NativeWindow window, int width, int height) override;
    int dialogFrameHeight() override { return DialogFrameHeight; }
    std::optional<int> popupMenu(const std::vector<MenuItem>& items, DevicePoint screen) override;
    std::unique_ptr<EditField> openEditField(ChildWindow& window, const EditFieldSpec& spec,
                                             EditFieldEvents& events) override;

    ::Display* connection() const { return connection_; }
    // False once the server has gone away; every call then does nothing.
    bool usable() const;
    // Whether windows are shown through shared memory.
    bool sharedMemory() const { return sharedMemory_; }

private:
    friend class X11ChildWindow;
    class XdndReceiver;
    void forget(X11ChildWindow* window);
    X11ChildWindow* find(::Window id) const;
    // The host's top-level window around our first window, or 0.
    ::Window ownerWindow();
    void handle(XEvent& event);
    // Every window with a pending paint gets it.
    void paintAllPending();

    ::Display* connection_;
    bool sharedMemory_ = false;
    std::vector<X11ChildWindow*> windows_;
};

class X11ChildWindow final : public ChildWindow {
public:
    X11ChildWindow(std::shared_ptr<X11Display> display, ::Window window, const PixelFormat& format,
                   int width, int height, WindowEvents& events);
    ~X11ChildWindow() override;

    DeviceRect screenRect() override;
    Device* acquireDevice() override;
    void releaseDevice(Device* device) override;
    NativeWindow handle() const override { return window_; }
    void setSize(int width, int height) override;
    void invalidate(const DeviceRect& rect) override;
    void setCursor(CursorShape shape) override;
    bool acceptDrops(bool accept) override;

    bool alive() const { return alive_; }
    bool paintPending() const { return pending_.right > pending_.left; }

private:
    friend class X11Display;
    // The window system's events, from the display's dispatch.
    void exposed(const DeviceRect& rect);
    void deliverPaint();
    void pressed(DevicePoint where);
    void destroyedBySystem();
    void resizeSurface(int width, int height);
    // Puts the rectangle of the image on the window.
    void show(const DeviceRect& rect);
    void createSharedImage();
    void destroySharedImage();
    void freeCursors();

    std::shared_ptr<X11Display> display_;
    ::Window window_;
    PixelFormat format_;
    WindowEvents& events_;
    bool alive_ = true;
    raster::Image image_;
    DeviceRect pending_;
    std::vector<std::unique_ptr<Device>> devices_;
    // Shared-memory image of the window's size; nothing when the server reads no shared memory.
    XShmSegmentInfo shm_{};
    XImage* shmImage_ = nullptr;
    // The server may still be reading the segment from the previous put.
    bool shmBusy_ = false;
    std::array<Cursor, 7> cursors_{};
    GC gc_ = nullptr;
    // Cleared when the object goes, so that code that called out to the sink can tell whether
    // the sink deleted the window meanwhile.
    std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
    // The drop target while the window accepts drops.
    std::unique_ptr<XdndReceiver> dnd_;
};

// Runs a modal message box on a connection of its own; false when no server is reachable. With
// an owner (a top-level window), window managers keep the box above it and mark it modal.
bool runMessageBox(const char* text, const char* caption, ::Window owner = 0);

// Geometry of the message box, which the tests need to find its button.
constexpr int MessageBoxButtonWidth = 80;
constexpr int MessageBoxButtonHeight = 26;
constexpr int MessageBoxMargin = 16;
inline DeviceRect messageBoxButton(int windowWidth, int windowHeight) {
    const int left = (windowWidth - MessageBoxButtonWidth) / 2;
    const int top = windowHeight - MessageBoxMargin - MessageBoxButtonHeight;
    return {left, top, left + MessageBoxButtonWidth, top + MessageBoxButtonHeight};
}

// CLOCK_MONOTONIC in milliseconds, wrapping at 32 bits.
std::uint32_t monotonicMilliseconds();

// The display a frame holds now, without opening one.
std::shared_ptr<Display> currentDisplay();

} // namespace gravelmor::platform::x11
