#pragma once

#include "gui/DrawContext.h"
#include "gui/Geometry.h"
#include "platform/Drawing.h"

namespace gravelmor::gui {

// A bitmap resource of the module, shared by reference counting: the creator holds the first
// reference, every other holder calls remember() and later forget(). The last forget frees it.
class Bitmap {
public:
    // Loads the resource by the low 16 bits of the id; a resource that does not load gives a
    // 0 x 0 bitmap that draws nothing.
    explicit Bitmap(int resourceId);

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    void remember();
    void forget();
    int getReferenceCount() const { return referenceCount_; }

    int getResourceId() const { return resourceId_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    bool isLoaded() const { return image_ != nullptr; }

    // The mask is built at the first transparent draw and not rebuilt afterwards (one for the
    // art of each scale drawn at).
    void setTransparentColor(Color c);
    Color getTransparentColor() const { return transparentColor_; }

    // Copies the block of the image at sourceOffset, of the destination's size, into the
    // destination translated by the context's offset.
    void draw(DrawContext* context, Rect destination, Point sourceOffset = {});
    // As draw, but pixels of the transparent colour leave the destination unchanged.
    void drawTransparent(DrawContext* context, Rect destination, Point sourceOffset = {});

private:
    ~Bitmap();

    // The image for a device of that scale, loaded at its first draw there (the 1x image
    // itself at scale 1, and when the module has no art for the scale at all).
    platform::Surface imageFor(double scale);
    platform::Surface maskFor(platform::Device* device, platform::Surface image);

    int resourceId_;
    int referenceCount_ = 1;
    int width_ = 0;
    int height_ = 0;
    Color transparentColor_ = TransparentColor;
    platform::Surface image_ = nullptr;
    platform::Surface mask_ = nullptr;
    // The art for the last scale other than 1 drawn at.
    double scaledFor_ = 1.0;
    platform::Surface scaledImage_ = nullptr;
    platform::Surface scaledMask_ = nullptr;
};

} // namespace gravelmor::gui
