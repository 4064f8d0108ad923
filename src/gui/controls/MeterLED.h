#pragma once

#include "gui/Control.h"

#include <cstdint>

namespace gravelmor::gui {

// A level meter in whole LED steps: the lit bitmap is revealed over the unlit one in proportion
// to the value. It falls by at most the decay per redraw, from the level it showed last towards
// the one the editor feeds it at each idle; its draw leaves the dirty flag as it is.
class MeterLED : public Control {
public:
    static constexpr int Horizontal = 1;
    static constexpr int Vertical = 2;

    MeterLED(const Rect& size, Bitmap* onBitmap, Bitmap* offBitmap, int ledCount, int style);
    ~MeterLED() override;

    void draw(DrawContext* context) override;

    virtual void setDecay(float decay);

    float getDecay() const { return decay_; }
    int getLedCount() const { return ledCount_; }
    const Rect& getOnRect() const { return onRect_; }
    const Rect& getOffRect() const { return offRect_; }

protected:
    Bitmap* onBitmap_;
    Bitmap* offBitmap_;
    std::int32_t ledCount_;
    std::int32_t style_;
    float decay_ = 1.0f;
    Rect onRect_;
    Rect offRect_;
};

} // namespace gravelmor::gui
