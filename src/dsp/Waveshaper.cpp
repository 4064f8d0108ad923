/*
 * Shapes samples without state between calls: per-channel buffers and interleaved blocks both end
 * in one block loop, which picks the widest kernel available.
 */
#include "dsp/Waveshaper.h"

#include "dsp/ShaperKernel.h"
#include "dsp/WideKernels.h"

namespace gravelmor::dsp {

using kernel::LinearMap;

// A negative channel count becomes 0, so process() then touches no buffer.
Waveshaper::Waveshaper(int channels)
    : channels_(channels < 0 ? 0 : channels),
      mapper_(std::make_unique<RangeMapper>(0.0f, inputLimit, 0.0f, 1.0f, false)) {}

Waveshaper::~Waveshaper() = default;

float Waveshaper::processSample(float sample) const {
    const LinearMap map{mapper_->x0(), mapper_->slope(), mapper_->y0()};
    return kernel::shape(sample, drive_, map);
}

void Waveshaper::process(const float* const* inputs, float* const* outputs, int frames) {
    for (int c = 0; c < channels_; ++c) {
        processSamples(inputs[c], outputs[c], frames);
    }
}

void Waveshaper::processSamples(const float* in, float* out, int count) const {
    const LinearMap map{mapper_->x0(), mapper_->slope(), mapper_->y0()};
    const float drive = drive_;
#if defined(GRAVELMOR_WIDE_KERNELS)
    if (wide::inUse()) {
        // This kernel also finishes a tail shorter than eight samples, so nothing is left for the
        // loops below.
        wide::shape(drive, map.x0, map.slope, map.y0, in, out, count);
        return;
    }
#endif
    int i = 0;
#if defined(__SSE2__)
    const __m128 drive4 = _mm_set1_ps(drive);
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_ps(out + i, kernel::shape4(_mm_loadu_ps(in + i), drive4, map));
    }
#endif
    // Takes what the four-lane loop leaves: with count 10, samples 8 and 9; without SSE2, the
    // whole block.
    for (; i < count; ++i) {
        out[i] = kernel::shape(in[i], drive, map);
    }
}

} // namespace gravelmor::dsp
