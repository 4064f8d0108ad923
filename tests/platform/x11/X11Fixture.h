#pragma once

// What the X11 backend tests share: a connection of the test's own (the "host"), windows made
// on it, synthesized input through XTest, pixels read back, and an event sink that records.

#include "platform/Display.h"
#include "platform/raster/Raster.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// gtest before Xlib: X.h's macros (None, Bool, Status) would break its templates.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#undef CursorShape
// clang-format on

namespace gravelmor::testing {

using platform::DevicePoint;
using platform::DeviceRect;

// Fills the whole window with one colour on every paint and records what it was told.
struct RecordingSink : platform::WindowEvents {
    platform::ColorRef fill = platform::makeColorRef(0x20, 0x60, 0xC0);
    int paints = 0;
    DeviceRect lastDirty;
    std::vector<DevicePoint> presses;
    struct Wheel {
        DevicePoint where;
        float distance;
    };
    std::vector<Wheel> wheels;
    // Run inside the press's and the wheel turn's delivery, where the display follows them.
    std::function<void()> whilePressed;
    std::function<void()> whileTurned;
    int destroyedCalls = 0;

    void paint(platform::Device& device, const DeviceRect& dirty) override {
        platform::Brush brush = platform::createSolidBrush(fill);
        device.fillRect({0, 0, 4096, 4096}, brush);
        platform::deleteBrush(brush);
        ++paints;
        lastDirty = dirty;
    }
    void buttonPressed(platform::Device&, DevicePoint where) override {
        presses.push_back(where);
        if (whilePressed) {
            whilePressed();
        }
    }
    void wheelTurned(DevicePoint where, float distance) override {
        wheels.push_back({where, distance});
        if (whileTurned) {
            whileTurned();
        }
    }
    bool dropped(const platform::DropData&, DevicePoint) override { return false; }
    std::optional<platform::EditFieldColors> editFieldColors() override { return std::nullopt; }
    void destroyed() override { ++destroyedCalls; }
};

// Rectangles compared (and printed) as left, top, right, bottom.
using Box = std::array<int, 4>;
inline Box box(const DeviceRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

inline std::uint32_t asPixel(platform::ColorRef c) {
    return platform::raster::toPixel(c);
}

class X11Test : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = XOpenDisplay(nullptr);
        ASSERT_NE(host_, nullptr) << "no X server at DISPLAY";
        // Stands for the host application's handler: the backend must never call it for its
        // own errors, and must leave it installed. The test's own connection may race with
        // windows that go away (a box closing while the tree is read); those are not counted.
        hostErrors() = 0;
        testConnection() = host_;
        previousHandler_ = XSetErrorHandler(&countingHandler);
    }

    void TearDown() override {
        if (host_) {
            XSync(host_, False);
            EXPECT_EQ(XSetErrorHandler(previousHandler_), &countingHandler)
                << "the backend left another error handler installed";
            EXPECT_EQ(hostErrors(), 0) << "an error reached the host's handler";
            XCloseDisplay(host_);
        }
    }

    static int& hostErrors() {
        static int count = 0;
        return count;
    }
    static ::Display*& testConnection() {
        static ::Display* connection = nullptr;
        return connection;
    }
    static int countingHandler(::Display* display, XErrorEvent*) {
        if (display != testConnection()) {
            ++hostErrors();
        }
        return 0;
    }

    // A mapped top-level window of the host, where it asks to be (no window manager runs).
    ::Window topLevel(int x, int y, int width, int height, unsigned long background = 0x808080) {
        return window(DefaultRootWindow(host_), x, y, width, height, background);
    }
    ::Window window(::Window parent, int x, int y, int width, int height,
                    unsigned long background = 0x808080) {
        const ::Window w = XCreateSimpleWindow(host_, parent, x, y, unsigned(width),
                                               unsigned(height), 0, 0, background);
        XMapWindow(host_, w);
        XSync(host_, False);
        return w;
    }

    // Pumps the display until the condition holds; false after five seconds (a loaded machine).
    template <class Condition> bool pumpUntil(platform::Display& display, Condition condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            display.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    template <class Condition> static bool waitUntil(Condition condition, int milliseconds = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // 0x00RRGGBB as the server shows it.
    std::uint32_t pixelAt(::Window w, int x, int y) {
        XImage* image = XGetImage(host_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return 0xFFFFFFFF;
        }
        const std::uint32_t p = std::uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }

    void moveTo(int rootX, int rootY) {
        XTestFakeMotionEvent(host_, -1, rootX, rootY, 0);
        XSync(host_, False);
    }
    void button(unsigned number, bool down) {
        XTestFakeButtonEvent(host_, number, down ? True : False, 0);
        XSync(host_, False);
    }
    void click(int rootX, int rootY, unsigned number = 1) {
        moveTo(rootX, rootY);
        button(number, true);
        button(number, false);
    }
    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(host_, XKeysymToKeycode(host_, symbol), down ? True : False, 0);
        XSync(host_, False);
    }

    int childCount(::Window w) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(host_, w, &root, &parent, &children, &count)) {
            return -1;
        }
        if (children) {
            XFree(children);
        }
        return int(count);
    }

    // The server's clients, by the base of their resource ids.
    std::vector<XID> clients() {
        int count = 0;
        XResClient* list = nullptr;
        std::vector<XID> bases;
        if (XResQueryClients(host_, &count, &list) && list) {
            for (int i = 0; i < count; ++i) {
                bases.push_back(list[i].resource_base);
            }
            XFree(list);
        }
        return bases;
    }
    XID clientOf(XID resource) {
        int count = 0;
        XResClient* list = nullptr;
        XID base = 0;
        if (XResQueryClients(host_, &count, &list) && list) {
            for (int i = 0; i < count; ++i) {
                if ((resource & ~list[i].resource_mask) == list[i].resource_base) {
                    base = list[i].resource_base;
                }
            }
            XFree(list);
        }
        return base;
    }
    // The client's server resources by type name (WINDOW, PIXMAP, GC, CURSOR, ...).
    std::map<std::string, int> resourcesOf(XID clientBase) {
        std::map<std::string, int> counts;
        int n = 0;
        XResType* types = nullptr;
        if (XResQueryClientResources(host_, clientBase, &n, &types) && types) {
            for (int i = 0; i < n; ++i) {
                char* name = XGetAtomName(host_, types[i].resource_type);
                counts[name ? name : "?"] = int(types[i].count);
                XFree(name);
            }
            XFree(types);
        }
        return counts;
    }

    ::Display* host_ = nullptr;
    XErrorHandler previousHandler_ = nullptr;
};

} // namespace gravelmor::testing
