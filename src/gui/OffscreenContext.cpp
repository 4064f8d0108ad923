/*
 * Collects drawing on a memory surface and hands the picture to another context in one block copy.
 * The constructor borrows the window's device, or the screen's without a window, just long enough
 * to create the memory device and surface, then paints the background. From then on drawing goes
 * to the memory device until copyTo transfers it.
 */
#include "gui/OffscreenContext.h"

#include "gui/Bitmap.h"
#include "gui/Frame.h"

namespace gravelmor::gui {

OffscreenContext::OffscreenContext(Frame* frame, int width, int height, Color background)
    : DrawContext(frame, nullptr, nullptr), height_(height), width_(width),
      background_(background) {
    platform::Window* window = frame ? frame->getWindow() : nullptr;
    platform::Device* windowDevice =
        window ? window->acquireDevice() : platform::acquireScreenDevice();
    memory_ = platform::createMemoryDevice(windowDevice);
    surface_ = platform::createSurface(windowDevice, width, height);
    if (memory_ && surface_) {
        previousSelection_ = memory_->selectSurface(surface_);
    }
    if (window) {
        window->releaseDevice(windowDevice);
    } else {
        platform::releaseScreenDevice(windowDevice);
    }
    setDevice(memory_.get());
    setFillColor(background_);
    // The outline gets the fill's colour, so the edge drawn by drawRect is background too.
    setFrameColor(background_);
    fillRect({0, 0, width_, height_});
    drawRect({0, 0, width_, height_});
}

OffscreenContext::~OffscreenContext() {
    if (sourceBitmap_) {
        sourceBitmap_->forget();
    }
    // The surface is still selected into the memory device, so the device goes before the surface,
    // and the base class must not keep a pointer to it.
    memory_.reset();
    setDevice(nullptr);
    if (ownsBitmap_ && surface_) {
        platform::deleteSurface(surface_);
    }
}

void OffscreenContext::copyTo(DrawContext* destination, Rect destinationRect, Point sourceOffset) {
    if (!destination || !destination->getDevice() || !memory_) {
        return;
    }
    const Point offset = destination->getOffset();
    destination->getDevice()->copyFrom(
        destinationRect.left + offset.h, destinationRect.top + offset.v, destinationRect.width(),
        destinationRect.height(), *memory_, sourceOffset.h, sourceOffset.v);
}

} // namespace gravelmor::gui
