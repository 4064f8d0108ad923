// Costs of the DSP stages over one 512-frame block at 44.1 kHz, per frame.
#include "dsp/BiquadFilter.h"
#include "dsp/DcBlocker.h"
#include "dsp/DenormalGuard.h"
#include "dsp/SharedPass.h"
#include "dsp/Waveshaper.h"
#include "dsp/WideKernels.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace gravelmor::dsp;

// Buffer lengths, process calls and the frame count in perFrame are all built on this number, so
// the per-frame figures hold only while each iteration of a benchmark handles exactly one block.
constexpr int blockFrames = 512;

// A fixed seed gives the same samples on each run, so variants are timed on equal input. Stereo
// benchmarks use seeds 1 and 2 so that the channels differ.
std::vector<float> noise(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(blockFrames);
    for (float& s : v) {
        s = d(rng);
    }
    return v;
}

// Call this after the timing loop, when the iteration count is final. The rate flag divides the
// frames by the elapsed time and the invert flag turns that into seconds per frame: 1000
// iterations in 1 ms are 512000 frames, shown as about 1.95n. A stereo frame counts once, not as
// two samples.
void perFrame(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * blockFrames);
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations() * blockFrames),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_BiquadMono(benchmark::State& state) {
    DenormalGuard guard;
    PeakFilter f(1, 44100.0, 1200.0f, 9.0f, 5.33f);
    std::vector<float> buffer = noise(1);
    float* p[1] = {buffer.data()};
    for (auto _ : state) {
        f.process(p, p, blockFrames);
        benchmark::DoNotOptimize(buffer.data());
    }
    perFrame(state);
}
BENCHMARK(BM_BiquadMono);

void BM_BiquadStereo(benchmark::State& state) {
    DenormalGuard guard;
    PeakFilter f(2, 44100.0, 1200.0f, 9.0f, 5.33f);
    std::vector<float> left = noise(1), right = noise(2);
    float* p[2] = {left.data(), right.data()};
    for (auto _ : state) {
        f.process(p, p, blockFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    perFrame(state);
}
BENCHMARK(BM_BiquadStereo);

// Runs a benchmark with the baseline kernels (wide = 0) or the AVX2 ones (wide = 1), and puts
// the default back afterwards.
class Kernels {
public:
    // The setting in use is read before it is switched, so the destructor can restore it.
    // SkipWithError does not leave the constructor or the benchmark; it makes the timing loop that
    // follows run no iterations, so this object must be built before that loop.
    Kernels(benchmark::State& state, long wide) : before_(gravelmor::dsp::wide::inUse()) {
        if (wide != 0 && !gravelmor::dsp::wide::available()) {
            state.SkipWithError("no AVX2 on this processor");
        }
        gravelmor::dsp::wide::use(wide != 0);
    }
    // The kernel choice outlives this object and would carry over into the benchmarks that run
    // next.
    ~Kernels() { gravelmor::dsp::wide::use(before_); }

private:
    bool before_;
};

// N active stereo filters one after the other: each over the whole block in turn
// (range(1) = 0), or in the shared passes over interleaved frames with the baseline kernels
// (range(1) = 1) or the AVX2 ones (range(1) = 2).
void filterSeries(benchmark::State& state) {
    DenormalGuard guard;
    const int n = static_cast<int>(state.range(0));
    // Each filter has its own heap allocation, so the references handed to the stages stay valid
    // when this vector grows.
    std::vector<std::unique_ptr<BiquadFilter>> filters;
    std::vector<StageRef> stages;
    for (int k = 0; k < n; ++k) {
        // The filters differ in their settings and none has a zero gain: k = 2 gives 1100 and -4,
        // k = 3 gives 1500 and 5.
        filters.push_back(std::make_unique<PeakFilter>(2, 44100.0, 300.0f + 400.0f * k,
                                                       k % 2 ? 5.0f : -4.0f, 5.33f));
        stages.emplace_back(*filters.back());
    }
    std::vector<float> left = noise(1), right = noise(2), frames(2 * blockFrames);
    for (int i = 0; i < blockFrames; ++i) {
        // Left samples go to even places and right ones to odd places, so frame 3 lies at 6 and 7.
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
    float* p[2] = {left.data(), right.data()};
    const bool shared = state.range(1) != 0;
    // Both 0 and 1 select the baseline kernels here; only 2 asks for AVX2. The object needs a name
    // so that it lives until after the loop.
    Kernels kernels(state, state.range(1) == 2);
    for (auto _ : state) {
        if (shared) {
            processStages(stages.data(), n, frames.data(), 2, blockFrames);
        } else {
            for (auto& f : filters) {
                // Input and output are the same arrays, so each filter works on the result of the
                // one before it.
                f->process(p, p, blockFrames);
            }
        }
        // A given run writes either the separate channels or the interleaved frames; keeping both
        // visible covers the two paths.
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(frames.data());
    }
    perFrame(state);
}
// This makes 24 runs, eight series lengths by three modes. The argument labelled "shared" is that
// mode, so its value 2 also means shared passes.
BENCHMARK(filterSeries)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2}})
    ->ArgNames({"filters", "shared"});

