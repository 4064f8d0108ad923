/*
 * Supplies drawing surfaces held in memory: one screen image with a single shared device, and
 * RasterWindow, which hands out devices over its own image.
 */
#include "platform/headless/Headless.h"
#include "platform/raster/Raster.h"

#include <algorithm>

namespace gravelmor::platform {

namespace {
struct Screen {
    raster::Image image{1024, 768, 0};
    // Declared after the image it points to, so it is built later and destroyed first.
    raster::RasterDevice device{&image};
};
Screen& screen() {
    static Screen s;
    return s;
}
} // namespace

Device* acquireScreenDevice() {
    return &screen().device;
}
void releaseScreenDevice(Device*) {}

namespace headless {

RasterWindow::RasterWindow(int screenX, int screenY, int width, int height)
    : image_(width, height, 0), x_(screenX), y_(screenY) {}

RasterWindow::~RasterWindow() = default;

DeviceRect RasterWindow::screenRect() {
    return {x_, y_, x_ + image_.width, y_ + image_.height};
}

Device* RasterWindow::acquireDevice() {
    // The window owns the device; the returned pointer is good until releaseDevice or the window's
    // end.
    devices_.push_back(std::make_unique<raster::RasterDevice>(&image_));
    ++devicesInUse_;
    return devices_.back().get();
}

void RasterWindow::releaseDevice(Device* device) {
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [device](const auto& d) { return d.get() == device; });
    if (it != devices_.end()) {
        devices_.erase(it);
        --devicesInUse_;
    }
}

void RasterWindow::moveTo(int screenX, int screenY) {
    x_ = screenX;
    y_ = screenY;
}

void setScreenSize(int width, int height) {
    // Assigned in place, so the screen device's pointer stays valid, but the old pixels are lost.
    screen().image = raster::Image(width, height, 0);
}

} // namespace headless
} // namespace gravelmor::platform
