#pragma once

#include "platform/headless/Headless.h"
#include "platform/raster/Raster.h"

#include <memory>
#include <string>
#include <vector>

namespace gravelmor::platform::headless {

// One window of the display's table: a host window made by the test, or a child window made by
// createChild, with the pixels, cursor, drop registration and pending invalidations it keeps.
struct HeadlessDisplay::WindowEntry {
    NativeWindow handle = 0;
    NativeWindow parent = 0;
    std::string className;
    DeviceRect screen;
    bool destroyed = false;
    // Child windows only.
    bool isChild = false;
    WindowEvents* events = nullptr;
    // Device pixels; its devices draw at the scale.
    raster::Image image;
    double scale = 1.0;
    CursorShape cursor = CursorShape::Saved;
    bool acceptsDrops = false;
    std::vector<DeviceRect> invalid;
    std::vector<std::unique_ptr<raster::RasterDevice>> devices;
};

} // namespace gravelmor::platform::headless