// Short runs of stages by kind (f filter, s shaper, d DC blocker) over interleaved stereo frames:
// one after the other (range(0) = 0) or through the shared passes (range(0) = 1), with the baseline
// kernels (range(1) = 0) or the AVX2 ones (range(1) = 1).
void pairOf(benchmark::State& state, const char* kinds) {
    DenormalGuard guard;
    PeakFilter f1(2, 44100.0, 1200.0f, 9.0f, 5.33f), f2(2, 44100.0, 600.0f, -4.0f, 5.33f);
    PeakFilter f3(2, 44100.0, 3000.0f, 5.0f, 5.33f), f4(2, 44100.0, 200.0f, 4.0f, 5.33f);
    PeakFilter f5(2, 44100.0, 400.0f, -3.0f, 5.33f), f6(2, 44100.0, 5000.0f, 6.0f, 5.33f);
    Waveshaper s1(2), s2(2);
    s1.setDrive(3.0f);
    s2.setDrive(3.0f);
    DcBlocker d1(2);
    std::vector<StageRef> stages;
    int filters = 0, shapers = 0;
    // The string is read left to right and gives the order of the stages. Any letter other than f
    // or s adds the DC blocker.
    for (const char* k = kinds; *k != 0; ++k) {
        if (*k == 'f') {
            BiquadFilter* f[] = {&f1, &f2, &f3, &f4, &f5, &f6};
            // Each f takes the next unused filter, so no two stages share one. A string may hold
            // at most six, the size of this array.
            stages.emplace_back(*f[filters++]);
        } else if (*k == 's') {
            // The first s takes s1 and later ones s2, so "sfs" becomes s1, f1, s2.
            stages.emplace_back(shapers++ == 0 ? s1 : s2);
        } else {
            stages.emplace_back(d1);
        }
    }
    std::vector<float> left = noise(1), right = noise(2), frames(2 * blockFrames);
    for (int i = 0; i < blockFrames; ++i) {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
    Kernels kernels(state, state.range(1));
    for (auto _ : state) {
        // Both paths work on the same interleaved buffer, so the comparison leaves out the cost of
        // a different sample layout, unlike filterSeries, whose unshared path uses separate
        // channels.
        if (state.range(0) == 0) {
            for (const StageRef& s : stages) {
                s.processFrames(frames.data(), blockFrames);
            }
        } else {
            processStages(stages.data(), static_cast<int>(stages.size()), frames.data(), 2,
                          blockFrames);
        }
        benchmark::DoNotOptimize(frames.data());
    }
    perFrame(state);
}
BENCHMARK_CAPTURE(pairOf, ff, "ff")->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK_CAPTURE(pairOf, df, "df")->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK_CAPTURE(pairOf, dfff, "dfff")->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK_CAPTURE(pairOf, dffff, "dffff")->ArgsProduct({{0, 1}, {0, 1}});
// The longest run of the styles (style 0's): the DC blocker and three pairs of filters.
BENCHMARK_CAPTURE(pairOf, dffffff, "dffffff")->ArgsProduct({{0, 1}, {0, 1}});
// A single stage has no neighbour to share a pass with, so only the one-after-the-other path is
// run.
BENCHMARK_CAPTURE(pairOf, s, "s")->ArgsProduct({{0}, {0, 1}});
BENCHMARK_CAPTURE(pairOf, f, "f")->ArgsProduct({{0}, {0, 1}});
// A filter alone between shapers: in the wide kernels the shapers join its pass.
BENCHMARK_CAPTURE(pairOf, sf, "sf")->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK_CAPTURE(pairOf, fs, "fs")->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK_CAPTURE(pairOf, sfs, "sfs")->ArgsProduct({{0, 1}, {0, 1}});

void BM_BiquadBypassStereo(benchmark::State& state) {
    // The filter matches the one in BM_BiquadStereo except for 0.0 in place of 9.0.
    PeakFilter f(2, 44100.0, 1200.0f, 0.0f, 5.33f);
    std::vector<float> left = noise(1), right = noise(2);
    float* p[2] = {left.data(), right.data()};
    for (auto _ : state) {
        f.process(p, p, blockFrames);
        benchmark::DoNotOptimize(left.data());
    }
    perFrame(state);
}
BENCHMARK(BM_BiquadBypassStereo);

void BM_WaveshaperStereo(benchmark::State& state) {
    Waveshaper s(2);
    s.setDrive(5.0f);
    // The input is constant and the output goes elsewhere, so each iteration shapes the same
    // samples instead of its own earlier output.
    const std::vector<float> left = noise(1), right = noise(2);
    std::vector<float> outL(blockFrames), outR(blockFrames);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (auto _ : state) {
        s.process(in, out, blockFrames);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    perFrame(state);
}
BENCHMARK(BM_WaveshaperStereo);

void BM_DcBlockerStereo(benchmark::State& state) {
    // The stage is built outside the loop, which keeps its set-up out of the timing.
    DcBlocker d(2);
    const std::vector<float> left = noise(1), right = noise(2);
    std::vector<float> outL(blockFrames), outR(blockFrames);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (auto _ : state) {
        d.process(in, out, blockFrames);
        benchmark::DoNotOptimize(outL.data());
    }
    perFrame(state);
}
BENCHMARK(BM_DcBlockerStereo);

// A decay into the denormal range through a filter, with and without flush-to-zero.
void decayTail(benchmark::State& state, bool flush) {
    // The control register belongs to the thread, so its whole value is kept here and put back
    // after the loop; otherwise later benchmarks would inherit the mode.
    const unsigned saved = _mm_getcsr();
    if (!flush) {
        // Both bits are cleared explicitly, so the run does not depend on the mode the thread was
        // in before.
        _mm_setcsr(saved & ~(DenormalGuard::flushToZero | DenormalGuard::denormalsAreZero));
    } else {
        _mm_setcsr(saved | DenormalGuard::flushToZero | DenormalGuard::denormalsAreZero);
    }
    PeakFilter f(2, 44100.0, 1200.0f, 9.0f, 5.33f);
    std::vector<float> left(blockFrames), right(blockFrames);
    for (int i = 0; i < blockFrames; ++i) {
        // The smallest normal float is about 1.18e-38, so the values are denormal from i = 71 on.
        // The last, at i = 511, is about 1.7e-44, still above the smallest denormal.
        left[i] = static_cast<float>(1e-37 * std::pow(0.97, i));
        right[i] = -left[i];
    }
    std::vector<float> outL(blockFrames), outR(blockFrames);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (auto _ : state) {
        f.process(in, out, blockFrames);
        benchmark::DoNotOptimize(outL.data());
    }
    // This must come after the loop, since the mode has to hold for each timed block.
    _mm_setcsr(saved);
    perFrame(state);
}

void BM_BiquadDenormalTail(benchmark::State& state) {
    decayTail(state, false);
}
BENCHMARK(BM_BiquadDenormalTail);

// The filter settings and the decay formula match BM_BiquadDenormalTail; only the flush argument
// differs, so the two figures are meant to be read as a pair.
void BM_BiquadDenormalTailFlushed(benchmark::State& state) {
    decayTail(state, true);
}
BENCHMARK(BM_BiquadDenormalTailFlushed);

} // namespace
