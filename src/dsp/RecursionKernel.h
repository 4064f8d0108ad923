#pragma once

// The recursions of the filters and of the DC blocker held in registers, one channel or two
// side by side in the low lanes: the one arithmetic that the filters' own loops and the shared
// passes both run. Include only from source files.
#include "dsp/BiquadFilter.h"
#include "dsp/DcBlocker.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
#define GRAVELMOR_INLINE [[gnu::always_inline]] inline
#else
#define GRAVELMOR_INLINE inline
#endif

namespace gravelmor::dsp {

namespace kernel {

// An output history at the end of a chunk: below the flush level, or not a number, it is 0.
inline double flushed(double y) {
    return std::fabs(y) >= BiquadFilter::flushLevel ? y : 0.0;
}

#if defined(__SSE2__)
inline __m128d loadHistory(const double* h, int stride, int k, int channels) {
    return channels == 2 ? _mm_set_pd(h[stride + k], h[k]) : _mm_set_pd(0.0, h[k]);
}

inline void storeHistory(double* h, int stride, int k, int channels, __m128d v, bool flush) {
    double lane[2];
    _mm_storeu_pd(lane, v);
    h[k] = flush ? flushed(lane[0]) : lane[0];
    if (channels == 2) {
        h[stride + k] = flush ? flushed(lane[1]) : lane[1];
    }
}

inline __m128 loadStates(const float* s, int channels) {
    const __m128 low = _mm_load_ss(s);
    return channels == 2 ? _mm_unpacklo_ps(low, _mm_load_ss(s + 1)) : low;
}
#endif

} // namespace kernel

#if defined(__SSE2__)
// A filter's coefficients and histories in registers, with the operations of the plain
// per-sample loop in the same order.
struct FilterStage {
    __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;

    FilterStage(const BiquadFilter& f, int channels)
        : b0(_mm_set1_pd(f.b_[0])), b1(_mm_set1_pd(f.b_[1])), b2(_mm_set1_pd(f.b_[2])),
          a1(_mm_set1_pd(f.a_[0])), a2(_mm_set1_pd(f.a_[1])),
          x1(kernel::loadHistory(f.x_, 3, 1, channels)),
          x2(kernel::loadHistory(f.x_, 3, 2, channels)),
          y1(kernel::loadHistory(f.y_, 2, 0, channels)),
          y2(kernel::loadHistory(f.y_, 2, 1, channels)) {}

    // Writes the histories back at the end of a chunk, flushing the output histories.
    void save(BiquadFilter& f, int channels) const {
        kernel::storeHistory(f.x_, 3, 0, channels, x1, false);
        kernel::storeHistory(f.x_, 3, 1, channels, x1, false);
        kernel::storeHistory(f.x_, 3, 2, channels, x2, false);
        kernel::storeHistory(f.y_, 2, 0, channels, y1, true);
        kernel::storeHistory(f.y_, 2, 1, channels, y2, true);
    }

    GRAVELMOR_INLINE __m128 step(__m128 input) {
        const __m128d v = _mm_cvtps_pd(input);
        __m128d yn = _mm_add_pd(_mm_mul_pd(b0, v), _mm_mul_pd(b1, x1));
        yn = _mm_add_pd(yn, _mm_mul_pd(b2, x2));
        yn = _mm_sub_pd(yn, _mm_mul_pd(a1, y1));
        yn = _mm_sub_pd(yn, _mm_mul_pd(a2, y2));
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = yn;
        return _mm_cvtpd_ps(yn);
    }
};

// The DC blocker's recursion in registers. The output x - s is a single operation on two
// floats, which float arithmetic rounds exactly as double arithmetic followed by a float store.
struct BlockerStage {
    __m128 s;
    __m128d pole = _mm_set1_pd(double(DcBlocker::pole));
    __m128d weight = _mm_set1_pd(double(DcBlocker::weight));

    BlockerStage(const DcBlocker& d, int channels)
        : s(kernel::loadStates(d.state_.get(), channels)) {}

    // Writes the states back at the end of a chunk; one that stopped being finite becomes 0.
    void save(DcBlocker& d, int channels) const {
        _mm_store_ss(d.state_.get(), s);
        if (channels == 2) {
            _mm_store_ss(d.state_.get() + 1, _mm_shuffle_ps(s, s, 1));
        }
        d.clearNonFinite();
    }

    GRAVELMOR_INLINE __m128 step(__m128 x) {
        s = _mm_cvtpd_ps(
            _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(s), pole), _mm_mul_pd(_mm_cvtps_pd(x), weight)));
        return _mm_sub_ps(x, s);
    }
};

// Interleaved frames of one or two channels in the low lanes of a register: a stereo frame is
// one 64-bit load and store, so a stage costs no shuffles to reach its samples.
template <int Channels> struct FrameIo;

template <> struct FrameIo<1> {
    static __m128 load(const float* frames, int i) { return _mm_load_ss(frames + i); }
    static void store(float* frames, int i, __m128 v) { _mm_store_ss(frames + i, v); }
};

template <> struct FrameIo<2> {
    static __m128 load(const float* frames, int i) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames + 2 * i)));
    }
    static void store(float* frames, int i, __m128 v) {
        _mm_storel_pi(reinterpret_cast<__m64*>(frames + 2 * i), v);
    }
};

// Runs one stage alone over interleaved frames in place.
template <int Channels, class Stage>
GRAVELMOR_INLINE void runAloneOnFrames(Stage& stage, float* frames, int count) {
    for (int i = 0; i < count; ++i) {
        FrameIo<Channels>::store(frames, i, stage.step(FrameIo<Channels>::load(frames, i)));
    }
}

// Runs one stage alone over two channels, frame by frame.
template <class Stage>
GRAVELMOR_INLINE void runAlone(Stage& stage, const float* in0, const float* in1, float* out0,
                               float* out1, int frames) {
    for (int i = 0; i < frames; ++i) {
        const __m128 y = stage.step(_mm_unpacklo_ps(_mm_load_ss(in0 + i), _mm_load_ss(in1 + i)));
        _mm_store_ss(out0 + i, y);
        _mm_store_ss(out1 + i, _mm_shuffle_ps(y, y, 1));
    }
}
#endif

} // namespace gravelmor::dsp
