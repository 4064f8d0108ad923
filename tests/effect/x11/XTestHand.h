#pragma once

// What the X11 panel tests do as a user's hand, through XTest, and what they look for on the
// screen: a window's children and the popup menus shown; and their host, with a window for the
// editor. Included after gtest: X.h's macros would break its templates.
#include "PanelPlaces.h"
#include "kyxhost/HostCallbackRecorder.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace gravelmor::testing::x11 {

// The children of a window; none when it has gone.
inline std::vector<::Window> childrenOf(Display* d, ::Window w) {
    ::Window root = 0, parent = 0;
    ::Window* list = nullptr;
    unsigned count = 0;
    std::vector<::Window> out;
    if (XQueryTree(d, w, &root, &parent, &list, &count)) {
        out.assign(list, list + count);
    }
    if (list) {
        XFree(list);
    }
    return out;
}

// The popup menus on the screen: override-redirect windows mapped at the top level.
inline std::vector<XWindowAttributes> menusOn(Display* d) {
    // The server held still meanwhile: a window listed must not go before it is asked about.
    std::vector<XWindowAttributes> found;
    XGrabServer(d);
    for (::Window w : childrenOf(d, DefaultRootWindow(d))) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.override_redirect) {
            found.push_back(a);
        }
    }
    XUngrabServer(d);
    XSync(d, False);
    return found;
}

// The user's hand on a connection of the caller's: points are relative to an origin on the
// screen (the host window's corner) unless they are the screen's. Each gesture is seen by the
// server before the call returns.
class Hand {
public:
    explicit Hand(Display* d, int originX = 0, int originY = 0)
        : d_(d), originX_(originX), originY_(originY) {}

    void moveTo(int x, int y) { moveToScreen(originX_ + x, originY_ + y); }
    void moveTo(panel::Spot s) { moveTo(s.x, s.y); }
    void moveToScreen(int x, int y) {
        XTestFakeMotionEvent(d_, -1, x, y, 0);
        XSync(d_, False);
    }
    void button(bool down, unsigned button = 1) {
        XTestFakeButtonEvent(d_, button, down ? True : False, 0);
        XSync(d_, False);
    }
    // A press held for the time given, then released.
    void press(int milliseconds = 0, unsigned which = 1) {
        button(true, which);
        if (milliseconds > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        }
        button(false, which);
    }
    void click(panel::Spot s, int milliseconds = 0) {
        moveTo(s);
        press(milliseconds);
    }
    // One step of the wheel (buttons 4 and 5 vertical, 6 and 7 horizontal), Shift held or not.
    void wheel(panel::Spot s, unsigned button, bool shift = false) {
        moveTo(s);
        const KeyCode shiftKey = XKeysymToKeycode(d_, XK_Shift_L);
        if (shift) {
            XTestFakeKeyEvent(d_, shiftKey, True, 0);
        }
        XTestFakeButtonEvent(d_, button, True, 0);
        XTestFakeButtonEvent(d_, button, False, 0);
        if (shift) {
            XTestFakeKeyEvent(d_, shiftKey, False, 0);
        }
        XSync(d_, False);
    }
    void tap(KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(d_, symbol);
        XTestFakeKeyEvent(d_, code, True, 0);
        XTestFakeKeyEvent(d_, code, False, 0);
        XSync(d_, False);
    }

private:
    Display* d_;
    int originX_;
    int originY_;
};

// The hand that chooses from a popup menu, a thread on a connection of its own (the menu's loop
// holds the host's thread while it is open): once one menu shows, a press held for the time
// given at the screen point `where` answers for it, then the hand waits for the menu to go.
// `appeared` tells whether a menu showed within ten seconds, `done` that the hand is through.
inline std::thread
chooseFromMenu(std::atomic<bool>& done, std::atomic<bool>& appeared,
               std::function<std::pair<int, int>(const XWindowAttributes&)> where,
               int milliseconds = 0) {
    return std::thread([&done, &appeared, where = std::move(where), milliseconds] {
        Display* d = XOpenDisplay(nullptr);
        if (d != nullptr) {
            Hand hand(d);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            std::vector<XWindowAttributes> menus;
            while ((menus = menusOn(d)).size() != 1 && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (menus.size() == 1) {
                appeared = true;
                const auto [x, y] = where(menus[0]);
                hand.moveToScreen(x, y);
                hand.press(milliseconds);
                while (!menusOn(d).empty() && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
            XCloseDisplay(d);
        }
        done = true;
    });
}

// A host of the test's own on the X server at DISPLAY: the module loaded from its file, a
// top-level window of the host's for the editor, and idles until a condition holds; the editor
// and the window close with the test. A test's idle() sets the host's rhythm.
template <class Base = ::testing::Test> class ModuleInHostWindow : public Base {
protected:
    void load(const char* modulePath) {
        x_ = XOpenDisplay(nullptr);
        ASSERT_NE(x_, nullptr) << "no X server at DISPLAY";
        module_ = std::make_unique<kyxhost::Module>(kyxhost::Module::load(modulePath));
        instance_ = module_->instantiate(recorder_);
        ASSERT_TRUE(instance_);
    }
    // The host's window at (x, y) on the screen, grey, mapped.
    void makeHostWindow(int x, int y, int width, int height) {
        parent_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), x, y, unsigned(width),
                                      unsigned(height), 0, 0, 0x808080);
        XMapWindow(x_, parent_);
        XSync(x_, False);
    }
    void TearDown() override {
        if (instance_) {
            instance_->editorClose();
            instance_.reset();
        }
        if (x_) {
            XDestroyWindow(x_, parent_);
            XCloseDisplay(x_);
        }
    }

    // One idle of the host.
    virtual void idle() { instance_->editorIdle(); }
    // Idles until the condition holds; false after ten seconds (a loaded machine).
    template <class Condition> bool idleUntil(Condition condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            idle();
        }
        return true;
    }

    Display* x_ = nullptr;
    ::Window parent_ = 0;
    std::shared_ptr<kyxhost::HostCallbackRecorder> recorder_ =
        std::make_shared<kyxhost::HostCallbackRecorder>();
    std::unique_ptr<kyxhost::Module> module_;
    std::unique_ptr<kyxhost::Instance> instance_;
};

} // namespace gravelmor::testing::x11
