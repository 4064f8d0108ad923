#pragma once

// What the Windows panel tests do as a user's hand and as a host's message loop: input injected
// through SendInput, the thread's messages dispatched, and the editor idled between them.
#include "kyxhost/Instance.h"

#include <chrono>
#include <gtest/gtest.h>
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

} // namespace gravelmor::testing::windows
