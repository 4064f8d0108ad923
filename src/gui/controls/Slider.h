#pragma once

#include "gui/Control.h"
#include "gui/OffscreenContext.h"

#include <cstdint>
#include <memory>

namespace gravelmor::gui {

// Orientation and direction bits of a slider's style (combinable). LeftStyle or TopStyle put the
// minimum at the left or top end; without either the value runs from the far end.
inline constexpr int HorizontalStyle = 1;
inline constexpr int VerticalStyle = 2;
inline constexpr int LeftStyle = 8;
inline constexpr int RightStyle = 16;
inline constexpr int TopStyle = 32;
inline constexpr int BottomStyle = 64;

// A handle bitmap moving along a straight track over a background; the handle's position is the
// value. Draws through an off-screen surface it owns while attached to a frame, so that the
// handle never flickers over the background.
class Slider : public Control {
public:
    // minPosition and maxPosition are frame-window coordinates on the slider's axis.
    Slider(const Rect& size, ControlListener* listener, int tag, int minPosition, int maxPosition,
           Bitmap* handle, Bitmap* background, const Point& backgroundOffset, int style);
    ~Slider() override;

    void draw(DrawContext* context) override;
    void mouse(DrawContext* context, Point& where) override;
    bool onWheel(DrawContext* context, const Point& where, float distance) override;
    bool removed(View* parent) override;
    bool attached(View* parent) override;

    virtual void setDrawTransparentHandle(bool transparent);
    virtual void setFreeClick(bool freeClick);
    virtual bool getFreeClick();
    // Where the track starts inside the control; sets the bounds the drawn handle is kept in.
    virtual void setOffsetHandle(const Point& offset);
    virtual void setHandle(Bitmap* handle);
    virtual Bitmap* getHandle();
    // The mouse motion is divided by this while Shift is held.
    virtual void setZoomFactor(float factor);
    virtual float getZoomFactor();

    int getStyle() const { return style_; }
    int getTrackLength() const { return trackLength_; }
    int getMinPosition() const { return minPosition_; }
    int getClampMin() const { return clampMin_; }
    int getClampMax() const { return clampMax_; }
    Point getOffsetHandle() const { return handleOffset_; }
    OffscreenContext* getOffscreen() const { return offscreen_.get(); }

protected:
    bool isHorizontal() const { return (style_ & HorizontalStyle) != 0; }
    // True when the value grows from the left or top end.
    bool minimumAtStart() const { return (style_ & (LeftStyle | TopStyle)) != 0; }
    // The handle's rectangle in the control's own coordinates, before clamping.
    Rect handleRect() const;
    // The surface the slider draws into before it shows, at the frame's scale.
    void makeOffscreen(Frame* frame);

    Point backgroundOffset_;
    Point handleOffset_;
    Bitmap* handle_;
    std::unique_ptr<OffscreenContext> offscreen_;
    // The frame's scale when the surface was made.
    double offscreenScale_ = 1.0;
    std::int32_t handleWidth_ = 1;
    std::int32_t handleHeight_ = 1;
    std::int32_t trackLength_;
    std::int32_t style_;
    std::int32_t clampMin_ = 0;
    std::int32_t clampMax_ = 0;
    std::int32_t minPosition_;
    std::int32_t sliderWidth_;
    std::int32_t sliderHeight_;
    float zoomFactor_ = 10.0f;
    bool transparentHandle_ = true;
    bool freeClick_ = true;
};

class VerticalSlider : public Slider {
public:
    VerticalSlider(const Rect& size, ControlListener* listener, int tag, int minPosition,
                   int maxPosition, Bitmap* handle, Bitmap* background,
                   const Point& backgroundOffset, int style);
    ~VerticalSlider() override;
};

class HorizontalSlider : public Slider {
public:
    HorizontalSlider(const Rect& size, ControlListener* listener, int tag, int minPosition,
                     int maxPosition, Bitmap* handle, Bitmap* background,
                     const Point& backgroundOffset, int style);
    ~HorizontalSlider() override;
};

} // namespace gravelmor::gui
