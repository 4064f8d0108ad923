// The screen's device, for off-screen drawing that has no window at hand.
#include "platform/Window.h"
#include "platform/raster/Raster.h"

namespace gravelmor::platform {

// Surfaces of the raster device fit every window, so the screen's device is a memory device.
Device* acquireScreenDevice() {
    return new raster::RasterDevice();
}

void releaseScreenDevice(Device* device) {
    delete device;
}

} // namespace gravelmor::platform
