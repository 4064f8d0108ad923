/*
 * Fills a test window with one colour and reads it back pixel by pixel to tell what drawing
 * changed. The reads go through the device the constructor acquires, and the destructor returns it
 * while the window still exists, because members are destroyed after the destructor body. A pixel
 * painted in the background colour itself counts as untouched.
 */
#include "TestWindow.h"

#include <algorithm>

namespace gravelmor::gui::test {

PaintTarget::PaintTarget(int width, int height, Color background, int screenX, int screenY)
    : window_(makeTestWindow(screenX, screenY, width, height)), width_(width), height_(height),
      background_(toColorRef(background)) {
    device_ = window_->acquireDevice();
    platform::Brush brush = platform::createSolidBrush(background_);
    device_->fillRect({0, 0, width, height}, brush);
    platform::deleteBrush(brush);
}

PaintTarget::~PaintTarget() {
    window_->releaseDevice(device_);
}

std::vector<platform::ColorRef> PaintTarget::snapshot() {
    std::vector<platform::ColorRef> pixels;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            pixels.push_back(pixel(x, y));
        }
    }
    return pixels;
}

platform::DeviceRect PaintTarget::paintedBox() {
    // Starts inverted so the first painted pixel sets all four edges: a single pixel at (3, 4)
    // gives {3, 4, 4, 5}.
    platform::DeviceRect box{width_, height_, 0, 0};
    bool any = false;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (!isBackground(x, y)) {
                any = true;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return any ? box : platform::DeviceRect{};
}

int PaintTarget::paintedCount() {
    int count = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            count += isBackground(x, y) ? 0 : 1;
        }
    }
    return count;
}

} // namespace gravelmor::gui::test
