/*
 * Draws up to two curves as polylines and turns a mouse drag into an x and a y value. setCurve()
 * converts values to pixel offsets from the origin line once; pointY() applies the scale while
 * drawing, so a new scale needs only a redraw. The curve setters mark the control dirty, and
 * draw() composes the picture off screen, copies it and clears the mark. mouse() keeps control
 * until the left button is released and tells the listener of changes as they happen.
 */
#include "panel/CurveDisplay.h"

#include "gui/Bitmap.h"
#include "gui/Frame.h"
#include "gui/OffscreenContext.h"

#include <algorithm>
#include <cmath>

namespace gravelmor::panel {

CurveDisplay::CurveDisplay(const gui::Rect& size, gui::ControlListener* listener, int tag,
                           gui::Bitmap* background, int style)
    : Control(size, listener, tag, background), origin_{0, (size.bottom - size.top) / 2},
      pointCount_(std::max(0, size.right - size.left)), style_(style),
      width_(size.right - size.left), height_(size.bottom - size.top) {
    curve0_ = std::make_unique<float[]>(pointCount_);
    curve1_ = std::make_unique<float[]>(pointCount_);
    // Offsets count downwards, so half the height puts an unset curve at the bottom: with 75 rows
    // the origin line is row 37 and the curve row 74.
    const float half = static_cast<float>(height_ / 2);
    std::fill_n(curve0_.get(), pointCount_, half);
    std::fill_n(curve1_.get(), pointCount_, half);
}

CurveDisplay::~CurveDisplay() = default;

void CurveDisplay::setCurveColor(int which, gui::Color colour) {
    (which != 0 ? colour1_ : colour0_) = colour;
    setDirty(true);
}

void CurveDisplay::setCurve(int which, const float* values, int count) {
    float* curve = which != 0 ? curve1_.get() : curve0_.get();
    // One row less than the half height: with 75 rows k is 36, so at scale 1 a value of +1 lands
    // on row 1 and -1 on row 73. Columns past count keep their old points.
    const float k = static_cast<float>(height_ / 2 - 1);
    // A longer list would run past the curve: only the columns that exist are taken.
    const int n = values ? std::min(count, pointCount_) : 0;
    for (int i = 0; i < n; ++i) {
        curve[i] = static_cast<float>(-(double(k) * values[i]));
    }
    setDirty(true);
}

void CurveDisplay::setCurveScale(float scale) {
    if (scale != scale_) {
        scale_ = scale;
        setDirty(true);
    }
}

void CurveDisplay::setEditParameters(int a, int b) {
    editParameterA_ = a;
    editParameterB_ = b;
}

float CurveDisplay::curvePoint(int which, int index) const {
    if (index < 0 || index >= pointCount_) {
        return 0.0f;
    }
    return which != 0 ? curve1_[index] : curve0_[index];
}

// Rounded to the nearest row (halves downwards), so that +1 and -1 lie the same k rows above and
// below the origin line; truncating toward zero would put points above the line one row short.
int CurveDisplay::pointY(float offset) const {
    return origin_.v + static_cast<int>(std::floor(double(offset) * scale_ + 0.5));
}

void CurveDisplay::drawCurve(gui::DrawContext* context, const float* curve) {
    const bool pinned = (style_ & DrawZeroLine) != 0;
    // Must come before curve[0] is read, which an empty curve does not have.
    if (pointCount_ <= 0) {
        return;
    }
    context->moveTo({origin_.h, pinned ? origin_.v : pointY(curve[0])});
    for (int i = 0; i < pointCount_ - 1; ++i) {
        context->lineTo({origin_.h + i, pointY(curve[i])});
    }
    if (pinned) {
        context->lineTo({pointCount_ - 1, origin_.v});
    }
}

void CurveDisplay::draw(gui::DrawContext* context) {
    if (!context || width_ <= 0 || height_ <= 0) {
        setDirty(false);
        return;
    }
    gui::OffscreenContext offscreen(getFrame(), width_, height_, gui::BlackColor);
    if (background_) {
        background_->draw(&offscreen, {0, 0, width_, height_}, backgroundOffset_);
    }
    if (style_ & DrawZeroLine) {
        offscreen.setFrameColor(colour1_);
        offscreen.moveTo(origin_);
        offscreen.lineTo({pointCount_ - 1, origin_.v});
    }
    // Curve 1 is drawn before curve 0, so curve 0 lies on top where they cross.
    if (style_ & DrawCurve1) {
        offscreen.setFrameColor(colour1_);
        drawCurve(&offscreen, curve1_.get());
    }
    if (style_ & DrawCurve0) {
        offscreen.setFrameColor(colour0_);
        drawCurve(&offscreen, curve0_.get());
    }
    offscreen.copyTo(context, size_);
    setDirty(false);
}

void CurveDisplay::mouse(gui::DrawContext* context, gui::Point& where) {
    if (!context || !getMouseEnabled()) {
        return;
    }
    int buttons = context->getMouseButtons();
    if (!(buttons & gui::MouseLeft)) {
        return;
    }
    gui::Frame* frame = getFrame();
    if (frame) {
        if (editParameterA_ >= 0) {
            frame->beginParameterEdit(editParameterA_);
        }
        if (editParameterB_ >= 0) {
            frame->beginParameterEdit(editParameterB_);
        }
    }
    // Each pass works from the press values and press point, not from the pass before. Clamping
    // therefore does not add up, and a pointer that overshoots an edge finds the same values on
    // its way back.
    const float pressX = xValue_;
    const float pressY = yValue_;
    const gui::Point press = where;
    const float kx = width_ > 0 ? static_cast<float>(1.0 / width_) : 0.0f;
    const float ky = height_ > 0 ? static_cast<float>(1.0 / height_) : 0.0f;
    float lastX = xValue_;
    float lastY = yValue_;
    while (buttons & gui::MouseLeft) {
        gui::Point p;
        context->getMouseLocation(p);
        float fx = kx;
        float fy = ky;
        // Shift scales the whole distance since the press: 37 columns in a width of 185 add 0.2,
        // or about 0.067 with Shift. Pressing it in mid-drag therefore moves the values.
        if (buttons & gui::ModShift) {
            fx = static_cast<float>(double(fx) * FineFactor);
            fy = static_cast<float>(double(fy) * FineFactor);
        }
        // Alt holds x and Control holds y; once released, the value takes up the pointer's full
        // distance again.
        if (!(buttons & gui::ModAlt)) {
            const double x = double(pressX) + double(fx) * (p.h - press.h);
            xValue_ = static_cast<float>(std::clamp(x, 0.0, 1.0));
        }
        if (!(buttons & gui::ModControl)) {
            // Subtracted because rows count downwards and an upward drag has to raise y.
            const double y = double(pressY) - double(fy) * (p.v - press.v);
            yValue_ = static_cast<float>(std::clamp(y, 0.0, 1.0));
        }
        if (xValue_ != lastX || yValue_ != lastY) {
            lastX = xValue_;
            lastY = yValue_;
            if (listener_) {
                listener_->valueChanged(context, this);
            }
        }
        doIdle();
        buttons = context->getMouseButtons();
    }
    // Ends the edits begun above. Both places read the members, so the edit parameters must not
    // change during a drag.
    if (frame) {
        if (editParameterA_ >= 0) {
            frame->endParameterEdit(editParameterA_);
        }
        if (editParameterB_ >= 0) {
            frame->endParameterEdit(editParameterB_);
        }
    }
}

} // namespace gravelmor::panel
