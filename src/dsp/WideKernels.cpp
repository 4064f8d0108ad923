// Built with AVX2 (see CMakeLists.txt) and entered only where wide::available() says so. It
// includes no header with inline functions of its own: see WideKernels.h.
#include "dsp/WideKernels.h"

#include <algorithm>
#include <immintrin.h>
#include <utility>

namespace gravelmor::dsp::wide {

namespace {

#define WIDE_INLINE [[gnu::always_inline]] inline
// Every lambda of a kernel inlined: one left out of line would take the addresses of the
// recursions' registers and move them to memory for the whole kernel.
#define WIDE_LAMBDA __attribute__((always_inline))
#ifndef WIDE_SKEW
#define WIDE_SKEW 4
#endif

// Makes the compiler forget where `p` points, so that it reads what lies there again (as
// operands of the arithmetic) instead of holding it in registers.
template <class T> WIDE_INLINE T* opaque(T* p) {
    asm("" : "+r"(p));
    return p;
}

WIDE_INLINE __m128 loadFrame(const float* frames, int i) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames + 2 * i)));
}

WIDE_INLINE void storeFrame(float* frames, int i, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(frames + 2 * i), v);
}

// 32-bit code has eight vector registers, not sixteen.
constexpr bool fewRegisters = sizeof(void*) == 4;

// Two filters side by side: lanes 0 and 1 the first one's left and right, lanes 2 and 3 the
// second one's. What is read from memory each frame, as in the baseline pass: x[1] is x[n-2],
// with x[n-1] in a register; where a run keeps both in memory (see run()), x[n-1] and x[n-2]
// take turns in x[0] and x[1].
struct alignas(32) PairMemory {
    __m256d b0, b1, b2, a1, a2, y2;
    __m256d x[2];
};

struct alignas(16) SingleMemory {
    __m128d b0, b1, b2, a1, a2, x2, y2;
};

WIDE_INLINE __m256d join(const double (&first)[2], const double (&second)[2]) {
    return _mm256_set_m128d(_mm_loadu_pd(second), _mm_loadu_pd(first));
}

WIDE_INLINE void split(__m256d v, double (&first)[2], double (&second)[2]) {
    _mm_storeu_pd(first, _mm256_castpd256_pd128(v));
    _mm_storeu_pd(second, _mm256_extractf128_pd(v, 1));
}

// The biquad of the baseline kernel, y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2 in this order,
// for one filter in a 128-bit register.
WIDE_INLINE __m128d biquad(__m128d b0, __m128d b1, __m128d b2, __m128d a1, __m128d a2, __m128d v,
                           __m128d x1, __m128d x2, __m128d y1, __m128d y2) {
    __m128d yn = _mm_add_pd(_mm_mul_pd(b0, v), _mm_mul_pd(b1, x1));
    yn = _mm_add_pd(yn, _mm_mul_pd(b2, x2));
    yn = _mm_sub_pd(yn, _mm_mul_pd(a1, y1));
    return _mm_sub_pd(yn, _mm_mul_pd(a2, y2));
}

// One frame of a filter alone in a 128-bit register: y[n-1] and x[n-1] in registers, the rest
// read from memory.
WIDE_INLINE void singleStep(SingleMemory& m, __m128d& x1, __m128d& y1, float* frames, int frame) {
    const __m128d v = _mm_cvtps_pd(loadFrame(frames, frame));
    const __m128d yn = biquad(m.b0, m.b1, m.b2, m.a1, m.a2, v, x1, m.x2, y1, m.y2);
    m.x2 = x1;
    x1 = v;
    m.y2 = y1;
    y1 = yn;
    storeFrame(frames, frame, _mm_cvtpd_ps(yn));
}

template <int Half> WIDE_INLINE __m128d half(__m256d v) {
    if constexpr (Half == 0) {
        return _mm256_castpd256_pd128(v);
    } else {
        return _mm256_extractf128_pd(v, 1);
    }
}

template <int Half> WIDE_INLINE __m256d withHalf(__m256d v, __m128d h) {
    return _mm256_insertf128_pd(v, h, Half);
}

