/*
 * Finds, drives and photographs windows through one X connection, which the Desktop constructor
 * opens and its methods share. The waiting methods ask the server again every 20 ms until the
 * state is there or the time is up. Pointer and key actions are XTest events, so they go to
 * whatever lies under the pointer or has the focus, and each ends with XSync: the server has then
 * taken the input, but the program under test may not have reacted yet, so callers wait for the
 * effect. Pictures from the screen and from PNG files end up in the same packed RGB form.
 */
#include "WindowHarness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <stdexcept>
#include <thread>

namespace viewtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Rows follow each other without padding, three bytes a pixel: with width 10, pixel (2, 1) starts
// at byte (1 * 10 + 2) * 3 = 36. The point must lie inside the picture.
std::uint32_t Image::at(int x, int y) const {
    const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return (std::uint32_t(rgb[i]) << 16) | (std::uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
}

Image readPng(const std::string& path) {
    Image out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return out;
    }
    // Set before the buffer is sized, since PNG_IMAGE_SIZE works from the format; libpng converts
    // other pixel layouts to it while reading.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return out;
    }
    // The size is filled in after the whole read has succeeded, so a width of 0 tells the caller
    // that it failed.
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb = std::move(pixels);
    return out;
}

Desktop::Desktop() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        // Throwing here means the destructor does not run, so it can close the display without a
        // null check.
        throw std::runtime_error("cannot open the test's X display");
    }
}

Desktop::~Desktop() {
    XCloseDisplay(display_);
}

// Looks at the direct children of the root window, whose positions are therefore screen positions.
// The body runs before the clock is checked, so even a zero timeout looks once.
std::optional<Desktop::Placed> Desktop::waitForWindowOfClass(const std::string& windowClass,
                                                             std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    do {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        std::optional<Placed> found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XClassHint hint{};
            XWindowAttributes a{};
            if (XGetClassHint(display_, children[i], &hint)) {
                const bool match = hint.res_class && windowClass == hint.res_class;
                XFree(hint.res_name);
                XFree(hint.res_class);
                // A window exists before it is mapped; until it is viewable it counts as not found
                // and the next round asks again.
                if (match && XGetWindowAttributes(display_, children[i], &a) &&
                    a.map_state == IsViewable) {
                    found = Placed{children[i], a.x, a.y, a.width, a.height};
                }
            }
        }
        if (children) {
            XFree(children);
        }
        if (found) {
            return found;
        }
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < end);
    return std::nullopt;
}

// Gives an empty string when the window has no name, which waitForTitle takes as "not yet".
std::string Desktop::title(::Window window) {
    char* name = nullptr;
    std::string text;
    if (XFetchName(display_, window, &name) && name) {
        text = name;
        XFree(name);
    }
    return text;
}

std::pair<int, int> Desktop::size(::Window window) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, window, &a);
    return {a.width, a.height};
}

std::optional<::Window> Desktop::firstChild(::Window window) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::optional<::Window> child;
    if (XQueryTree(display_, window, &root, &parent, &children, &count) && count > 0) {
        // XQueryTree lists children from the bottom of the stack up, so with several children this
        // is the lowest one.
        child = children[0];
    }
    if (children) {
        XFree(children);
    }
    return child;
}

