#include "TestWindow.h"
#include "platform/headless/Headless.h"

namespace gravelmor::gui::test {

std::unique_ptr<platform::Window> makeTestWindow(int screenX, int screenY, int width, int height) {
    return std::make_unique<platform::headless::RasterWindow>(screenX, screenY, width, height);
}

} // namespace gravelmor::gui::test