// A run: the DC blocker first when `Blocker` is set, then `Filters` filters, paired in 256-bit
// registers with a lone one last when their number is odd. In pass t stage k works on frame
// t - k × skew, as in the baseline pass.
template <bool Blocker, int Filters>
void run(BlockerLanes* blockerLanes, FilterLanes* lanes, float* frames, int count) {
    constexpr int pairs = Filters / 2;
    constexpr bool lone = Filters % 2 != 0;
    constexpr int stages = Filters + (Blocker ? 1 : 0);
    // The two filters of a pair share registers, so the processor sees the second one's input,
    // the first one's output `skew` frames before, as an input of both: the skew has to cover
    // that loop (a load, the biquad, a store) on its own.
    constexpr int skew = WIDE_SKEW;
    constexpr int lag = (stages - 1) * skew;
    constexpr int first = Blocker ? 1 : 0; // stage number of filter 0
    // With eight registers, three pairs' x[n-1] and y[n-1] and the blocker's state do not fit
    // beside the arithmetic, and the blocker's state went to the stack: its recursion waited on
    // a store and a load every frame. Such a run keeps only y[n-1] and the blocker's state in
    // registers, and its time per frame follows the number of vector loads (about half a cycle
    // each: the processor issues two a cycle), so it is written for the fewest loads:
    // - a pair's x[n-1] and x[n-2] lie in two slots that swap roles every frame, so that the
    //   frame's input is stored once, into the older one, and nothing is copied;
    // - the stages hand their outputs on through a ring of slots per pair in which the input of
    //   the pair's first filter for a frame lies beside the input of its second filter for the
    //   frame `skew` before, which the pair works on in the same pass: one load for both.
    // That is faster for runs of two pairs too; a run of one pair measured slower that way,
    // and so did 64-bit code, with its sixteen registers.
    constexpr bool lean = fewRegisters && pairs >= 2;
    // The ring has a slot for each of the 2 × skew frames between the first filters of two
    // neighbouring pairs: in every pass, all pairs read the same slot and write the one `skew`
    // from it. The two filters of a pair work on frames of the same parity, so their x slots
    // swap together.
    static_assert(skew % 2 == 0 && (skew & (skew - 1)) == 0);
    constexpr int ringSlots = 2 * skew;

    PairMemory pm[pairs > 0 ? pairs : 1];
    __m256d x1[pairs > 0 ? pairs : 1], y1[pairs > 0 ? pairs : 1];
    SingleMemory sm;
    __m128d lx1 = _mm_setzero_pd(), ly1 = _mm_setzero_pd();
    __m128 state = _mm_setzero_ps();
    __m128d pole = _mm_setzero_pd(), weight = _mm_setzero_pd();
    // ring[p][slot]: the input of pair p's first filter in lanes 0 and 1, of its second one in
    // lanes 2 and 3.
    alignas(16) float ring[lean ? pairs : 1][ringSlots][4];

    for (int p = 0; p < pairs; ++p) {
        const FilterLanes& a = lanes[2 * p];
        const FilterLanes& b = lanes[2 * p + 1];
        pm[p] = PairMemory{join(a.b0, b.b0),
                           join(a.b1, b.b1),
                           join(a.b2, b.b2),
                           join(a.a1, b.a1),
                           join(a.a2, b.a2),
                           join(a.y2, b.y2),
                           {join(a.x1, b.x1), join(a.x2, b.x2)}};
        x1[p] = pm[p].x[0];
        y1[p] = join(a.y1, b.y1);
    }
    if constexpr (lone) {
        const FilterLanes& a = lanes[Filters - 1];
        sm = SingleMemory{_mm_loadu_pd(a.b0), _mm_loadu_pd(a.b1), _mm_loadu_pd(a.b2),
                          _mm_loadu_pd(a.a1), _mm_loadu_pd(a.a2), _mm_loadu_pd(a.x2),
                          _mm_loadu_pd(a.y2)};
        lx1 = _mm_loadu_pd(a.x1);
        ly1 = _mm_loadu_pd(a.y1);
    }
    if constexpr (Blocker) {
        state = _mm_castsi128_ps(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(blockerLanes->state)));
        pole = _mm_set1_pd(blockerLanes->pole);
        weight = _mm_set1_pd(blockerLanes->weight);
    }

    // Where the input of filter j for frame f lies (j == Filters: the run's output). `slot` is
    // f's slot in the ring of a pair's first filter, (f + skew) % ringSlots for its second one.
    auto input = [&](int j, int f, int slot) WIDE_LAMBDA -> float* {
        const int p = j / 2;
        if (!lean || j == Filters || p == pairs || (j == 0 && !Blocker)) {
            return frames + 2 * f;
        }
        return ring[p][slot] + 2 * (j % 2);
    };
    // The slot that the pairs read in pass t: that of the frame their first filters work on.
    // Its parity is that of the pairs' frames.
    auto slotOf = [&](int t) WIDE_LAMBDA { return (t - first * skew) & (ringSlots - 1); };

    auto blockerStep = [&](int frame, int at) WIDE_LAMBDA {
        const __m128 in = loadFrame(frames, frame);
        state = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(state), pole),
                                        _mm_mul_pd(_mm_cvtps_pd(in), weight)));
        storeFrame(input(0, frame, at ^ skew), 0, _mm_sub_ps(in, state));
    };
    // x[n-1] and x[n-2] of pair p on frames of parity `parity`: in registers and memory, or
    // both in memory.
    struct Histories {
        __m256d *x1, *x2;
    };
    auto xOf = [&]<int p>(PairMemory& m, int parity) WIDE_LAMBDA {
        return lean ? Histories{&m.x[parity], &m.x[parity ^ 1]} : Histories{&x1[p], &m.x[1]};
    };
    // Both filters of pair p in one 256-bit register, on frames fa and fb = fa - skew, whose
    // inputs lie in slot `at` of its ring; the outputs go into slot at ^ skew.
    auto pairStep = [&]<int p>(PairMemory* memory, int fa, int fb, int at) WIDE_LAMBDA {
        PairMemory& m = memory[p];
        const auto [hx1, hx2] = xOf.template operator()<p>(m, at & 1);
        __m128 in;
        if constexpr (lean && (p > 0 || Blocker)) {
            in = _mm_load_ps(ring[p][at]);
        } else {
            in = _mm_loadh_pi(loadFrame(input(2 * p, fa, at), 0),
                              reinterpret_cast<const __m64*>(input(2 * p + 1, fb, at)));
        }
        const __m256d v = _mm256_cvtps_pd(in);
        __m256d yn = _mm256_add_pd(_mm256_mul_pd(m.b0, v), _mm256_mul_pd(m.b1, *hx1));
        yn = _mm256_add_pd(yn, _mm256_mul_pd(m.b2, *hx2));
        yn = _mm256_sub_pd(yn, _mm256_mul_pd(m.a1, y1[p]));
        yn = _mm256_sub_pd(yn, _mm256_mul_pd(m.a2, m.y2));
        if constexpr (lean) {
            *hx2 = v;
        } else {
            *hx2 = *hx1;
            *hx1 = v;
        }
        m.y2 = y1[p];
        y1[p] = yn;
        const __m128 out = _mm256_cvtpd_ps(yn);
        storeFrame(input(2 * p + 1, fa, at ^ skew), 0, out);
        _mm_storeh_pi(reinterpret_cast<__m64*>(input(2 * p + 2, fb, at ^ skew)), out);
    };
    // One filter of pair p alone, for the passes that fill and drain the pipeline.
    auto halfStep = [&]<int p, int H>(PairMemory* memory, int frame, int at) WIDE_LAMBDA {
        PairMemory& m = memory[p];
        const auto [hx1, hx2] = xOf.template operator()<p>(m, at & 1);
        const __m128d v = _mm_cvtps_pd(loadFrame(input(2 * p + H, frame, at), 0));
        const __m128d yn =
            biquad(half<H>(m.b0), half<H>(m.b1), half<H>(m.b2), half<H>(m.a1), half<H>(m.a2), v,
                   half<H>(*hx1), half<H>(*hx2), half<H>(y1[p]), half<H>(m.y2));
        if constexpr (lean) {
            *hx2 = withHalf<H>(*hx2, v);
        } else {
            *hx2 = withHalf<H>(*hx2, half<H>(*hx1));
            *hx1 = withHalf<H>(*hx1, v);
        }
        m.y2 = withHalf<H>(m.y2, half<H>(y1[p]));
        y1[p] = withHalf<H>(y1[p], yn);
        storeFrame(input(2 * p + H + 1, frame, at ^ skew), 0, _mm_cvtpd_ps(yn));
    };
    auto loneStep = [&](SingleMemory* memory, int frame)
                        WIDE_LAMBDA { singleStep(*memory, lx1, ly1, frames, frame); };
    auto inside = [&](int frame) WIDE_LAMBDA { return frame >= 0 && frame < count; };

    // Pass t; `at` is slotOf(t), a constant where the loop is unrolled.
    auto pass = [&]<bool Edges, int... P>(int t, int at, std::integer_sequence<int, P...>)
        WIDE_LAMBDA {
        PairMemory* memory = opaque(pm);
        SingleMemory* single = opaque(&sm);
        if constexpr (Blocker) {
            if (!Edges || inside(t)) {
                blockerStep(t, at);
            }
        }
        [[maybe_unused]] auto one = [&]<int p>() WIDE_LAMBDA {
            const int fa = t - (first + 2 * p) * skew;
            const int fb = fa - skew;
            if (!Edges) {
                pairStep.template operator()<p>(memory, fa, fb, at);
            } else if (inside(fa) && inside(fb)) {
                pairStep.template operator()<p>(memory, fa, fb, at);
            } else {
                if (inside(fa)) {
                    halfStep.template operator()<p, 0>(memory, fa, at);
                }
                if (inside(fb)) {
                    halfStep.template operator()<p, 1>(memory, fb, at);
                }
            }
        };
        (one.template operator()<P>(), ...);
        if constexpr (lone) {
            const int f = t - (first + Filters - 1) * skew;
            if (!Edges || inside(f)) {
                loneStep(single, f);
            }
        }
    };

    using Pairs = std::make_integer_sequence<int, pairs>;
    int t = 0;
    for (; t < lag; ++t) {
        pass.template operator()<true>(t, slotOf(t), Pairs());
    }
    if constexpr (lean) {
        // A turn of the ring at a time, so that every slot is a constant offset.
        for (; t < count && slotOf(t) != 0; ++t) {
            pass.template operator()<false>(t, slotOf(t), Pairs());
        }
        for (; t + ringSlots <= count; t += ringSlots) {
            [&]<int... S>(std::integer_sequence<int, S...>) WIDE_LAMBDA {
                (pass.template operator()<false>(t + S, S, Pairs()), ...);
            }
            (std::make_integer_sequence<int, ringSlots>());
        }
    }
    for (; t < count; ++t) {
        pass.template operator()<false>(t, slotOf(t), Pairs());
    }
    for (; t < count + lag; ++t) {
        pass.template operator()<true>(t, slotOf(t), Pairs());
    }

    for (int p = 0; p < pairs; ++p) {
        FilterLanes& a = lanes[2 * p];
        FilterLanes& b = lanes[2 * p + 1];
        // After `count` frames x[n-1] is in x[count % 2] where both are in memory.
        split(lean ? pm[p].x[count & 1] : x1[p], a.x1, b.x1);
        split(lean ? pm[p].x[(count & 1) ^ 1] : pm[p].x[1], a.x2, b.x2);
        split(pm[p].y2, a.y2, b.y2);
        split(y1[p], a.y1, b.y1);
    }
    if constexpr (lone) {
        FilterLanes& a = lanes[Filters - 1];
        _mm_storeu_pd(a.x2, sm.x2);
        _mm_storeu_pd(a.y2, sm.y2);
        _mm_storeu_pd(a.x1, lx1);
        _mm_storeu_pd(a.y1, ly1);
    }
    if constexpr (Blocker) {
        _mm_storel_pi(reinterpret_cast<__m64*>(blockerLanes->state), state);
    }
}

