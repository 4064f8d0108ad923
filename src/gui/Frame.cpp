#include "gui/Frame.h"

namespace gravelmor::gui {

Frame::Frame(const Rect& size, platform::Window* window, FrameEditor* editor)
    : View(size), editor_(editor), window_(window) {}

void Frame::redraw(View* view) {
    if (!window_) {
        return;
    }
    platform::Device* device = window_->acquireDevice();
    if (!device) {
        return;
    }
    {
        DrawContext context(this, device, window_);
        if (view && view != this) {
            view->draw(&context);
        } else {
            draw(&context);
        }
    }
    window_->releaseDevice(device);
}

} // namespace gravelmor::gui
