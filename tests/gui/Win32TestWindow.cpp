/*
 * Backs the window tests' shared factory and live surface count with the Win32 platform layer's
 * memory window and counter.
 */
#include "TestWindow.h"
#include "platform/win32/Win32.h"

namespace gravelmor::gui::test {

std::unique_ptr<platform::Window> makeTestWindow(int screenX, int screenY, int width, int height) {
    return std::make_unique<platform::win32::MemoryWindow>(screenX, screenY, width, height);
}

int liveSurfaceCount() {
    return platform::win32::liveSurfaceCount();
}

} // namespace gravelmor::gui::test