using Kernel = void (*)(BlockerLanes*, FilterLanes*, float*, int);

// kernels[blocker][filters], 1..8 filters.
constexpr Kernel kernels[2][9] = {
    {nullptr, &run<false, 1>, &run<false, 2>, &run<false, 3>, &run<false, 4>, &run<false, 5>,
     &run<false, 6>, &run<false, 7>, &run<false, 8>},
    {nullptr, &run<true, 1>, &run<true, 2>, &run<true, 3>, &run<true, 4>, &run<true, 5>,
     &run<true, 6>, &run<true, 7>, &run<true, 8>}};

// Eight samples with the arithmetic of the baseline four-sample shaper, lane for lane.
WIDE_INLINE __m256 shape8(__m256 s, __m256 drive, double x0, double slope, double y0,
                          __m256 slopeF) {
    const __m256 signMask = _mm256_set1_ps(-0.0f);
    const __m256 x = _mm256_mul_ps(drive, s);
    const __m256 a = _mm256_min_ps(_mm256_andnot_ps(signMask, x), _mm256_set1_ps(1.49619f));
    const __m256d knee = _mm256_set1_pd(double(0.4f));
    const __m256d zero = _mm256_setzero_pd();
    auto bend = [&](__m256d md) WIDE_LAMBDA {
        const __m256d over = _mm256_max_pd(_mm256_sub_pd(md, knee), zero);
        return _mm256_cvtpd_ps(_mm256_sub_pd(md, _mm256_mul_pd(_mm256_mul_pd(over, over), over)));
    };
    __m256 m;
    if (x0 == 0.0 && y0 == 0.0) {
        const __m256 mf = _mm256_mul_ps(a, slopeF);
        m = _mm256_set_m128(bend(_mm256_cvtps_pd(_mm256_extractf128_ps(mf, 1))),
                            bend(_mm256_cvtps_pd(_mm256_castps256_ps128(mf))));
    } else {
        const __m256d x0d = _mm256_set1_pd(x0);
        const __m256d sloped = _mm256_set1_pd(slope);
        const __m256d y0d = _mm256_set1_pd(y0);
        auto mapped = [&](__m128 a4) WIDE_LAMBDA {
            const __m256d ad = _mm256_cvtps_pd(a4);
            return _mm256_cvtps_pd(
                _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(ad, x0d), sloped), y0d)));
        };
        m = _mm256_set_m128(bend(mapped(_mm256_extractf128_ps(a, 1))),
                            bend(mapped(_mm256_castps256_ps128(a))));
    }
    const __m256 magnitude = _mm256_mul_ps(m, _mm256_set1_ps(1.2738854f));
    __m256 y = _mm256_or_ps(magnitude, _mm256_and_ps(signMask, x));
    y = _mm256_min_ps(_mm256_max_ps(y, _mm256_set1_ps(-1.0f)), _mm256_set1_ps(1.0f));
    // x < 0 or x > 0 in one comparison: not equal to zero and not NaN (ordered).
    const __m256 sounding = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_NEQ_OQ);
    return _mm256_blendv_ps(x, y, sounding);
}

