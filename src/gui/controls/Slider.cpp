/*
 * Maps a value to a handle position along a track and, while dragging, maps the cursor back to a
 * value. handleRect does the first mapping for both drawing and hit testing; mouse does the
 * inverse in a loop that runs until the button is released or the window closes. draw composes
 * background and handle on the off-screen surface, then copies the result to the control, so it
 * needs attached to have run first. Changes by mouse or wheel are clamped and reach the listener
 * only if the control is then dirty.
 */
#include "gui/controls/Slider.h"

#include "gui/Bitmap.h"
#include "gui/Frame.h"

#include <algorithm>

namespace gravelmor::gui {

namespace {
// The wheel moves a tenth as far while Shift is held.
constexpr float WheelFine = 0.1f;
} // namespace

// minPosition_ is kept relative to the control's own edge: with size.left 10 and minPosition 15 it
// is 5. The handle is referenced and measured before setOffsetHandle, because the upper clamp
// bound includes the handle's length; without a bitmap that length stays 1.
Slider::Slider(const Rect& size, ControlListener* listener, int tag, int minPosition,
               int maxPosition, Bitmap* handle, Bitmap* background, const Point& backgroundOffset,
               int style)
    : Control(size, listener, tag, background), backgroundOffset_(backgroundOffset),
      handle_(handle), trackLength_(maxPosition - minPosition), style_(style),
      minPosition_(minPosition - ((style & HorizontalStyle) ? size.left : size.top)),
      sliderWidth_(size.width()), sliderHeight_(size.height()) {
    if (handle_) {
        handle_->remember();
        handleWidth_ = handle_->getWidth();
        handleHeight_ = handle_->getHeight();
    }
    setOffsetHandle({0, 0});
}

Slider::~Slider() {
    if (handle_) {
        handle_->forget();
    }
}

// frame_ may still be null here, so the parent itself is tried as the frame.
bool Slider::attached(View* parent) {
    makeOffscreen(frame_ ? frame_ : dynamic_cast<Frame*>(parent));
    return true;
}

void Slider::makeOffscreen(Frame* frame) {
    // The old surface is released before its replacement is created, so the two never exist
    // together.
    offscreen_.reset();
    offscreen_ = std::make_unique<OffscreenContext>(frame, sliderWidth_, sliderHeight_, BlackColor);
    offscreenScale_ = frame ? frame->getScale() : 1.0;
}

bool Slider::removed(View*) {
    offscreen_.reset();
    return true;
}

// The travelled distance is the value times the track length, truncated. With a track of 100 and
// value 0.25 it is 25 when the minimum is at the start, otherwise 75.
Rect Slider::handleRect() const {
    const float p = minimumAtStart() ? value_ : static_cast<float>(1.0 - double(value_));
    const int travelled = static_cast<int>(double(trackLength_) * double(p));
    if (isHorizontal()) {
        const int left = travelled + handleOffset_.h;
        return {left, handleOffset_.v, left + handleWidth_, handleOffset_.v + handleHeight_};
    }
    const int top = travelled + handleOffset_.v;
    return {handleOffset_.h, top, handleOffset_.h + handleWidth_, top + handleHeight_};
}

void Slider::draw(DrawContext* context) {
    // Without a frame there is no surface to draw into.
    if (!offscreen_) {
        // The dirty flag is left as it is, since nothing was painted.
        return;
    }
    // The surface is at the frame's scale: a frame that changed scale needs a new one.
    if (frame_ && frame_->getScale() != offscreenScale_) {
        makeOffscreen(frame_);
    }
    OffscreenContext* off = offscreen_.get();
    if (background_) {
        const Rect whole{0, 0, sliderWidth_, sliderHeight_};
        if (transparent_) {
            background_->drawTransparent(off, whole, backgroundOffset_);
        } else {
            background_->draw(off, whole, backgroundOffset_);
        }
    }
    Rect r = handleRect();
    if (isHorizontal()) {
        // The near edge is limited first and the far edge is derived from it, so the handle keeps
        // its length unless it reaches clampMax_, where its rectangle is cut.
        r.left = std::max(r.left, clampMin_);
        r.right = std::min(r.left + handleWidth_, clampMax_);
    } else {
        r.top = std::max(r.top, clampMin_);
        r.bottom = std::min(r.top + handleHeight_, clampMax_);
    }
    if (handle_) {
        if (transparentHandle_) {
            handle_->drawTransparent(off, r, {0, 0});
        } else {
            handle_->draw(off, r, {0, 0});
        }
    }
    off->copyTo(context, size_, {0, 0});
    setDirty(false);
}

void Slider::mouse(DrawContext* context, Point& where) {
    if (!mouseEnabled_ || !context) {
        return;
    }
    int buttons = context->getMouseButtons();
    // An exact match: Control with the left button resets to the default, but adding Shift starts
    // a normal drag.
    if (buttons == (MouseLeft | ModControl)) {
        value_ = getDefaultValue();
        if (isDirty() && listener_) {
            listener_->valueChanged(context, this);
        }
        return;
    }
    if (!(buttons & MouseLeft)) {
        return;
    }

    const bool horizontal = isHorizontal();
    // base is the cursor coordinate that means zero travel. With size_.left 10, no offset, a free
    // click and a handle 20 wide it becomes 10 + 9 = 19; on a track of 100, a cursor at 69 then
    // gives 0.5.
    int base = horizontal ? size_.left + handleOffset_.h : size_.top + handleOffset_.v;
    if (freeClick_) {
        // The handle's centre goes under the cursor.
        base += horizontal ? handleWidth_ / 2 - 1 : handleHeight_ / 2 - 1;
    } else {
        Rect r = handleRect();
        r = {r.left + size_.left, r.top + size_.top, r.right + size_.left, r.bottom + size_.top};
        if (!r.pointInside(where)) {
            return;
        }
        // The handle keeps the point where it was gripped.
        base += horizontal ? where.h - r.left : where.v - r.top;
    }

    float saved = value_;
    int remembered = buttons;
    if (frame_) {
        frame_->beginEdit(tag_);
    }
    while (true) {
        buttons = context->getMouseButtons();
        // Released, or the window went away under the loop.
        if (!(buttons & MouseLeft) || (frame_ && !frame_->isOpen())) {
            break;
        }
        const bool shift = (buttons & ModShift) != 0;
        // saved is the anchor for fine motion: it follows the value while Shift is up and stays
        // put while Shift is held, so pressing Shift causes no jump back to the start of the drag.
        if (buttons != remembered && shift) {
            remembered = buttons;
            saved = value_;
        } else if (!shift) {
            saved = value_;
        }
        const int coordinate = horizontal ? where.h : where.v;
        value_ = static_cast<float>(double(coordinate - base) / double(trackLength_));
        // The same direction as the drawing, so that the handle follows the cursor.
        if (!minimumAtStart()) {
            value_ = static_cast<float>(1.0 - double(value_));
        }
        if (shift) {
            // With saved at 0.5, a cursor at 0.7 and a factor of 10, the value becomes 0.52.
            value_ = static_cast<float>(double(saved) +
                                        (double(value_) - double(saved)) / double(zoomFactor_));
        }
        clampValue();
        if (isDirty() && listener_) {
            listener_->valueChanged(context, this);
        }
        context->getMouseLocation(where);
        doIdle();
    }
    if (frame_) {
        frame_->endEdit(tag_);
    }
}

// Returns true even when clamping leaves the value unchanged; false means only that the mouse is
// disabled. A null context is accepted, but Shift is then not seen.
bool Slider::onWheel(DrawContext* context, const Point&, float distance) {
    if (!mouseEnabled_) {
        return false;
    }
    const bool shift = context && (context->getMouseButtons() & ModShift) != 0;
    double step = double(distance) * double(wheelInc_);
    if (shift) {
        step *= double(WheelFine);
    }
    value_ = static_cast<float>(double(value_) + step);
    clampValue();
    if (isDirty() && listener_) {
        listener_->valueChanged(context, this);
    }
    return true;
}

void Slider::setDrawTransparentHandle(bool transparent) {
    transparentHandle_ = transparent;
}

void Slider::setFreeClick(bool freeClick) {
    freeClick_ = freeClick;
}

bool Slider::getFreeClick() {
    return freeClick_;
}

// clampMax_ bounds the handle's far edge, hence the added handle length. With minPosition_ 5,
// offset 2, track 100 and handle length 20, the bounds are 7 and 127.
void Slider::setOffsetHandle(const Point& offset) {
    handleOffset_ = offset;
    const bool horizontal = isHorizontal();
    clampMin_ = minPosition_ + (horizontal ? offset.h : offset.v);
    clampMax_ = clampMin_ + trackLength_ + (horizontal ? handleWidth_ : handleHeight_);
}

void Slider::setHandle(Bitmap* handle) {
    // The new reference first, so that setting the same handle again cannot free it.
    if (handle) {
        handle->remember();
    }
    if (handle_) {
        handle_->forget();
    }
    handle_ = handle;
    if (handle_) {
        handleWidth_ = handle_->getWidth();
        handleHeight_ = handle_->getHeight();
    }
}

// The caller gets no reference of its own; it must call remember to keep the bitmap beyond the
// slider's hold on it.
Bitmap* Slider::getHandle() {
    return handle_;
}

void Slider::setZoomFactor(float factor) {
    zoomFactor_ = factor;
}

float Slider::getZoomFactor() {
    return zoomFactor_;
}

// The base class tests only HorizontalStyle, so style must not contain that bit here.
VerticalSlider::VerticalSlider(const Rect& size, ControlListener* listener, int tag,
                               int minPosition, int maxPosition, Bitmap* handle, Bitmap* background,
                               const Point& backgroundOffset, int style)
    : Slider(size, listener, tag, minPosition, maxPosition, handle, background, backgroundOffset,
             style | VerticalStyle) {}

VerticalSlider::~VerticalSlider() = default;

HorizontalSlider::HorizontalSlider(const Rect& size, ControlListener* listener, int tag,
                                   int minPosition, int maxPosition, Bitmap* handle,
                                   Bitmap* background, const Point& backgroundOffset, int style)
    : Slider(size, listener, tag, minPosition, maxPosition, handle, background, backgroundOffset,
             style | HorizontalStyle) {}

HorizontalSlider::~HorizontalSlider() = default;

} // namespace gravelmor::gui
