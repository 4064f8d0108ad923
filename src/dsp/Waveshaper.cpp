#include "dsp/Waveshaper.h"

#include <algorithm>
#include <cmath>

namespace gravelmor::dsp {

Waveshaper::Waveshaper(int channels)
    : channels_(channels < 0 ? 0 : channels),
      mapper_(std::make_unique<RangeMapper>(0.0f, inputLimit, 0.0f, 1.0f, false)) {}

Waveshaper::~Waveshaper() = default;

namespace {

// The mapper's linear map with its constants held in registers; the same arithmetic as
// RangeMapper::linearMap.
struct LinearMap {
    double x0;
    double slope;
    double y0;
};

inline float shape(float sample, float drive, const LinearMap& map) {
    const float x = static_cast<float>(double(drive) * sample);
    // Branch-free: the limit and the knee are min/max operations. For x = 0 or NaN the result
    // is x itself, selected at the end.
    const float a = std::min(std::fabs(x), Waveshaper::inputLimit);
    float m = static_cast<float>((double(a) - map.x0) * map.slope + map.y0);
    const double over = std::max(double(m) - double(Waveshaper::knee), 0.0);
    m = static_cast<float>(double(m) - over * over * over);
    const float magnitude = static_cast<float>(double(m) * Waveshaper::outputScale);
    float y = std::copysign(magnitude, x);
    y = std::min(std::max(y, -1.0f), 1.0f);
    return (x > 0.0f || x < 0.0f) ? y : x;
}

} // namespace

float Waveshaper::curve(float a) const {
    const LinearMap map{mapper_->x0(), mapper_->slope(), mapper_->y0()};
    return shape(a, 1.0f, map);
}

void Waveshaper::process(const float* const* inputs, float* const* outputs, int frames) {
    const LinearMap map{mapper_->x0(), mapper_->slope(), mapper_->y0()};
    const float drive = drive_;
    for (int c = 0; c < channels_; ++c) {
        const float* in = inputs[c];
        float* out = outputs[c];
        for (int i = 0; i < frames; ++i) {
            out[i] = shape(in[i], drive, map);
        }
    }
}

} // namespace gravelmor::dsp
