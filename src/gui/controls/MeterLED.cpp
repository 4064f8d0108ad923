/*
 * Draws a level meter by cutting its rectangle at a whole-LED boundary and copying the matching
 * part of the lit and the unlit bitmap to either side. Each draw first limits how far the level
 * may fall since the previous one, then moves the cut. The level shown is carried over in the old
 * value, so the speed of the fall follows the rate of redraws.
 */
#include "gui/controls/MeterLED.h"

#include "gui/Bitmap.h"

#include <algorithm>

namespace gravelmor::gui {

namespace {
Rect normalised(const Rect& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}
} // namespace

MeterLED::MeterLED(const Rect& size, Bitmap* onBitmap, Bitmap* offBitmap, int ledCount, int style)
    : Control(size, nullptr, 0, nullptr), onBitmap_(onBitmap), offBitmap_(offBitmap),
      ledCount_(ledCount), style_(style), onRect_(normalised(size)), offRect_(normalised(size)) {
    if (onBitmap_) {
        onBitmap_->remember();
    }
    if (offBitmap_) {
        offBitmap_->remember();
    }
}

MeterLED::~MeterLED() {
    if (onBitmap_) {
        onBitmap_->forget();
    }
    if (offBitmap_) {
        offBitmap_->forget();
    }
}

void MeterLED::setDecay(float decay) {
    decay_ = decay;
}

void MeterLED::draw(DrawContext* context) {
    if (!onBitmap_) {
        return;
    }
    clampValue();
    // A level at or above the falling one shows at once; a lower one is reached step by step.
    float falling = static_cast<float>(double(oldValue_) - double(decay_));
    if (falling < min_) {
        falling = min_;
    }
    // The held level overwrites the value: with 0.75 shown, a decay of 0.25 and a new value of
    // 0.1, value_ becomes 0.5. The fall goes on once a lower value is set again.
    if (falling > value_) {
        value_ = falling;
    }
    oldValue_ = value_;

    // The lit share in whole LEDs; a meter without LEDs lights nothing.
    auto litShare = [this](double level) {
        if (ledCount_ < 1) {
            return 0.0;
        }
        // Rounds to the nearest LED: 10 LEDs at level 0.46 light 5.
        const int lit = static_cast<int>(double(ledCount_) * level + 0.5);
        return double(lit) / double(ledCount_);
    };
    Point onSource;
    Point offSource;
    if (style_ == Horizontal) {
        const int w = static_cast<int>(litShare(double(value_)) * double(onBitmap_->getWidth()));
        onRect_.right = onRect_.left + w;
        offRect_.left = onRect_.left + w;
        offSource = {w, 0};
    } else {
        // The cut is measured from the top: value 0.25 in a range of 0 to 1, with 4 LEDs and 80
        // rows, gives an unlit share of 0.75, so 60 rows.
        const double unlit = ledCount_ < 1 ? 1.0 : litShare(double(max_) - double(value_));
        const int h = static_cast<int>(unlit * double(onBitmap_->getHeight()));
        offRect_.bottom = offRect_.top + h;
        onRect_.top = offRect_.top + h;
        onSource = {0, h};
    }

    if (offBitmap_) {
        if (transparent_) {
            offBitmap_->drawTransparent(context, offRect_, offSource);
        } else {
            offBitmap_->draw(context, offRect_, offSource);
        }
    }
    if (transparent_) {
        onBitmap_->drawTransparent(context, onRect_, onSource);
    } else {
        onBitmap_->draw(context, onRect_, onSource);
    }
}

} // namespace gravelmor::gui
