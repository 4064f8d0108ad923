#pragma once

#include "gui/Control.h"

namespace gravelmor::gui {

// A rotary control: a background bitmap and a pointer (a two-colour line from the centre, or a
// small handle bitmap) at an angle that follows the value. The mouse sets the value by the angle
// of the cursor around the centre (circular mode) or by the distance dragged (linear mode).
// Angles are in radians, 0 to the right, counter-clockwise positive; a negative range angle
// sweeps clockwise.
class Knob : public Control {
public:
    static constexpr float DefaultStartAngle = 3.9269908f; // lower left
    static constexpr float DefaultRangeAngle = -4.712389f; // three quarters, clockwise

    Knob(const Rect& size, ControlListener* listener, int tag, Bitmap* background, Bitmap* handle,
         const Point& backgroundOffset);
    ~Knob() override;

    void draw(DrawContext* context) override;
    void mouse(DrawContext* context, Point& where) override;
    bool onWheel(DrawContext* context, const Point& where, float distance) override;

    virtual void drawHandle(DrawContext* context);
    virtual void setStartAngle(float angle);
    virtual float getStartAngle();
    virtual void setRangeAngle(float angle);
    virtual float getRangeAngle();
    // The pointer's tip for the value, in the knob's own coordinates (origin at its top-left).
    virtual void valueToPoint(Point& p);
    // The value a cursor at p (knob coordinates) points to; inside the dead zone between the two
    // ends it snaps to the nearer end.
    virtual float valueFromPoint(Point& p);
    virtual void setInsetValue(int inset);
    virtual void setColorShadowHandle(Color color);
    virtual void setColorHandle(Color color);
    virtual void setHandleBitmap(Bitmap* handle);
    // Divides the linear drag speed while Shift is held.
    virtual void setZoomFactor(float factor);
    virtual float getZoomFactor();

    Bitmap* getHandleBitmap() const { return handle_; }
    int getInsetValue() const { return inset_; }
    float getRadius() const { return radius_; }
    Point getBackgroundOffset() const { return backgroundOffset_; }
    Color getColorHandle() const { return colorHandle_; }
    Color getColorShadowHandle() const { return colorShadowHandle_; }

protected:
    // Recomputes the angle coefficients; not called when the range changes.
    void compute();
    // The press and the tracking loop on the stored value; resetValue is what Control+click
    // stores.
    void track(DrawContext* context, Point& where, float resetValue);

    Point backgroundOffset_;
    Color colorHandle_ = WhiteColor;
    Color colorShadowHandle_ = GreyColor;
    Bitmap* handle_;
    std::int32_t inset_ = 3;
    float startAngle_ = 0.0f;
    float rangeAngle_ = 1.0f;
    float halfDeadAngle_ = 0.0f;
    float aCoef_ = 0.0f;
    float bCoef_ = 0.0f;
    float radius_ = 0.0f;
    float zoomFactor_ = 1.5f;
};

// A knob that shows its value as one frame of a vertical film strip (its background); it draws
// no pointer.
class AnimKnob : public Knob {
public:
    AnimKnob(const Rect& size, ControlListener* listener, int tag, int frameCount, int frameHeight,
             Bitmap* strip, const Point& backgroundOffset);
    ~AnimKnob() override;

    void draw(DrawContext* context) override;

    // The strip's source offset for the current value.
    Point frameOffset();
    int getFrameCount() const { return frameCount_; }
    int getFrameHeight() const { return frameHeight_; }

protected:
    std::int32_t frameCount_;
    std::int32_t frameHeight_;
};

// A knob whose pointer moves evenly in the exponent of a base: the value, old value and default
// value members hold the exponent, the accessors convert to and from the outside value.
class LogKnob : public Knob {
public:
    LogKnob(const Rect& size, ControlListener* listener, int tag, Bitmap* background,
            Bitmap* handle, const Point& backgroundOffset, float base);
    ~LogKnob() override;

    void mouse(DrawContext* context, Point& where) override;
    void setValue(float value) override;
    float getValue() override;
    void setMin(float value) override;
    void setMax(float value) override;
    void setOldValue(float value) override;
    float getOldValue() override;
    void setDefaultValue(float value) override;
    float getDefaultValue() override;

    // A base of 1 or less becomes 2.
    virtual void setBase(float base);
    virtual float toInternal(float external);
    virtual float toExternal(float internal);

    float getBase() const { return base_; }
    // The stored exponent.
    float getInternalValue() const { return value_; }

protected:
    void computeConversion();
    float clampExternal(float value) const;

    float base_ = 2.0f;
    float logFactor_ = 0.0f;
    float coef_ = 0.0f;
    float invCoef_ = 0.0f;
    float offset_ = 0.0f;
};

} // namespace gravelmor::gui
