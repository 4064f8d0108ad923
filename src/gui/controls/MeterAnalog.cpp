#include "gui/controls/MeterAnalog.h"

#include "gui/Bitmap.h"
#include "gui/OffscreenContext.h"

#include <algorithm>
#include <cmath>

namespace gravelmor::gui {

namespace {
// The needle reaches this share of the way from the pivot to the arc.
constexpr float NeedleShare = 0.85f;
} // namespace

void MeterAnalog::LinearMap::initialise(float fromLow, float fromHigh, float toLow, float toHigh) {
    x0 = fromLow;
    y0 = toLow;
    slope =
        static_cast<float>((double(toHigh) - double(toLow)) / (double(fromHigh) - double(fromLow)));
}

float MeterAnalog::LinearMap::map(float x) const {
    return static_cast<float>((double(x) - double(x0)) * double(slope) + double(y0));
}

MeterAnalog::MeterAnalog(const Rect& size, Bitmap* background)
    : Control(size, nullptr, 0, nullptr), meterBackground_(background) {
    // The meter keeps the bitmap it draws, as every view does.
    if (meterBackground_) {
        meterBackground_->remember();
    }
    const int a = 0;
    const int b = size.height() / 2;
    const int c = size.width() / 2;
    const int d = 0;
    // The circle through the top centre (c, 0) and the middle of the left edge (0, b) has its
    // centre on x = c at depth ((c - a)^2 / (b - d) + (b - d)) / 2. A meter too flat for a half
    // height still gets a finite geometry rather than a division by zero.
    const int depth = std::max(b - d, 1);
    const int t = (c - a) * (c - a) / depth + (b - d);
    radius_ = static_cast<float>(double(t) * 0.5);
    pivot_ = {c - 1, static_cast<int>(radius_) + d};
    needle_[0] = pivot_;
    needle_[1] = pivot_;
    const double reach = std::clamp(double(pivot_.h - a) / double(radius_), -1.0, 1.0);
    const double halfSweep = std::asin(reach);
    sweep_ = static_cast<float>(2.0 * halfSweep);
    mapper_.initialise(min_, max_, 0.0f, 1.0f);
    needleLength_ = static_cast<float>(double(NeedleShare) * double(radius_));
    value_ = static_cast<float>(c);
}

MeterAnalog::~MeterAnalog() {
    if (meterBackground_) {
        meterBackground_->forget();
    }
}

void MeterAnalog::setValue(float value) {
    value_ = value > 1.0f ? 1.0f : (value < 0.0f ? 0.0f : value);
    changed_ = true;
}

void MeterAnalog::update(DrawContext* context) {
    if (changed_) {
        changed_ = false;
        draw(context);
    }
}

void MeterAnalog::draw(DrawContext* context) {
    const int width = size_.width();
    const int height = size_.height();
    OffscreenContext off(frame_, width, height, BlackColor);

    float v = mapper_.map(value_);
    if (v <= shownPosition_) {
        v = std::max(v, static_cast<float>(double(shownPosition_) - double(fallLimit_)));
    } else {
        v = std::min(v, static_cast<float>(double(shownPosition_) + double(riseLimit_)));
    }
    shownPosition_ = v;

    if (meterBackground_) {
        meterBackground_->draw(&off, {0, 0, width, height}, {0, 0});
    }
    const float angle =
        static_cast<float>(double(sweep_) * 0.5 - double(sweep_) * double(shownPosition_));
    needle_[0] = {pivot_.h - static_cast<int>(std::sin(double(angle)) * double(needleLength_)),
                  pivot_.v - static_cast<int>(std::cos(double(angle)) * double(needleLength_))};
    needle_[1] = pivot_;
    off.setFrameColor(needleColor_);
    off.polyLine(needle_, 2);
    off.copyTo(context, size_, {0, 0});
}

} // namespace gravelmor::gui