// A filter alone with the shapers around it: frames go by in groups of four (eight samples,
// one shaper step). While the filter works on group g, the shaper before it takes group g + 1
// and the one after it group g - 1; neither depends on the recursion's latest outputs, so they
// fill the cycles the recursion waits.
template <bool Before, bool After>
void shapedLone(const ShaperLanes* before, FilterLanes& lanes, const ShaperLanes* after,
                float* frames, int count) {
    SingleMemory sm{_mm_loadu_pd(lanes.b0), _mm_loadu_pd(lanes.b1), _mm_loadu_pd(lanes.b2),
                    _mm_loadu_pd(lanes.a1), _mm_loadu_pd(lanes.a2), _mm_loadu_pd(lanes.x2),
                    _mm_loadu_pd(lanes.y2)};
    __m128d x1 = _mm_loadu_pd(lanes.x1);
    __m128d y1 = _mm_loadu_pd(lanes.y1);
    const int samples = 2 * count;
    const int groups = (count + 3) / 4;

    // Broadcast and converted once, before the loop: see shape().
    const __m256 drive8[2] = {_mm256_set1_ps(Before ? before->drive : 0.0f),
                              _mm256_set1_ps(After ? after->drive : 0.0f)};
    const __m256 slopeF[2] = {_mm256_set1_ps(Before ? static_cast<float>(before->slope) : 0.0f),
                              _mm256_set1_ps(After ? static_cast<float>(after->slope) : 0.0f)};
    auto shapeGroup = [&]<int Which>(const ShaperLanes& s, int g) WIDE_LAMBDA {
        float* at = frames + 8 * g;
        if (8 * g + 8 <= samples) {
            _mm256_storeu_ps(
                at, shape8(_mm256_loadu_ps(at), drive8[Which], s.x0, s.slope, s.y0, slopeF[Which]));
        } else {
            shape(s.drive, s.x0, s.slope, s.y0, at, at, samples - 8 * g);
        }
    };
    auto step = [&](SingleMemory* memory, int frame)
                    WIDE_LAMBDA { singleStep(*memory, x1, y1, frames, frame); };

    // How many groups the shapers run ahead of the filter and behind it (two and three
    // measured no faster).
    constexpr int lead = 1;
    if constexpr (Before) {
        for (int g = 0; g < lead && g < groups; ++g) {
            shapeGroup.template operator()<0>(*before, g);
        }
    }
    for (int g = 0; g < groups; ++g) {
        if constexpr (Before) {
            if (g + lead < groups) {
                shapeGroup.template operator()<0>(*before, g + lead);
            }
        }
        const int first = 4 * g;
        if (first + 4 <= count) {
            for (int f = first; f < first + 4; ++f) {
                step(opaque(&sm), f);
            }
        } else {
            for (int f = first; f < count; ++f) {
                step(opaque(&sm), f);
            }
        }
        if constexpr (After) {
            if (g >= lead) {
                shapeGroup.template operator()<1>(*after, g - lead);
            }
        }
    }
    if constexpr (After) {
        for (int g = std::max(groups - lead, 0); g < groups; ++g) {
            shapeGroup.template operator()<1>(*after, g);
        }
    }

    _mm_storeu_pd(lanes.x2, sm.x2);
    _mm_storeu_pd(lanes.y2, sm.y2);
    _mm_storeu_pd(lanes.x1, x1);
    _mm_storeu_pd(lanes.y1, y1);
}

} // namespace

