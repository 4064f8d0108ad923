#pragma once

#include "gui/DrawContext.h"

#include <memory>

namespace gravelmor::gui {

class Bitmap;
class Frame;

// A drawing context over a private surface of a given size, copied to another context in one
// step; (0, 0) is the surface's top-left corner.
class OffscreenContext : public DrawContext {
public:
    // The surface is compatible with the frame's window (the screen without one) and holds the
    // background colour everywhere.
    OffscreenContext(Frame* frame, int width, int height, Color background);
    ~OffscreenContext() override;

    // Copies the block at sourceOffset, of the destination rectangle's size, to the destination
    // rectangle translated by the destination context's offset.
    void copyTo(DrawContext* destination, Rect destinationRect, Point sourceOffset = {});

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }

private:
    bool ownsBitmap_ = true;
    Bitmap* sourceBitmap_ = nullptr;
    int height_;
    int width_;
    Color background_;
    platform::Surface previousSelection_ = nullptr;
    platform::Surface surface_ = nullptr;
    std::unique_ptr<platform::Device> memory_;
};

} // namespace gravelmor::gui