bool Desktop::waitForSize(::Window window, int width, int height,
                          std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    // The size is checked before the deadline, so a window that reached it during the last sleep
    // still counts.
    while (size(window) != std::pair<int, int>{width, height}) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool Desktop::waitForTitle(::Window window, const std::string& part,
                           std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    // A substring is enough, and an empty part matches at once.
    while (title(window).find(part) == std::string::npos) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// XTest wants screen coordinates. They are asked for at each action, so a window that has moved is
// still hit.
void Desktop::rootPoint(::Window window, int x, int y, int& rx, int& ry) {
    ::Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rx, &ry, &child);
}

void Desktop::click(::Window window, int x, int y, unsigned button) {
    int rx = 0, ry = 0;
    rootPoint(window, x, y, rx, ry);
    XTestFakeMotionEvent(display_, -1, rx, ry, 0);
    XTestFakeButtonEvent(display_, button, True, 0);
    // The 20 ms delay keeps the button down for a moment between press and release.
    XTestFakeButtonEvent(display_, button, False, 20);
    XSync(display_, False);
}

void Desktop::drag(::Window window, int x, int y, int dx, int dy, int steps) {
    int rx = 0, ry = 0;
    rootPoint(window, x, y, rx, ry);
    XTestFakeMotionEvent(display_, -1, rx, ry, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XSync(display_, False);
    for (int i = 1; i <= steps; ++i) {
        // Paced so that the module's tracking loop sees the pointer move in steps.
        XTestFakeMotionEvent(display_, -1, rx + dx * i / steps, ry + dy * i / steps, 15);
        XSync(display_, False);
    }
    XTestFakeButtonEvent(display_, 1, False, 50);
    XSync(display_, False);
}

// Leaves button 1 down on the server, so a call to release() has to follow before other pointer
// actions.
void Desktop::press(::Window window, int x, int y) {
    int rx = 0, ry = 0;
    rootPoint(window, x, y, rx, ry);
    XTestFakeMotionEvent(display_, -1, rx, ry, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XSync(display_, False);
}

// Takes screen coordinates, unlike press(), so the pointer can be led outside the window while the
// button is held.
void Desktop::moveTo(int rootX, int rootY) {
    XTestFakeMotionEvent(display_, -1, rootX, rootY, 0);
    XSync(display_, False);
}

void Desktop::release() {
    XTestFakeButtonEvent(display_, 1, False, 0);
    XSync(display_, False);
}

void Desktop::requestClose(::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window. That client
    // decides what to do; nothing is destroyed here.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void Desktop::key(const std::string& keysym, bool control) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym.c_str()));
    const KeyCode ctrl = XKeysymToKeycode(display_, XStringToKeysym("Control_L"));
    // Control goes down before the key and up after it, so the key arrives as a combination.
    if (control) {
        XTestFakeKeyEvent(display_, ctrl, True, 0);
    }
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 10);
    if (control) {
        XTestFakeKeyEvent(display_, ctrl, False, 0);
    }
    XSync(display_, False);
}

void Desktop::type(const std::string& text) {
    for (const char c : text) {
        // XStringToKeysym wants names for punctuation, while letters and digits are their own
        // names.
        const std::string name = c == '.'   ? "period"
                                 : c == '/' ? "slash"
                                 : c == '-' ? "minus"
                                 : c == '_' ? "underscore"
                                            : std::string(1, c);
        const KeyCode shift = XKeysymToKeycode(display_, XStringToKeysym("Shift_L"));
        // The underscore is taken to share its key with the minus sign, and a key code carries no
        // shift state, so Shift is held around it.
        const bool shifted = c == '_';
        if (shifted) {
            XTestFakeKeyEvent(display_, shift, True, 0);
        }
        key(name);
        if (shifted) {
            XTestFakeKeyEvent(display_, shift, False, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Image Desktop::capture(::Window window) {
    Image image;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, window, &a)) {
        return image;
    }
    XImage* x = XGetImage(display_, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes,
                          ZPixmap);
    if (x == nullptr) {
        return image;
    }
    // Set once the pixels are in hand, so a failed capture returns an empty picture.
    image.width = a.width;
    image.height = a.height;
    for (int y = 0; y < a.height; ++y) {
        for (int xx = 0; xx < a.width; ++xx) {
            // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x123456
            // becomes 0x12, 0x34, 0x56.
            const unsigned long p = XGetPixel(x, xx, y);
            image.rgb.push_back(std::uint8_t(p >> 16));
            image.rgb.push_back(std::uint8_t(p >> 8));
            image.rgb.push_back(std::uint8_t(p));
        }
    }
    XDestroyImage(x);
    return image;
}

} // namespace viewtest
