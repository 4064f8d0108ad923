/*
 * Loads a bitmap resource and paints blocks of it, plainly or through a mask. Both draw methods
 * ask imageFor for the art matching the device's scale; drawTransparent then asks maskFor for the
 * mask belonging to that image. Surfaces are kept between draws, one pair for scale 1 and one for
 * the last other scale.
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
    if (scaledImage_) {
        platform::deleteSurface(scaledImage_);
    }
    if (scaledMask_) {
        platform::deleteSurface(scaledMask_);
    }
}

platform::Surface Bitmap::imageFor(double scale) {
    if (scale == 1.0) {
        return image_;
    }
    // Only one other scale is kept, so drawing in turn at 1.5 and 2 reloads the art at each
    // change.
    if (scaledFor_ != scale) {
        if (scaledImage_) {
            platform::deleteSurface(scaledImage_);
        }
        if (scaledMask_) {
            platform::deleteSurface(scaledMask_);
        }
        // Cleared with its image, or maskFor would hand out the deleted mask of the former scale.
        scaledMask_ = nullptr;
        scaledImage_ = platform::loadBitmapResource(resourceId_ & 0xFFFF, scale);
        // Recorded even when nothing was loaded, so a scale without art is not looked up again at
        // each draw.
        scaledFor_ = scale;
    }
    return scaledImage_ ? scaledImage_ : image_;
}

platform::Surface Bitmap::maskFor(platform::Device* device, platform::Surface image) {
    // When imageFor fell back to the 1x image, the comparison picks the 1x mask too, so image and
    // mask match in size.
    platform::Surface& mask = image == image_ ? mask_ : scaledMask_;
    if (!mask) {
        mask = platform::createMask(device, image, toColorRef(transparentColor_));
    }
    return mask;
}

void Bitmap::remember() {
    ++referenceCount_;
}

void Bitmap::forget() {
    if (referenceCount_ <= 0) {
        return;
    }
    // The object is gone after this, so no member may be touched here or by the caller.
    if (--referenceCount_ == 0) {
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
    const platform::Surface previous = memory->selectSurface(imageFor(device->scale()));
    const Point offset = context->getOffset();
    device->copyFrom(destination.left + offset.h, destination.top + offset.v, destination.width(),
                     destination.height(), *memory, sourceOffset.h, sourceOffset.v);
    // Takes the image out of the memory device before that device is destroyed; the image stays
    // owned by the bitmap.
    memory->selectSurface(previous);
}

void Bitmap::drawTransparent(DrawContext* context, Rect destination, Point sourceOffset) {
    if (!image_ || !context || !context->getDevice()) {
        return;
    }
    platform::Device* device = context->getDevice();
    const platform::Surface image = imageFor(device->scale());
    platform::Surface mask = maskFor(device, image);
    const Point offset = context->getOffset();
    platform::maskedCopy(*device, destination.left + offset.h, destination.top + offset.v,
                         destination.width(), destination.height(), image, mask, sourceOffset.h,
                         sourceOffset.v);
}

} // namespace gravelmor::gui
