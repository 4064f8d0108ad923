#include "dsp/SharedPass.h"

#include "dsp/BiquadFilter.h"
#include "dsp/DcBlocker.h"
#include "dsp/RecursionKernel.h"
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
