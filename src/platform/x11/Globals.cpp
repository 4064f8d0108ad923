// The process-wide services of the seam for code that has no display object at hand. They ask
// the display a frame holds; with none held (no editor open) no button is down and the cursor is
// at the origin, and nothing opens a connection just to answer.
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/raster/Raster.h"
#include "platform/x11/X11Backend.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace gravelmor::platform {

InputState inputState() {
    if (auto display = x11::currentDisplay()) {
        return display->inputState();
    }
    return {};
}

DevicePoint cursorPosition() {
    if (auto display = x11::currentDisplay()) {
        return display->cursorPosition();
    }
    return {};
}

std::uint32_t tickCount() {
    return x11::monotonicMilliseconds();
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void showMessageBox(const char* text, const char* caption) {
    if (!x11::runMessageBox(text, caption)) {
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    }
}

// Surfaces of the raster device fit every window, so the screen's device is a memory device.
Device* acquireScreenDevice() {
    return new raster::RasterDevice();
}

void releaseScreenDevice(Device* device) {
    delete device;
}

} // namespace gravelmor::platform
