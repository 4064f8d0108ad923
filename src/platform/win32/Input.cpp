#include "platform/Input.h"

#include <windows.h>

namespace gravelmor::platform {

namespace {
bool down(int key) {
    // The high bit: down at the moment of the call.
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}
} // namespace

InputState inputState() {
    InputState state;
    state.left = down(VK_LBUTTON);
    state.middle = down(VK_MBUTTON);
    state.right = down(VK_RBUTTON);
    state.shift = down(VK_SHIFT);
    state.control = down(VK_CONTROL);
    state.alt = down(VK_MENU);
    return state;
}

DevicePoint cursorPosition() {
    POINT p{};
    GetCursorPos(&p);
    return {p.x, p.y};
}

} // namespace gravelmor::platform
