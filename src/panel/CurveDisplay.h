#pragma once

#include "gui/Control.h"

#include <cstdint>
#include <memory>

namespace gravelmor::panel {

// The panel's large display: up to two polylines, one point per pixel column, over a background
// bitmap, drawn off screen and copied in one piece; at the same time a two-axis drag pad whose
// x and y values (0..1) follow the mouse from the press position.
class CurveDisplay : public gui::Control {
public:
    static constexpr int DrawCurve0 = 1;
    static constexpr int DrawCurve1 = 2;
    // The zero line, with both ends of each curve pinned to it.
    static constexpr int DrawZeroLine = 4;
    // The fine adjustment with Shift held.
    static constexpr float FineFactor = 0.33333334f;

    CurveDisplay(const gui::Rect& size, gui::ControlListener* listener, int tag,
                 gui::Bitmap* background, int style);
    ~CurveDisplay() override;

    void draw(gui::DrawContext* context) override;
    void mouse(gui::DrawContext* context, gui::Point& where) override;

    // which != 0 selects curve 1 (whose colour the zero line shares), else curve 0.
    virtual void setCurveColor(int which, gui::Color colour);
    // Values in -1..+1 span the display's half height around the origin line, +1 at the top.
    // Entries beyond the point count are not read.
    virtual void setCurve(int which, const float* values, int count);
    virtual void setCurveScale(float scale);
    // Parameters announced as the begin and end of an edit while dragging; -1 for none.
    virtual void setEditParameters(int a, int b);

    // Sets the pad's x value; asks for no redraw.
    void setXValue(float x) { xValue_ = x; }
    float getXValue() const { return xValue_; }
    float getYValue() const { return yValue_; }
    void setYValue(float y) { yValue_ = y; }

    int getStyle() const { return style_; }
    int getPointCount() const { return pointCount_; }
    gui::Point getOrigin() const { return origin_; }
    gui::Color getCurveColor(int which) const { return which != 0 ? colour1_ : colour0_; }
    // The pixel offset from the origin line of a curve point (positive downwards).
    float curvePoint(int which, int index) const;
    float getCurveScale() const { return scale_; }
    int getEditParameterA() const { return editParameterA_; }
    int getEditParameterB() const { return editParameterB_; }

private:
    void drawCurve(gui::DrawContext* context, const float* curve);
    int pointY(float offset) const;

    gui::Color colour0_ = gui::WhiteColor;
    gui::Color colour1_{180, 0, 0, 0};
    gui::Point backgroundOffset_;
    gui::Point origin_;
    std::int32_t pointCount_;
    std::unique_ptr<float[]> curve0_;
    std::unique_ptr<float[]> curve1_;
    float scale_ = 1.0f;
    std::int32_t style_;
    std::int32_t width_;
    std::int32_t height_;
    float xValue_ = 0.0f;
    float yValue_ = 0.0f;
    std::int32_t editParameterA_ = -1;
    std::int32_t editParameterB_ = -1;
};

} // namespace gravelmor::panel
