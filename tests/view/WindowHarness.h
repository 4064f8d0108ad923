#pragma once

// kyx-view's window as a user's desktop sees it, on the test's own virtual X server: finding
// the tool's top-level window, reading its title and size, clicking and dragging in it with
// XTest, asking it to close as a window manager does, and reading PNG files back.

#include <X11/Xlib.h>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewtest {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint32_t at(int x, int y) const; // 0xRRGGBB
};

// Reads an 8-bit RGB or RGBA PNG file; empty on failure.
Image readPng(const std::string& path);

class Desktop {
public:
    // Connects to $DISPLAY; throws if it cannot.
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The mapped top-level window of class "kyx-view", once it is there.
    std::optional<::Window> waitForViewWindow(std::chrono::milliseconds timeout) {
        auto found = waitForWindowOfClass("kyx-view", timeout);
        return found ? std::optional<::Window>(found->window) : std::nullopt;
    }
    std::string title(::Window window);
    // Inside size; and the editor's window in it (the first child), if any.
    std::pair<int, int> size(::Window window);
    std::optional<::Window> firstChild(::Window window);
    // Waits until the window has the size.
    bool waitForSize(::Window window, int width, int height, std::chrono::milliseconds timeout);
    bool waitForTitle(::Window window, const std::string& part, std::chrono::milliseconds timeout);

    // Pointer actions at window coordinates.
    void click(::Window window, int x, int y, unsigned button = 1);
    void drag(::Window window, int x, int y, int dx, int dy, int steps);
    // The button held down at a point, the pointer moved while it is held, and let go.
    void press(::Window window, int x, int y);
    void moveTo(int rootX, int rootY);
    void release();
    // A mapped top-level window of the WM_CLASS class (a module's popup), with its place on
    // the screen, once it is there.
    struct Placed {
        ::Window window = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Placed> waitForWindowOfClass(const std::string& windowClass,
                                               std::chrono::milliseconds timeout);
    // A WM_DELETE_WINDOW message, as a window manager's close button sends it.
    void requestClose(::Window window);
    // A key pressed and let go (a keysym name: "Next", "F2", "s"), with Control held or not;
    // and a text typed key by key (letters, digits and . / - _ only).
    void key(const std::string& keysym, bool control = false);
    void type(const std::string& text);
    // The window's pixels as they are shown now.
    Image capture(::Window window);

    ::Display* connection() const { return display_; }

private:
    void rootPoint(::Window window, int x, int y, int& rx, int& ry);
    ::Display* display_ = nullptr;
};

} // namespace viewtest
