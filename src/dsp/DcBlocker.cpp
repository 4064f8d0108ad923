#include "dsp/DcBlocker.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gravelmor::dsp {

DcBlocker::DcBlocker(int channels)
    : channels_(channels < 0 ? 0 : channels),
      state_(std::make_unique<float[]>(static_cast<std::size_t>(channels_))) {}

DcBlocker::~DcBlocker() = default;

namespace {

// Like the filters' output histories at the end of a chunk: a state that stopped being finite
// starts again from 0 instead of staying not-a-number for ever.
inline float sane(float s) {
    return std::isfinite(s) ? s : 0.0f;
}

void processOne(const float* in, float* out, int frames, float& state) {
    float s = state;
    for (int i = 0; i < frames; ++i) {
        const float x = in[i];
        s = static_cast<float>(double(s) * DcBlocker::pole + double(x) * DcBlocker::weight);
        out[i] = static_cast<float>(double(x) - s);
    }
    state = sane(s);
}

#if defined(__SSE2__)
// Both channels side by side in one register: the recursion is latency-bound, so the second
// channel comes for free. The output x - s is a single operation on two floats, which float
// arithmetic rounds exactly as double arithmetic followed by a float store.
void processPair(const float* in0, const float* in1, float* out0, float* out1, int frames,
                 float* state) {
    const __m128d pole = _mm_set1_pd(double(DcBlocker::pole));
    const __m128d weight = _mm_set1_pd(double(DcBlocker::weight));
    __m128 s = _mm_unpacklo_ps(_mm_load_ss(state), _mm_load_ss(state + 1));
    for (int i = 0; i < frames; ++i) {
        const __m128 x = _mm_unpacklo_ps(_mm_load_ss(in0 + i), _mm_load_ss(in1 + i));
        const __m128d sum =
            _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(s), pole), _mm_mul_pd(_mm_cvtps_pd(x), weight));
        s = _mm_cvtpd_ps(sum);
        const __m128 y = _mm_sub_ps(x, s);
        _mm_store_ss(out0 + i, y);
        _mm_store_ss(out1 + i, _mm_shuffle_ps(y, y, 1));
    }
    _mm_store_ss(state, s);
    _mm_store_ss(state + 1, _mm_shuffle_ps(s, s, 1));
    state[0] = sane(state[0]);
    state[1] = sane(state[1]);
}
#endif

} // namespace

void DcBlocker::clearNonFinite() {
    for (int c = 0; c < channels_; ++c) {
        state_[c] = sane(state_[c]);
    }
}

void DcBlocker::process(const float* const* inputs, float* const* outputs, int frames) {
    if (frames <= 0) {
        return;
    }
#if defined(__SSE2__)
    if (channels_ == 2) {
        processPair(inputs[0], inputs[1], outputs[0], outputs[1], frames, state_.get());
        return;
    }
#endif
    for (int c = 0; c < channels_; ++c) {
        processOne(inputs[c], outputs[c], frames, state_[c]);
    }
}

} // namespace gravelmor::dsp
