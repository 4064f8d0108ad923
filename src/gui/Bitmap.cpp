/*
 * Loads an image resource into a surface and copies blocks of it to a context's device, either
 * directly through a temporary memory device or through a mask that leaves one colour out. The
 * surfaces are plain handles, released in the destructor, which runs when forget() drops the last
 * reference.
 */
#include "gui/Bitmap.h"

#include "platform/Resources.h"

namespace gravelmor::gui {

Bitmap::Bitmap(int resourceId) : resourceId_(resourceId) {
    image_ = platform::loadBitmapResource(resourceId & 0xFFFF);
    if (image_) {
        platform::surfaceSize(image_, width_, height_);
    }
    setTransparentColor(TransparentColor);
}

Bitmap::~Bitmap() {
    if (image_) {
        platform::deleteSurface(image_);
    }
    if (mask_) {
        platform::deleteSurface(mask_);
    }
}

void Bitmap::remember() {
    ++referenceCount_;
}

void Bitmap::forget() {
    if (referenceCount_ <= 0) {
        return;
    }
    if (--referenceCount_ == 0) {
        // The object is gone after this, so neither this method nor the caller may touch it again.
        delete this;
    }
}

void Bitmap::setTransparentColor(Color c) {
    transparentColor_ = c;
}

void Bitmap::draw(DrawContext* context, Rect destination, Point sourceOffset) {
    if (!image_ || !context || !context->getDevice()) {
        return;
    }
    platform::Device* device = context->getDevice();
    std::unique_ptr<platform::Device> memory = platform::createMemoryDevice(device);
    if (!memory) {
        return;
    }
    const platform::Surface previous = memory->selectSurface(image_);
    const Point offset = context->getOffset();
    device->copyFrom(destination.left + offset.h, destination.top + offset.v, destination.width(),
                     destination.height(), *memory, sourceOffset.h, sourceOffset.v);
    // The memory device ends with this call but the image lives on, so the image is taken out of
    // it first.
    memory->selectSurface(previous);
}

void Bitmap::drawTransparent(DrawContext* context, Rect destination, Point sourceOffset) {
    if (!image_ || !context || !context->getDevice()) {
        return;
    }
    platform::Device* device = context->getDevice();
    // Building the mask needs a device, which the constructor does not have. If it fails, the next
    // transparent draw tries again.
    if (!mask_) {
        mask_ = platform::createMask(device, image_, toColorRef(transparentColor_));
    }
    const Point offset = context->getOffset();
    platform::maskedCopy(*device, destination.left + offset.h, destination.top + offset.v,
                         destination.width(), destination.height(), image_, mask_, sourceOffset.h,
                         sourceOffset.v);
}

} // namespace gravelmor::gui
