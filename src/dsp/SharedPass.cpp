#include "dsp/SharedPass.h"

#include "dsp/BiquadFilter.h"
#include "dsp/DcBlocker.h"
#include "dsp/Waveshaper.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gravelmor::dsp {

int StageRef::channels() const {
    switch (kind_) {
    case Kind::Filter:
        return filter_->channels();
    case Kind::Shaper:
        return shaper_->channels();
    case Kind::Blocker:
        return blocker_->channels();
    }
    return 0;
}

void StageRef::process(float* const* buffers, int frames) const {
    switch (kind_) {
    case Kind::Filter:
        filter_->process(buffers, buffers, frames);
        break;
    case Kind::Shaper:
        shaper_->process(buffers, buffers, frames);
        break;
    case Kind::Blocker:
        blocker_->process(buffers, buffers, frames);
        break;
    }
}

#if defined(__SSE2__)
// The stages' registers only stay registers when the pass and the steps are inlined into one
// function.
#if defined(__GNUC__)
#define GRAVELMOR_INLINE [[gnu::always_inline]] inline
#else
#define GRAVELMOR_INLINE inline
#endif

namespace {

// Two channels side by side in the low lanes, or one channel in lane 0 (the other lanes then
// compute zeros that are never stored).
inline __m128 loadFrame(float* const* buffers, int channels, int i) {
    const __m128 low = _mm_load_ss(buffers[0] + i);
    return channels == 2 ? _mm_unpacklo_ps(low, _mm_load_ss(buffers[1] + i)) : low;
}

inline void storeFrame(float* const* buffers, int channels, int i, __m128 v) {
    _mm_store_ss(buffers[0] + i, v);
    if (channels == 2) {
        _mm_store_ss(buffers[1] + i, _mm_shuffle_ps(v, v, 1));
    }
}

inline __m128d loadHistory(const double* h, int stride, int k, int channels) {
    return channels == 2 ? _mm_set_pd(h[stride + k], h[k]) : _mm_set_pd(0.0, h[k]);
}

inline double flushed(double y) {
    return std::fabs(y) >= BiquadFilter::flushLevel ? y : 0.0;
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

// Runs stage a, then stage b, over the buffers in place in one pass, skewed: in pass i stage a
// works on frame i and stage b on frame i - 3, so that b's operations enter the processor
// about when their input is ready and the two stages run side by side. b's input is a's output
// as a float, exactly as in two separate passes.
template <class A, class B>
GRAVELMOR_INLINE void skewedPair(A& a, B& b, float* const* buffers, int channels, int frames) {
    constexpr int skew = 3;
    if (frames <= skew) {
        __m128 out[skew];
        for (int i = 0; i < frames; ++i) {
            out[i] = a.step(loadFrame(buffers, channels, i));
        }
        for (int i = 0; i < frames; ++i) {
            storeFrame(buffers, channels, i, b.step(out[i]));
        }
        return;
    }
    __m128 p0 = a.step(loadFrame(buffers, channels, 0));
    __m128 p1 = a.step(loadFrame(buffers, channels, 1));
    __m128 p2 = a.step(loadFrame(buffers, channels, 2));
    for (int i = skew; i < frames; ++i) {
        const __m128 out = b.step(p0);
        p0 = p1;
        p1 = p2;
        p2 = a.step(loadFrame(buffers, channels, i));
        storeFrame(buffers, channels, i - skew, out);
    }
    storeFrame(buffers, channels, frames - 3, b.step(p0));
    storeFrame(buffers, channels, frames - 2, b.step(p1));
    storeFrame(buffers, channels, frames - 1, b.step(p2));
}

} // namespace

// A filter's coefficients and histories in registers, with the operations of its own loop in
// the same order.
struct FilterStage {
    __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;

    FilterStage(const BiquadFilter& f, int channels)
        : b0(_mm_set1_pd(f.b_[0])), b1(_mm_set1_pd(f.b_[1])), b2(_mm_set1_pd(f.b_[2])),
          a1(_mm_set1_pd(f.a_[0])), a2(_mm_set1_pd(f.a_[1])), x1(loadHistory(f.x_, 3, 1, channels)),
          x2(loadHistory(f.x_, 3, 2, channels)), y1(loadHistory(f.y_, 2, 0, channels)),
          y2(loadHistory(f.y_, 2, 1, channels)) {}

    void save(BiquadFilter& f, int channels) const {
        storeHistory(f.x_, 3, 0, channels, x1, false);
        storeHistory(f.x_, 3, 1, channels, x1, false);
        storeHistory(f.x_, 3, 2, channels, x2, false);
        storeHistory(f.y_, 2, 0, channels, y1, true);
        storeHistory(f.y_, 2, 1, channels, y2, true);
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

// The DC blocker's recursion in registers, the arithmetic of DcBlocker::process.
struct BlockerStage {
    __m128 s;
    __m128d pole = _mm_set1_pd(double(DcBlocker::pole));
    __m128d weight = _mm_set1_pd(double(DcBlocker::weight));

    BlockerStage(const DcBlocker& d, int channels) : s(loadStates(d.state_.get(), channels)) {}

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

namespace {

template <class A, class B, class ObjectA, class ObjectB>
void runPair(ObjectA& first, ObjectB& second, float* const* buffers, int channels, int frames) {
    A a(first, channels);
    B b(second, channels);
    skewedPair(a, b, buffers, channels, frames);
    a.save(first, channels);
    b.save(second, channels);
}

template <class A, class ObjectA>
void runWithSecond(ObjectA& first, const StageRef& second, float* const* buffers, int channels,
                   int frames) {
    if (second.kind() == StageRef::Kind::Filter) {
        runPair<A, FilterStage>(first, second.filter(), buffers, channels, frames);
    } else {
        runPair<A, BlockerStage>(first, second.blocker(), buffers, channels, frames);
    }
}

void runPair(const StageRef& first, const StageRef& second, float* const* buffers, int channels,
             int frames) {
    if (first.kind() == StageRef::Kind::Filter) {
        runWithSecond<FilterStage>(first.filter(), second, buffers, channels, frames);
    } else {
        runWithSecond<BlockerStage>(first.blocker(), second, buffers, channels, frames);
    }
}

// A recursion that can take part in a shared pass: an active filter or the DC blocker, of one
// or two channels. A bypassed filter copies instead (its histories follow the copy's rules),
// and a shaper has no recursion to overlap: sharing a pass with one only adds conversions.
bool sharable(const StageRef& s) {
    const int channels = s.channels();
    if (channels != 1 && channels != 2) {
        return false;
    }
    switch (s.kind()) {
    case StageRef::Kind::Filter:
        return !s.filter().isBypassed();
    case StageRef::Kind::Blocker:
        return true;
    case StageRef::Kind::Shaper:
        return false;
    }
    return false;
}

bool worthSharing(const StageRef& a, const StageRef& b) {
    return sharable(a) && sharable(b) && a.channels() == b.channels();
}

} // namespace
#endif

void processStages(const StageRef* stages, int count, float* const* buffers, int frames) {
    if (frames <= 0) {
        return;
    }
    for (int k = 0; k < count;) {
#if defined(__SSE2__)
        if (k + 1 < count && worthSharing(stages[k], stages[k + 1])) {
            runPair(stages[k], stages[k + 1], buffers, stages[k].channels(), frames);
            k += 2;
            continue;
        }
#endif
        stages[k].process(buffers, frames);
        ++k;
    }
}

} // namespace gravelmor::dsp
