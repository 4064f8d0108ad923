/*
 * Turns drags and wheel turns into a control's value and paints that value as a handle, a line or
 * a frame of a picture strip. Value and angle are tied by a linear map that compute() derives from
 * the limits and the two angles, so it has to run again whenever one of those changes. A drag runs
 * inside track(), which loops until the button is released and reports to the listener as it goes.
 * The logarithmic knob keeps the stored value linear in the angle and converts only in its getters
 * and setters.
 */
#include "gui/controls/Knob.h"

#include "gui/Bitmap.h"
#include "gui/Frame.h"

#include <cmath>

namespace gravelmor::gui {

namespace {

constexpr float TwoPi = 6.2831855f;
// The upper wrap test compares with the full-precision value.
constexpr double TwoPiExact = 6.283185307179586;
// Pixels dragged for the whole range in linear mode.
constexpr double LinearSpan = 200.0;

// Half the handle's width plus two pixels, rounded to the nearest: a handle 20 wide gives 12, one
// 21 wide gives 13. It keeps the handle's centre that far inside the knob's radius.
int handleInset(const Bitmap* handle) {
    return static_cast<int>(handle->getWidth() * 0.5 + 2.5);
}

// Adds or subtracts a single turn, so the angle must be less than one turn outside the range 0 to
// 2 pi: -1 becomes about 5.28, and 7 about 0.72.
float wrapOnce(float a) {
    if (a < 0.0f) {
        return static_cast<float>(double(a) + TwoPi);
    }
    if (double(a) > TwoPiExact) {
        return static_cast<float>(double(a) - TwoPi);
    }
    return a;
}

void drawBitmap(Bitmap* bitmap, DrawContext* context, const Rect& size, Point offset,
                bool transparent) {
    if (transparent) {
        bitmap->drawTransparent(context, size, offset);
    } else {
        bitmap->draw(context, size, offset);
    }
}

} // namespace

// Knob -----------------------------------------------------------------------------------------

Knob::Knob(const Rect& size, ControlListener* listener, int tag, Bitmap* background, Bitmap* handle,
           const Point& backgroundOffset)
    : Control(size, listener, tag, background), backgroundOffset_(backgroundOffset),
      handle_(handle) {
    if (handle_) {
        handle_->remember();
        inset_ = handleInset(handle_);
    }
    radius_ = static_cast<float>((size.right - size.left) * 0.5);
    setStartAngle(DefaultStartAngle);
    setRangeAngle(DefaultRangeAngle);
}

Knob::~Knob() {
    if (handle_) {
        handle_->forget();
    }
}

// The value at an angle is aCoef_ * angle + bCoef_, with angles in radians growing
// counter-clockwise from the right. With limits 0 and 1, start 4 and range -5, aCoef_ is -0.2 and
// bCoef_ is 0.8: angle 4 gives 0 and angle -1 gives 1. The unused 1.28 radians are split into
// halves of 0.64, one for each end. The range angle is a divisor here and must not be 0.
void Knob::compute() {
    aCoef_ = static_cast<float>((double(max_) - min_) / rangeAngle_);
    bCoef_ = static_cast<float>(double(min_) - double(aCoef_) * startAngle_);
    halfDeadAngle_ = static_cast<float>((double(TwoPi) - std::fabs(double(rangeAngle_))) * 0.5);
    setDirty(true);
}

void Knob::setStartAngle(float angle) {
    startAngle_ = angle;
    compute();
}
float Knob::getStartAngle() {
    return startAngle_;
}
void Knob::setRangeAngle(float angle) {
    rangeAngle_ = angle;
    compute();
}
float Knob::getRangeAngle() {
    return rangeAngle_;
}

// Solves the linear map for the angle and returns a point relative to the view's top-left corner.
// With the numbers at compute(), value 0.5 gives 1.5 radians; radius 20 and inset 5 then give (21,
// 5), just right of the top. The sine is subtracted because v grows downwards. The limits must
// differ, or aCoef_ is 0.
void Knob::valueToPoint(Point& p) {
    const float alpha = static_cast<float>((double(value_) - bCoef_) / aCoef_);
    const double reach = double(radius_) - inset_;
    p.h = static_cast<std::int32_t>(radius_ + std::cos(double(alpha)) * reach + 0.5);
    p.v = static_cast<std::int32_t>(radius_ - std::sin(double(alpha)) * reach + 0.5);
}

// The reverse of valueToPoint, for a point relative to the view's top-left corner. Only the
// direction from the centre counts, not the distance. The angle is first taken relative to the
// start angle.
float Knob::valueFromPoint(Point& p) {
    float alpha = static_cast<float>(std::atan2(double(radius_) - p.v, double(p.h) - radius_));
    if (alpha < 0.0f) {
        alpha = static_cast<float>(double(alpha) + TwoPi);
    }
    alpha = static_cast<float>(double(alpha) - startAngle_);

    if (rangeAngle_ >= 0.0f) {
        const float a = wrapOnce(alpha);
        // Past the range lies the dead zone: its first half, next to the maximum, gives the
        // maximum, and the rest gives the minimum. The farther test has to come first, since both
        // hold there.
        if (double(a) > double(rangeAngle_) + halfDeadAngle_) {
            return min_;
        }
        if (a > rangeAngle_) {
            return max_;
        }
        return static_cast<float>(double(min_) + double(a) * aCoef_);
    }
    // Clockwise: measured from the maximum's end.
    const float a = wrapOnce(static_cast<float>(double(alpha) - rangeAngle_));
    // With start 4 and range -5, a point at 1.5 radians has a = 2.5 and gives 1 - 2.5 * 0.2 = 0.5.
    // The dead zone follows the minimum's end here, so the two results are swapped: a = 5.3 gives
    // the minimum, a = 6 the maximum.
    if (double(a) > double(halfDeadAngle_) - rangeAngle_) {
        return max_;
    }
    if (double(a) > -double(rangeAngle_)) {
        return min_;
    }
    return static_cast<float>(double(max_) + double(a) * aCoef_);
}

void Knob::setInsetValue(int inset) {
    inset_ = inset;
}

void Knob::setColorShadowHandle(Color color) {
    colorShadowHandle_ = color;
    setDirty(true);
}

void Knob::setColorHandle(Color color) {
    colorHandle_ = color;
    setDirty(true);
}

void Knob::setHandleBitmap(Bitmap* handle) {
    // The new reference first, so that setting the bitmap the knob holds cannot free it; and no
    // pointer to a released bitmap stays behind.
    if (handle) {
        handle->remember();
    }
    if (handle_) {
        handle_->forget();
    }
    handle_ = handle;
    // Replaces an inset given to setInsetValue. Without a handle the old inset stays and still
    // places the tip of the line that drawHandle draws instead.
    if (handle_) {
        inset_ = handleInset(handle_);
    }
}

// Divides the linear drag step while Shift is held: larger is finer, and 0 is not usable.
void Knob::setZoomFactor(float factor) {
    zoomFactor_ = factor;
}
float Knob::getZoomFactor() {
    return zoomFactor_;
}

void Knob::draw(DrawContext* context) {
    if (background_) {
        drawBitmap(background_, context, size_, backgroundOffset_, getTransparency());
    }
    drawHandle(context);
    setDirty(false);
}

void Knob::drawHandle(DrawContext* context) {
    if (!context) {
        return;
    }
    Point p;
    valueToPoint(p);
    if (handle_) {
        const int w = handle_->getWidth();
        const int h = handle_->getHeight();
        Rect r;
        // Centres the bitmap on the point: for a view at left 100, p.h 21 and a width of 20, it
        // spans 111 to 131.
        r.left = size_.left + p.h - w / 2;
        r.top = size_.top + p.v - h / 2;
        r.right = r.left + w;
        r.bottom = r.top + h;
        handle_->drawTransparent(context, r, {0, 0});
        return;
    }
    Point tip{size_.left + p.h - 1, size_.top + p.v};
    Point centre{size_.left + (size_.right - size_.left) / 2 - 1,
                 size_.top + (size_.bottom - size_.top) / 2};
    context->setFrameColor(colorShadowHandle_);
    context->moveTo(tip);
    context->lineTo(centre);
    // The second line lies one pixel right of and above the first, which stays visible beside it
    // as a shadow.
    tip.h++;
    tip.v--;
    centre.h++;
    centre.v--;
    context->setFrameColor(colorHandle_);
    context->moveTo(tip);
    context->lineTo(centre);
}

void Knob::mouse(DrawContext* context, Point& where) {
    track(context, where, getDefaultValue());
}

// Stores resetValue in value_ unconverted, so a knob whose stored value is on another scale must
// pass the reset value on that scale, as LogKnob::mouse does.
void Knob::track(DrawContext* context, Point& where, float resetValue) {
    if (!getMouseEnabled() || !context) {
        return;
    }
    int buttons = context->getMouseButtons();
    if (!(buttons & MouseLeft)) {
        return;
    }
    // An exact match: with Shift or Alt held as well, the press starts a drag instead.
    if (buttons == (MouseLeft | ModControl)) {
        value_ = resetValue;
        if (isDirty() && listener_) {
            listener_->valueChanged(context, this);
        }
        return;
    }

    const float range = static_cast<float>(double(max_) - min_);
    const float halfRange = static_cast<float>(double(range) * 0.5);
    const int mode = frame_ ? frame_->getKnobMode() : knobMode();
    const bool alt = (buttons & ModAlt) != 0;
    // Alt selects the other way of dragging for the length of this drag; the mode is read once,
    // before the loop.
    const bool circular = (mode != 2 && !alt) || (mode == 2 && alt);

    // The value change per pixel: for a range of 1 it is 0.005, and 0.0005 with Shift and a zoom
    // factor of 10.
    auto linearStep = [&](int held) {
        return static_cast<float>((held & ModShift) ? range / (double(zoomFactor_) * LinearSpan)
                                                    : range / LinearSpan);
    };
    float step = 0.0f;
    Point press = where;
    float baseValue = value_;
    int pressButtons = buttons;
    float previous = 0.0f;
    if (circular) {
        Point local{where.h - size_.left, where.v - size_.top};
        previous = valueFromPoint(local);
    } else {
        step = linearStep(buttons);
    }

    // From here the loop is left only by its break, so each beginEdit is matched by the endEdit
    // below. A return inside the loop would leave the edit open.
    if (frame_) {
        frame_->beginEdit(tag_);
    }
    // A position that a press does not normally have, so the first pass handles the press itself;
    // a circular drag thus jumps to the pointer at once.
    Point lastSeen{-1, -1};
    while (true) {
        buttons = context->getMouseButtons();
        if (where.h != lastSeen.h || where.v != lastSeen.v) {
            lastSeen = where;
            if (!circular) {
                // Right and up increase.
                const int delta = (where.h - press.h) - (where.v - press.v);
                if (buttons != pressButtons) {
                    // Re-based so that a change of speed (Shift) does not make the value jump.
                    const float newStep = linearStep(buttons);
                    // With base 0.3, delta 40 and the step falling from 0.005 to 0.0005, the base
                    // becomes 0.48, and 0.48 + 40 * 0.0005 is still 0.5.
                    baseValue =
                        static_cast<float>(baseValue + (double(step) - newStep) * double(delta));
                    step = newStep;
                    pressButtons = buttons;
                }
                value_ = static_cast<float>(baseValue + double(delta) * step);
                clampValue();
            } else {
                Point local{where.h - size_.left, where.v - size_.top};
                const float v = valueFromPoint(local);
                value_ = v;
                // A jump of more than half the range is the pointer crossing the dead zone: it
                // stays at the end it came from.
                if (double(previous) - v > halfRange) {
                    value_ = max_;
                } else if (double(v) - previous > halfRange) {
                    value_ = min_;
                } else {
                    // Not updated in the two branches above, so the value stays at its end until
                    // the pointer is back within half the range. With range 1 and previous 0.95, a
                    // reading of 0.1 gives the maximum, and a later 0.6 is followed again.
                    previous = v;
                }
            }
            if (isDirty() && listener_) {
                listener_->valueChanged(context, this);
            }
        }
        // Read after the buttons, so the next pass still applies this position even if it finds
        // the button released.
        context->getMouseLocation(where);
        doIdle();
        // The loop also ends when the window went away meanwhile: no release will reach it.
        if (!(buttons & MouseLeft) || (frame_ && !frame_->isOpen())) {
            break;
        }
    }
    if (frame_) {
        frame_->endEdit(tag_);
    }
}

// Moves the stored value by wheelInc_ per unit of distance, a tenth of that with Shift; without a
// context no modifier is seen. Returning false tells the caller that a disabled knob did not use
// the turn.
bool Knob::onWheel(DrawContext* context, const Point&, float distance) {
    if (!getMouseEnabled()) {
        return false;
    }
    const int buttons = context ? context->getMouseButtons() : 0;
    double change = double(distance) * wheelInc_;
    if (buttons & ModShift) {
        change *= 0.1;
    }
    value_ = static_cast<float>(value_ + change);
    clampValue();
    if (isDirty() && listener_) {
        listener_->valueChanged(context, this);
    }
    return true;
}

// AnimKnob -------------------------------------------------------------------------------------

AnimKnob::AnimKnob(const Rect& size, ControlListener* listener, int tag, int frameCount,
                   int frameHeight, Bitmap* strip, const Point& backgroundOffset)
    : Knob(size, listener, tag, strip, nullptr, backgroundOffset), frameCount_(frameCount),
      frameHeight_(frameHeight) {
    inset_ = 0;
}

AnimKnob::~AnimKnob() = default;

// The top of the strip's frame for the value, which is read as 0 to 1 whatever the limits are.
// With 5 frames of 40, the span is 160 and value 0.6 gives position 96, lowered to 80, the third
// frame.
Point AnimKnob::frameOffset() {
    Point offset{0, 0};
    // A NaN value counts as below 0.
    if (!(value_ >= 0.0f) || frameHeight_ <= 0 || frameCount_ <= 1) {
        return offset;
    }
    const int span = (frameCount_ - 1) * frameHeight_;
    // Values above 1 show the last frame rather than reading below the strip.
    if (value_ >= 1.0f) {
        offset.v = span;
        return offset;
    }
    const int position = static_cast<int>(double(span) * value_);
    offset.v = position;
    // Finds the first frame that starts below the position and steps back one, so no offset falls
    // between frames. The last frame appears only at 1: 0.999 gives 159 and so 120.
    for (int k = 0; k <= span; k += frameHeight_) {
        if (k > position) {
            offset.v = k - frameHeight_;
            break;
        }
    }
    return offset;
}

void AnimKnob::draw(DrawContext* context) {
    if (background_) {
        drawBitmap(background_, context, size_, frameOffset(), getTransparency());
    }
    setDirty(false);
}

// LogKnob --------------------------------------------------------------------------------------

LogKnob::LogKnob(const Rect& size, ControlListener* listener, int tag, Bitmap* background,
                 Bitmap* handle, const Point& backgroundOffset, float base)
    : Knob(size, listener, tag, background, handle, backgroundOffset) {
    // A base of 1 has logarithm 0 and would make the factor infinite. The factor turns log10 into
    // the logarithm to this base.
    base_ = base <= 1.0f ? 2.0f : base;
    logFactor_ = static_cast<float>(1.0 / std::log10(double(base_)));
    computeConversion();
    compute();
}

LogKnob::~LogKnob() = default;

// Chosen so that both limits map to themselves and only values between them bend. Base 10 with
// limits 0 and 1 gives offset_ 1, coef_ 1/9 and invCoef_ 9. The limits must differ.
void LogKnob::computeConversion() {
    offset_ = static_cast<float>(std::pow(double(base_), double(min_)));
    coef_ = static_cast<float>((double(max_) - min_) /
                               (std::pow(double(base_), double(max_)) - offset_));
    invCoef_ = static_cast<float>(1.0 / coef_);
}

// Stored values are not converted again, so getValue() changes with the base: for limits 0 and 1,
// a stored 0.5 reads 0.24 with base 10 and 0.41 with base 2.
void LogKnob::setBase(float base) {
    if (base <= 1.0f) {
        base = 2.0f;
    }
    base_ = base;
    logFactor_ = static_cast<float>(1.0 / std::log10(double(base_)));
    computeConversion();
}

// With base 10 and limits 0 and 1, external 0.5 becomes log10(5.5), about 0.74.
float LogKnob::toInternal(float external) {
    return static_cast<float>(std::log10((double(external) - min_) * invCoef_ + offset_) *
                              logFactor_);
}

float LogKnob::toExternal(float internal) {
    return static_cast<float>((std::pow(double(base_), double(internal)) - offset_) * coef_ + min_);
}

// Run before toInternal, because a value far enough below the minimum would make the logarithm's
// argument zero or negative.
float LogKnob::clampExternal(float value) const {
    if (value > max_) {
        return max_;
    }
    if (value < min_) {
        return min_;
    }
    return value;
}

void LogKnob::setValue(float value) {
    value_ = toInternal(clampExternal(value));
}
float LogKnob::getValue() {
    return toExternal(value_);
}
void LogKnob::setOldValue(float value) {
    oldValue_ = toInternal(clampExternal(value));
}
float LogKnob::getOldValue() {
    return toExternal(oldValue_);
}
void LogKnob::setDefaultValue(float value) {
    defaultValue_ = toInternal(clampExternal(value));
}
float LogKnob::getDefaultValue() {
    return toExternal(defaultValue_);
}

// Refreshes the curve as well as the angle map, since both depend on the minimum; offset_ must
// come first because coef_ uses it.
void LogKnob::setMin(float value) {
    min_ = value;
    offset_ = static_cast<float>(std::pow(double(base_), double(value)));
    coef_ = static_cast<float>((double(max_) - value) /
                               (std::pow(double(base_), double(max_)) - offset_));
    invCoef_ = static_cast<float>(1.0 / coef_);
    compute();
}

void LogKnob::setMax(float value) {
    max_ = value;
    // offset_ depends on the minimum alone and stays valid.
    coef_ = static_cast<float>((double(value) - min_) / (std::pow(double(base_), double(value)) -
                                                         std::pow(double(base_), double(min_))));
    invCoef_ = static_cast<float>(1.0 / coef_);
    compute();
}

void LogKnob::mouse(DrawContext* context, Point& where) {
    // The reset stores the internal default as it is.
    track(context, where, defaultValue_);
}

} // namespace gravelmor::gui
