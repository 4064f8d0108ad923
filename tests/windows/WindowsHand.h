#pragma once

// What the Windows panel tests do as a user's hand and as a host's message loop: input injected
// through SendInput, the thread's messages dispatched, and the editor idled between them; and the
// host's window with the panel open in it.
#include "kyxhost/HostCallbackRecorder.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <windows.h>

namespace gravelmor::testing::windows {

inline void send(INPUT input) {
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u) << "error " << GetLastError();
}

inline void button(bool down) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    send(input);
}

inline void tap(WORD virtualKey) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    send(input);
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    send(input);
}

// A click at the screen point, the button held for the time given.
inline void clickAt(int x, int y, int milliseconds = 0) {
    ASSERT_TRUE(SetCursorPos(x, y));
    button(true);
    if (milliseconds > 0) {
        Sleep(DWORD(milliseconds));
    }
    button(false);
}

// Every message pending for the thread, as the host's loop handles them once it gets round.
inline void dispatchAll() {
    MSG message;
    for (int k = 0; k < 1000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++k) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// One turn of the host's loop: its messages, then the editor's idle.
inline void hostTurn(kyxhost::Instance& instance) {
    dispatchAll();
    instance.editorIdle();
}

// Host turns until the condition holds, for ten seconds at most.
template <class Condition> bool turnUntil(kyxhost::Instance& instance, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        hostTurn(instance);
        Sleep(10);
    }
    return true;
}

// The hand that chooses from the system's popup menu, a thread of its own (the menu's loop holds
// the host's thread while it is open): once the menu shows, a click at the point `where` picks
// from its rectangle, the button held for the time given. `appeared` tells whether it showed
// within ten seconds.
inline std::thread chooseFromMenu(std::atomic<bool>& appeared, std::function<POINT(RECT)> where,
                                  int milliseconds = 0) {
    return std::thread([&appeared, where = std::move(where), milliseconds] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        HWND menu = nullptr;
        while (std::chrono::steady_clock::now() < end &&
               ((menu = FindWindowA("#32768", nullptr)) == nullptr || !IsWindowVisible(menu))) {
            Sleep(5);
        }
        if (menu == nullptr) {
            return;
        }
        appeared = true;
        RECT r{};
        GetWindowRect(menu, &r);
        const POINT p = where(r);
        clickAt(p.x, p.y, milliseconds);
    });
}

// The module loaded through its file, and its editor open in a pop-up window of the host's on
// the screen, the panel's window inside it; the editor and the window close with the test.
template <class Base = ::testing::Test> class PanelInHostWindow : public Base {
protected:
    void load(const char* modulePath) {
        module_ = std::make_unique<kyxhost::Module>(kyxhost::Module::load(modulePath));
        instance_ = module_->instantiate(recorder_);
        ASSERT_TRUE(instance_);
    }
    // The host's window at (x, y), of the size given; the host turns a few times to show it.
    void openAt(int x, int y, int width, int height) {
        host_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, x, y, width, height,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(instance_->editorOpen(host_), 1);
        panel_ = GetWindow(host_, GW_CHILD);
        ASSERT_NE(panel_, nullptr);
        for (int i = 0; i < 5; ++i) {
            hostTurn();
        }
    }
    void TearDown() override {
        if (instance_) {
            instance_->editorClose();
            instance_.reset();
        }
        if (host_) {
            DestroyWindow(host_);
        }
        dispatchAll();
    }

    void hostTurn() { windows::hostTurn(*instance_); }
    template <class Condition> bool turnUntil(Condition condition) {
        return windows::turnUntil(*instance_, condition);
    }
    // The panel window's pixel at the point of its device.
    COLORREF pixelAt(int x, int y) const {
        HDC dc = GetDC(panel_);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(panel_, dc);
        return c;
    }

    std::shared_ptr<kyxhost::HostCallbackRecorder> recorder_ =
        std::make_shared<kyxhost::HostCallbackRecorder>();
    std::unique_ptr<kyxhost::Module> module_;
    std::unique_ptr<kyxhost::Instance> instance_;
    HWND host_ = nullptr;
    HWND panel_ = nullptr;
};

} // namespace gravelmor::testing::windows
