#include "dsp/DcBlocker.h"

#include <cmath>

namespace gravelmor::dsp {

DcBlocker::DcBlocker(int channels)
    : channels_(channels < 0 ? 0 : channels),
      state_(std::make_unique<float[]>(static_cast<std::size_t>(channels_))) {}

DcBlocker::~DcBlocker() = default;

void DcBlocker::process(const float* const* inputs, float* const* outputs, int frames) {
    for (int c = 0; c < channels_; ++c) {
        const float* in = inputs[c];
        float* out = outputs[c];
        float s = state_[c];
        for (int i = 0; i < frames; ++i) {
            const float x = in[i];
            s = static_cast<float>(double(s) * pole + double(x) * weight);
            // A non-finite sample must not stay in the state for ever.
            s = std::isfinite(s) ? s : 0.0f;
            out[i] = static_cast<float>(double(x) - s);
        }
        state_[c] = s;
    }
}

} // namespace gravelmor::dsp
