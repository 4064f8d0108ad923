#pragma once

#include "gui/Control.h"

namespace gravelmor::gui {

// A needle over a background, pivoting on the vertical centre line below the control, so that
// its tip sweeps an arc through the top centre and the middle of both side edges. The needle may
// rise and fall only so far per redraw, which gives it the inertia of a moving-coil meter.
class MeterAnalog : public Control {
public:
    MeterAnalog(const Rect& size, Bitmap* background);
    ~MeterAnalog() override;

    void draw(DrawContext* context) override;
    // Draws only after a new value was set.
    void update(DrawContext* context) override;
    // Held to [0, 1].
    void setValue(float value) override;

    void setNeedleColor(Color color) { needleColor_ = color; }

    float getRiseLimit() const { return riseLimit_; }
    float getFallLimit() const { return fallLimit_; }
    float getSweep() const { return sweep_; }
    float getShownPosition() const { return shownPosition_; }
    float getNeedleLength() const { return needleLength_; }
    float getRadius() const { return radius_; }
    Point getPivot() const { return pivot_; }
    // The needle's tip at the last draw, in the control's own coordinates.
    Point getTip() const { return needle_[0]; }
    bool isChanged() const { return changed_; }

protected:
    // The value's range onto the needle's travel 0..1, the same straight line the signal chain's
    // range mapper draws (the toolkit does not link the DSP layer).
    struct LinearMap {
        float x0 = 0.0f;
        float y0 = 0.0f;
        float slope = 1.0f;
        void initialise(float fromLow, float fromHigh, float toLow, float toHigh);
        float map(float x) const;
    };

    bool changed_ = false;
    Point needle_[2]; // tip, pivot
    float riseLimit_ = 0.2f;
    float fallLimit_ = 0.05f;
    float sweep_ = 0.0f;
    float shownPosition_ = 0.0f;
    float needleLength_ = 0.0f;
    Point pivot_;
    Color needleColor_ = BlackColor;
    Bitmap* meterBackground_;
    LinearMap mapper_;
    float radius_ = 0.0f;
};

} // namespace gravelmor::gui
