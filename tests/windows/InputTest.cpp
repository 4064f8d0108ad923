// The toolkit's input queries on the Windows backend, fed with real input events: Wine keeps
// the asynchronous key state and the cursor of injected input as Windows does.
#include "../gui/ButtonCases.h"
#include "gui/DrawContext.h"
#include "platform/Display.h"
#include "platform/win32/Win32.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace gravelmor::gui {
namespace {

// SendInput returns how many events it inserted. The assertion leaves only this helper, so a test
// that calls it carries on after a failure.
void send(INPUT input) {
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u) << "error " << GetLastError();
}

void key(WORD virtualKey, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    // Zero flags mean a press; only the release has a flag of its own.
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    send(input);
}

void button(DWORD downFlag, DWORD upFlag, bool down) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? downFlag : upFlag;
    send(input);
}

// Presses (or releases) every button and key that the state names.
void apply(const platform::InputState& s, bool down) {
    if (s.left) {
        button(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, down);
    }
    if (s.middle) {
        button(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, down);
    }
    if (s.right) {
        button(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, down);
    }
    if (s.shift) {
        key(VK_SHIFT, down);
    }
    if (s.control) {
        key(VK_CONTROL, down);
    }
    if (s.alt) {
        // VK_MENU is the Windows name for the Alt key.
        key(VK_MENU, down);
    }
}

TEST(Win32Input, HeldButtonsAndKeysBecomeTheirBits) {
    const auto display = platform::acquireDisplay();
    ASSERT_NE(display, nullptr);
    DrawContext context(nullptr, nullptr, nullptr, display.get());
    for (const test::ButtonsCase& c : test::buttonsCases) {
        apply(c.state, true);
        EXPECT_EQ(context.getMouseButtons(), c.bits) << c.bits;
        // Injected state belongs to the whole desktop and outlasts the test, so each case releases
        // exactly what it pressed before the next begins.
        apply(c.state, false);
        EXPECT_EQ(context.getMouseButtons(), 0) << "after releasing " << c.bits;
    }
}

TEST(Win32Input, MouseLocationIsRelativeToTheWindowAndIgnoresTheOffset) {
    platform::win32::MemoryWindow window(100, 50, 40, 30);
    // The window's corner is at (100, 50), so the cursor is expected at 130 - 100 = 30 and 70 - 50
    // = 20. Had the offset of (5, 6) been applied as well, neither number would fit.
    ASSERT_TRUE(SetCursorPos(130, 70));
    const auto display = platform::acquireDisplay();
    DrawContext context(nullptr, nullptr, &window, display.get());
    context.setOffset({5, 6});
    Point p;
    context.getMouseLocation(p);
    EXPECT_EQ(p.h, 30);
    EXPECT_EQ(p.v, 20);
}

TEST(Win32Input, ContextWithoutWindowReportsScreenCoordinates) {
    ASSERT_TRUE(SetCursorPos(12, 345));
    const auto display = platform::acquireDisplay();
    // With no window there is no origin to subtract, so the cursor's screen position comes back
    // unchanged.
    DrawContext context(nullptr, nullptr, nullptr, display.get());
    Point p;
    context.getMouseLocation(p);
    EXPECT_EQ(p.h, 12);
    EXPECT_EQ(p.v, 345);
}

} // namespace
} // namespace gravelmor::gui
