#pragma once

#include "gui/DrawContext.h"
#include "platform/Window.h"

#include <memory>
#include <vector>

// A window to draw into for the drawing tests, and pixel reads through the device, so that the
// same tests run on every backend that can make a window.
namespace gravelmor::gui::test {

std::unique_ptr<platform::Window> makeTestWindow(int screenX, int screenY, int width, int height);

// Surfaces the backend holds now (bitmaps, masks, off-screen surfaces), to see them freed.
int liveSurfaceCount();

// A window of one colour with a device acquired for the test's lifetime.
class PaintTarget {
public:
    PaintTarget(int width, int height, Color background = BlueColor, int screenX = 0,
                int screenY = 0);
    ~PaintTarget();

    platform::Window* window() { return window_.get(); }
    platform::Device* device() { return device_; }
    int width() const { return width_; }
    int height() const { return height_; }

    platform::ColorRef pixel(int x, int y) { return device_->pixel(x, y); }
    bool isBackground(int x, int y) { return pixel(x, y) == background_; }
    // Every pixel as ColorRef, row by row.
    std::vector<platform::ColorRef> snapshot();
    // The smallest rectangle (right and bottom exclusive) holding every pixel that is not the
    // background; empty (all zero) when nothing was painted.
    platform::DeviceRect paintedBox();
    int paintedCount();

private:
    std::unique_ptr<platform::Window> window_;
    platform::Device* device_;
    int width_;
    int height_;
    platform::ColorRef background_;
};

} // namespace gravelmor::gui::test