void runShapedStereo(const ShaperLanes* before, FilterLanes& filter, const ShaperLanes* after,
                     float* frames, int count) {
    if (count <= 0) {
        return;
    }
    if (before != nullptr && after != nullptr) {
        shapedLone<true, true>(before, filter, after, frames, count);
    } else if (before != nullptr) {
        shapedLone<true, false>(before, filter, nullptr, frames, count);
    } else {
        shapedLone<false, true>(nullptr, filter, after, frames, count);
    }
}

void runStereo(BlockerLanes* blocker, FilterLanes* filters, int filterCount, float* frames,
               int count) {
    kernels[blocker != nullptr ? 1 : 0][filterCount](blocker, filters, frames, count);
}

void shape(float drive, double x0, double slope, double y0, const float* in, float* out,
           int count) {
    const __m256 drive8 = _mm256_set1_ps(drive);
    // Converted once: a conversion in the loop would merge into a register the loop wrote last
    // and chain every group of eight to the one before.
    const __m256 slopeF = _mm256_set1_ps(static_cast<float>(slope));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm256_storeu_ps(out + i, shape8(_mm256_loadu_ps(in + i), drive8, x0, slope, y0, slopeF));
    }
    if (i < count) {
        // The last samples through the same lanes; the padding is never stored.
        alignas(32) float tail[8] = {};
        for (int k = 0; i + k < count; ++k) {
            tail[k] = in[i + k];
        }
        _mm256_store_ps(tail, shape8(_mm256_load_ps(tail), drive8, x0, slope, y0, slopeF));
        for (int k = 0; i + k < count; ++k) {
            out[i + k] = tail[k];
        }
    }
}

} // namespace gravelmor::dsp::wide
