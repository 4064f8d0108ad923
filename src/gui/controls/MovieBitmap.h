#pragma once

#include "gui/Control.h"

#include <cstdint>

namespace gravelmor::gui {

// One frame of a vertical film strip, chosen by the value (rounded to the nearest frame); an
// indicator that ignores the mouse.
class MovieBitmap : public Control {
public:
    MovieBitmap(const Rect& size, ControlListener* listener, int tag, int frameCount,
                int frameHeight, Bitmap* strip, const Point& backgroundOffset);
    ~MovieBitmap() override;

    void draw(DrawContext* context) override;
    void mouse(DrawContext* context, Point& where) override;

    int getFrameCount() const { return frameCount_; }
    int getFrameHeight() const { return frameHeight_; }

protected:
    Point backgroundOffset_;
    std::int32_t frameCount_;
    std::int32_t frameHeight_;
};

} // namespace gravelmor::gui
