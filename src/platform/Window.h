#pragma once

#include "platform/Drawing.h"

namespace gravelmor::platform {

// A window the toolkit draws into.
class Window {
public:
    virtual ~Window() = default;
    // Position and extent on the screen.
    virtual DeviceRect screenRect() = 0;
    // The window's device; hand it back with releaseDevice.
    virtual Device* acquireDevice() = 0;
    virtual void releaseDevice(Device* device) = 0;
};

// The whole screen's device; hand it back with releaseScreenDevice.
Device* acquireScreenDevice();
void releaseScreenDevice(Device* device);

} // namespace gravelmor::platform
