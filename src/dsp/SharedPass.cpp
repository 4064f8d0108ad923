#include "dsp/SharedPass.h"

#include "dsp/BiquadFilter.h"
#include "dsp/DcBlocker.h"
#include "dsp/RecursionKernel.h"
#include "dsp/Waveshaper.h"
#include "dsp/WideKernels.h"

#include <atomic>
#include <cstddef>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gravelmor::dsp {

namespace wide {

namespace {

bool detect() {
#if defined(GRAVELMOR_WIDE_KERNELS) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

const bool present = detect();
std::atomic<bool> enabled{present};

} // namespace

bool available() {
    return present;
}

bool inUse() {
    return enabled.load(std::memory_order_relaxed);
}

void use(bool on) {
    enabled.store(on && present, std::memory_order_relaxed);
}

} // namespace wide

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

void StageRef::processFrames(float* frames, int count) const {
    switch (kind_) {
    case Kind::Filter:
        filter_->processFrames(frames, count);
        break;
    case Kind::Shaper:
        shaper_->processSamples(frames, frames, count * shaper_->channels());
        break;
    case Kind::Blocker:
        blocker_->processFrames(frames, count);
        break;
    }
}

#if defined(__SSE2__)
namespace {

// The longest run of recursions that shares one pass. Longer runs are cut into several passes.
constexpr int maxShared = 8;

// Every lambda of a kernel inlined: one left out of line would take the addresses of the
// recursions' registers and move them to memory for the whole kernel.
#if defined(__GNUC__)
#define GRAVELMOR_LAMBDA_INLINE __attribute__((always_inline))
#else
#define GRAVELMOR_LAMBDA_INLINE
#endif

// Makes the compiler forget where `p` points, so that it reads what lies there again (as
// operands of the arithmetic) instead of holding it in registers, and writes what it stores.
template <class T> GRAVELMOR_INLINE T* opaque(T* p) {
#if defined(__GNUC__)
    asm("" : "+r"(p));
#endif
    return p;
}

// How many frames each stage of a shared pass works behind the one before it. A stage's output
// reaches the next stage's output some twenty cycles later (a store and a load, two conversions
// and the five operations of a biquad in a row); the skew lets the passes in between cover
// that, so that every operation of a pass finds its inputs ready. Measured: two frames for
// three stages or more, four for a pair (bench/engine/PIPELINING.md).
constexpr int skewFor(int stages) {
    return stages == 2 ? 4 : 2;
}

// What a filter of a shared pass reads from memory each frame: its coefficients and its older
// histories. Only y[n-1] and x[n-1] stay in registers, so that sixteen registers hold every
// recursion of a long pass; a spill would put y[n-1] behind a store and a load and lengthen the
// one dependency that links a pass to the next.
struct alignas(16) FilterMemory {
    __m128d b0, b1, b2, a1, a2, x2, y2;
};

// A run of recursions over interleaved frames in one pass: in pass t stage k works on frame
// t - k × skew, reading its input where the stage before it stored its output (as a float,
// exactly as in separate passes) and storing its own in its place. The stages of one pass are
// independent of each other; only each one's own recursion links one pass to the next. The
// operations per stage and frame are those of FilterStage and BlockerStage, in their order.
// The first stage is the DC blocker when `Blocker` is set.
template <int Channels, bool Blocker, std::size_t... K>
void runShared(const StageRef* refs, float* frames, int count, std::index_sequence<K...>) {
    constexpr int stages = static_cast<int>(sizeof...(K));
    constexpr int skew = skewFor(stages);
    constexpr int lag = (stages - 1) * skew;
    using Io = FrameIo<Channels>;

    FilterMemory mem[stages];
    __m128d x1[stages], y1[stages];
    __m128 state = _mm_setzero_ps();

    auto load = [&]<int k>() GRAVELMOR_LAMBDA_INLINE {
        if constexpr (Blocker && k == 0) {
            const BlockerStage b(refs[k].blocker(), Channels);
            const __m128d zero = _mm_setzero_pd();
            mem[k] = FilterMemory{b.pole, b.weight, zero, zero, zero, zero, zero};
            state = b.s;
            x1[k] = y1[k] = zero;
        } else {
            const FilterStage f(refs[k].filter(), Channels);
            mem[k] = FilterMemory{f.b0, f.b1, f.b2, f.a1, f.a2, f.x2, f.y2};
            x1[k] = f.x1;
            y1[k] = f.y1;
        }
    };
    auto save = [&]<int k>() GRAVELMOR_LAMBDA_INLINE {
        if constexpr (Blocker && k == 0) {
            BlockerStage b(refs[k].blocker(), Channels);
            b.s = state;
            b.save(refs[k].blocker(), Channels);
        } else {
            BiquadFilter& filter = refs[k].filter();
            FilterStage f(filter, Channels);
            f.x1 = x1[k];
            f.x2 = mem[k].x2;
            f.y1 = y1[k];
            f.y2 = mem[k].y2;
            f.save(filter, Channels);
        }
    };
    // In the passes that fill and drain the pipeline, a stage outside the chunk does nothing.
    auto step = [&]<bool Edges, int k>(FilterMemory* memory, int t) GRAVELMOR_LAMBDA_INLINE {
        const int frame = t - k * skew;
        if (Edges && !(frame >= 0 && frame < count)) {
            return;
        }
        const __m128 in = Io::load(frames, frame);
        if constexpr (Blocker && k == 0) {
            // The pole and the weight in the places of b0 and b1.
            const FilterMemory& m = memory[k];
            state = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(state), m.b0),
                                            _mm_mul_pd(_mm_cvtps_pd(in), m.b1)));
            Io::store(frames, frame, _mm_sub_ps(in, state));
        } else {
            FilterMemory& m = memory[k];
            const __m128d v = _mm_cvtps_pd(in);
            __m128d yn = _mm_add_pd(_mm_mul_pd(m.b0, v), _mm_mul_pd(m.b1, x1[k]));
            yn = _mm_add_pd(yn, _mm_mul_pd(m.b2, m.x2));
            yn = _mm_sub_pd(yn, _mm_mul_pd(m.a1, y1[k]));
            yn = _mm_sub_pd(yn, _mm_mul_pd(m.a2, m.y2));
            m.x2 = x1[k];
            x1[k] = v;
            m.y2 = y1[k];
            y1[k] = yn;
            Io::store(frames, frame, _mm_cvtpd_ps(yn));
        }
    };

    (load.template operator()<static_cast<int>(K)>(), ...);
    int t = 0;
    for (; t < lag; ++t) {
        (step.template operator()<true, static_cast<int>(K)>(opaque(mem), t), ...);
    }
    for (; t < count; ++t) {
        (step.template operator()<false, static_cast<int>(K)>(opaque(mem), t), ...);
    }
    for (; t < count + lag; ++t) {
        (step.template operator()<true, static_cast<int>(K)>(opaque(mem), t), ...);
    }
    (save.template operator()<static_cast<int>(K)>(), ...);
}

