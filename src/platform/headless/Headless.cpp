#include "platform/headless/Headless.h"

#include "platform/Clock.h"
#include "platform/raster/Raster.h"

#include <algorithm>
#include <deque>
#include <png.h>

namespace gravelmor::platform {

namespace {
struct InputScript {
    headless::InputStep current;
    std::deque<headless::InputStep> pending;
};
InputScript& input() {
    static InputScript script;
    return script;
}

std::uint32_t ticks = 0;
std::uint64_t slept = 0;

struct Screen {
    raster::Image image{1024, 768, 0};
    raster::RasterDevice device{&image};
};
Screen& screen() {
    static Screen s;
    return s;
}
} // namespace

InputState inputState() {
    InputScript& script = input();
    if (!script.pending.empty()) {
        script.current = script.pending.front();
        script.pending.pop_front();
    }
    return script.current.state;
}

DevicePoint cursorPosition() {
    return input().current.cursor;
}

std::uint32_t tickCount() {
    return ticks;
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    ticks += milliseconds;
    slept += milliseconds;
}

Device* acquireScreenDevice() {
    return &screen().device;
}
void releaseScreenDevice(Device*) {}

namespace headless {

void setInput(const InputStep& step) {
    input().pending.clear();
    input().current = step;
}

void scriptInput(const std::vector<InputStep>& steps) {
    input().pending.insert(input().pending.end(), steps.begin(), steps.end());
}

std::size_t pendingInputSteps() {
    return input().pending.size();
}

void setTickCount(std::uint32_t value) {
    ticks = value;
}
std::uint64_t sleptMilliseconds() {
    return slept;
}

void setScreenSize(int width, int height) {
    screen().image = raster::Image(width, height, 0);
}

RasterWindow::RasterWindow(int screenX, int screenY, int width, int height)
    : image_(width, height, 0), x_(screenX), y_(screenY) {}

RasterWindow::~RasterWindow() = default;

DeviceRect RasterWindow::screenRect() {
    return {x_, y_, x_ + image_.width, y_ + image_.height};
}

Device* RasterWindow::acquireDevice() {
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

void registerBitmap(int id, const raster::Image& image) {
    raster::registerBitmapImage(id, image);
}
void unregisterBitmap(int id) {
    raster::unregisterBitmapResource(id);
}

bool writePng(const raster::Image& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) {
        return false;
    }
    std::vector<unsigned char> rgb(std::size_t(image.width) * image.height * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(image.pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(image.pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(image.pixels[i]);
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr);
    png_image_free(&png);
    return ok != 0;
}

} // namespace headless
} // namespace gravelmor::platform
