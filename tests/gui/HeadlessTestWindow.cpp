/*
 * Backs the test window and the live surface count with the headless and raster platforms, so
 * tests need no real screen.
 */
#include "TestWindow.h"
#include "platform/headless/Headless.h"
#include "platform/raster/Raster.h"

namespace gravelmor::gui::test {

std::unique_ptr<platform::Window> makeTestWindow(int screenX, int screenY, int width, int height) {
    return std::make_unique<platform::headless::RasterWindow>(screenX, screenY, width, height);
}

int liveSurfaceCount() {
    return platform::raster::liveSurfaceCount();
}

} // namespace gravelmor::gui::test
