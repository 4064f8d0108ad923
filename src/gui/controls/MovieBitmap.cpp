/*
 * Shows one frame of a vertical film strip: each draw caps the value at 1, turns it into a row
 * offset below the background offset and copies that frame, then clears the dirty flag.
 */
#include "gui/controls/MovieBitmap.h"

#include "gui/Bitmap.h"

namespace gravelmor::gui {

MovieBitmap::MovieBitmap(const Rect& size, ControlListener* listener, int tag, int frameCount,
                         int frameHeight, Bitmap* strip, const Point& backgroundOffset)
    : Control(size, listener, tag, strip), backgroundOffset_(backgroundOffset),
      frameCount_(frameCount), frameHeight_(frameHeight) {}

MovieBitmap::~MovieBitmap() = default;

void MovieBitmap::draw(DrawContext* context) {
    Point source = backgroundOffset_;
    if (value_ > 1.0f) {
        value_ = 1.0f;
    }
    if (value_ > 0.0f) {
        // Rounds over frames 0 to frameCount_ - 1: 5 frames at 0.6 give int(2.9) = 2. Values of 0
        // or less stay on the first.
        const int frame = static_cast<int>(double(frameCount_ - 1) * double(value_) + 0.5);
        source.v += frame * frameHeight_;
    }
    if (background_) {
        if (transparent_) {
            background_->drawTransparent(context, size_, source);
        } else {
            background_->draw(context, size_, source);
        }
    }
    setDirty(false);
}

void MovieBitmap::mouse(DrawContext*, Point&) {}

} // namespace gravelmor::gui