template <int Channels, bool Blocker, int Stages>
void runSharedOf(const StageRef* refs, float* frames, int count) {
    runShared<Channels, Blocker>(refs, frames, count, std::make_index_sequence<Stages>());
}

using SharedKernel = void (*)(const StageRef*, float*, int);

// of[blocker][stages - 2] for 2..maxShared stages.
struct KernelTable {
    SharedKernel of[2][maxShared - 1];
};

template <int Channels, std::size_t... S>
constexpr KernelTable kernelTable(std::index_sequence<S...>) {
    return KernelTable{{{&runSharedOf<Channels, false, static_cast<int>(S) + 2>...},
                        {&runSharedOf<Channels, true, static_cast<int>(S) + 2>...}}};
}

constexpr KernelTable monoKernels = kernelTable<1>(std::make_index_sequence<maxShared - 1>());
constexpr KernelTable stereoKernels = kernelTable<2>(std::make_index_sequence<maxShared - 1>());

// A recursion that can take part in a shared pass: an active filter, or the DC blocker as the
// first stage of one. A bypassed filter copies instead (its histories follow the copy's rules),
// and a shaper has no recursion to overlap: sharing a pass with one only adds conversions.
bool sharable(const StageRef& s, bool first) {
    switch (s.kind()) {
    case StageRef::Kind::Filter:
        return !s.filter().isBypassed();
    case StageRef::Kind::Blocker:
        return first;
    case StageRef::Kind::Shaper:
        return false;
    }
    return false;
}

#if defined(GRAVELMOR_WIDE_KERNELS)
wide::FilterLanes lanesOf(BiquadFilter& filter) {
    const FilterStage f(filter, 2);
    wide::FilterLanes l;
    _mm_storeu_pd(l.b0, f.b0);
    _mm_storeu_pd(l.b1, f.b1);
    _mm_storeu_pd(l.b2, f.b2);
    _mm_storeu_pd(l.a1, f.a1);
    _mm_storeu_pd(l.a2, f.a2);
    _mm_storeu_pd(l.x1, f.x1);
    _mm_storeu_pd(l.x2, f.x2);
    _mm_storeu_pd(l.y1, f.y1);
    _mm_storeu_pd(l.y2, f.y2);
    return l;
}

// The histories back into the filter, with the end-of-chunk rules of the baseline pass.
void saveLanes(const wide::FilterLanes& l, BiquadFilter& filter) {
    FilterStage f(filter, 2);
    f.x1 = _mm_loadu_pd(l.x1);
    f.x2 = _mm_loadu_pd(l.x2);
    f.y1 = _mm_loadu_pd(l.y1);
    f.y2 = _mm_loadu_pd(l.y2);
    f.save(filter, 2);
}

wide::ShaperLanes lanesOf(const Waveshaper& shaper) {
    const RangeMapper& map = shaper.mapper();
    return wide::ShaperLanes{shaper.drive(), map.x0(), map.slope(), map.y0()};
}
#endif

// A stereo run through the wide kernels: the states travel as plain lanes, and the end of the
// chunk is handled here as for the baseline pass.
void runWide(const StageRef* refs, int stages, float* frames, int count) {
#if defined(GRAVELMOR_WIDE_KERNELS)
    const bool blocker = refs[0].kind() == StageRef::Kind::Blocker;
    const int first = blocker ? 1 : 0;
    const int filters = stages - first;
    wide::BlockerLanes blockerLanes{};
    wide::FilterLanes lanes[maxShared];
    if (blocker) {
        const BlockerStage b(refs[0].blocker(), 2);
        _mm_storel_pi(reinterpret_cast<__m64*>(blockerLanes.state), b.s);
        blockerLanes.pole = double(DcBlocker::pole);
        blockerLanes.weight = double(DcBlocker::weight);
    }
    for (int j = 0; j < filters; ++j) {
        lanes[j] = lanesOf(refs[first + j].filter());
    }
    wide::runStereo(blocker ? &blockerLanes : nullptr, lanes, filters, frames, count);
    if (blocker) {
        BlockerStage b(refs[0].blocker(), 2);
        b.s =
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(blockerLanes.state)));
        b.save(refs[0].blocker(), 2);
    }
    for (int j = 0; j < filters; ++j) {
        saveLanes(lanes[j], refs[first + j].filter());
    }
#else
    (void)refs;
    (void)stages;
    (void)frames;
    (void)count;
#endif
}

// A filter that shares its pass with no other recursion, with a shaper right before it or
// right after it (or both), runs with them in one pass of the wide kernels. Answers how many
// stages from `k` that pass took: 0 where the stages there are not of that form.
int runShapedWide(const StageRef* stages, int stageCount, int k, float* frames, int count) {
#if defined(GRAVELMOR_WIDE_KERNELS)
    auto shaperAt = [&](int i) {
        return i >= 0 && i < stageCount && stages[i].kind() == StageRef::Kind::Shaper;
    };
    // A filter whose pass no neighbouring recursion would join.
    auto loneAt = [&](int i) {
        return i < stageCount && stages[i].kind() == StageRef::Kind::Filter &&
               sharable(stages[i], true) && !(i + 1 < stageCount && sharable(stages[i + 1], false));
    };
    const bool before = shaperAt(k) && loneAt(k + 1);
    const int f = before ? k + 1 : k;
    if (!loneAt(f)) {
        return 0;
    }
    const bool after = shaperAt(f + 1);
    if (!before && !after) {
        return 0;
    }
    wide::FilterLanes lanes = lanesOf(stages[f].filter());
    const wide::ShaperLanes pre = before ? lanesOf(stages[k].shaper()) : wide::ShaperLanes{};
    const wide::ShaperLanes post = after ? lanesOf(stages[f + 1].shaper()) : wide::ShaperLanes{};
    wide::runShapedStereo(before ? &pre : nullptr, lanes, after ? &post : nullptr, frames, count);
    saveLanes(lanes, stages[f].filter());
    return (before ? 1 : 0) + 1 + (after ? 1 : 0);
#else
    (void)stages;
    (void)stageCount;
    (void)k;
    (void)frames;
    (void)count;
    return 0;
#endif
}

} // namespace
#endif

void processStages(const StageRef* stages, int stageCount, float* frames, int channels, int count) {
    if (count <= 0) {
        return;
    }
    for (int k = 0; k < stageCount;) {
#if defined(__SSE2__)
        if (channels == 1 || channels == 2) {
            int run = 0;
            while (k + run < stageCount && run < maxShared && sharable(stages[k + run], run == 0)) {
                ++run;
            }
            if (run >= 2 && channels == 2 && wide::inUse()) {
                runWide(stages + k, run, frames, count);
                k += run;
                continue;
            }
            if (run <= 1 && channels == 2 && wide::inUse()) {
                if (const int taken = runShapedWide(stages, stageCount, k, frames, count)) {
                    k += taken;
                    continue;
                }
            }
            if (run >= 2) {
                const int blocker = stages[k].kind() == StageRef::Kind::Blocker ? 1 : 0;
                const auto& table = channels == 2 ? stereoKernels : monoKernels;
                table.of[blocker][run - 2](stages + k, frames, count);
                k += run;
                continue;
            }
        }
#endif
        stages[k].processFrames(frames, count);
        ++k;
    }
}

} // namespace gravelmor::dsp
