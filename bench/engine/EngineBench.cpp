// The whole chain per style at 44.1 kHz stereo in 512-frame blocks, all three tone filters
// active and the speaker on; the heaviest style against its biquads alone; silence and tails.
#include "dsp/BiquadFilter.h"
#include "dsp/DenormalGuard.h"
#include "dsp/WideKernels.h"
#include "engine/GravelmorEngine.h"

#include <benchmark/benchmark.h>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <time.h>
#include <vector>

namespace {

using namespace gravelmor;
using engine::GravelmorEngine;

constexpr int blockFrames = 512;
constexpr double rate = 44100.0;

struct Block {
    std::vector<float> left, right, outL, outR;
    Block() : left(blockFrames), right(blockFrames), outL(blockFrames), outR(blockFrames) {}
};

Block toneBlock() {
    Block b;
    for (int i = 0; i < blockFrames; ++i) {
        b.left[i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 110.0 * i / rate));
        b.right[i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 165.0 * i / rate));
    }
    return b;
}

std::unique_ptr<GravelmorEngine> makeEngine(int style) {
    auto e = std::make_unique<GravelmorEngine>(2, rate, 2, blockFrames);
    engine::DriveChain& c = e->chain();
    c.setBass(4.0f);
    c.setMid(-3.0f);
    c.setHigh(6.0f);
    c.setDrive(60.0f);
    c.setSpeaker(1.0f);
    c.setStyle(static_cast<float>(style));
    return e;
}

void report(benchmark::State& state) {
    const double frames = static_cast<double>(state.iterations()) * blockFrames;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

void run(benchmark::State& state, GravelmorEngine& e, Block& b) {
    const float* in[2] = {b.left.data(), b.right.data()};
    float* out[2] = {b.outL.data(), b.outR.data()};
    for (auto _ : state) {
        e.processBlock(in, out, blockFrames, 0);
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::DoNotOptimize(b.outR.data());
    }
    report(state);
}

// range(1): the baseline kernels (0) or the AVX2 ones (1).
void BM_ChainStyle(benchmark::State& state) {
    const bool before = dsp::wide::inUse();
    if (state.range(1) != 0 && !dsp::wide::available()) {
        state.SkipWithError("no AVX2 on this processor");
    }
    dsp::wide::use(state.range(1) != 0);
    auto e = makeEngine(static_cast<int>(state.range(0)));
    Block b = toneBlock();
    run(state, *e, b);
    dsp::wide::use(before);
}
BENCHMARK(BM_ChainStyle)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->ArgNames({"style", "wide"});

// This thread's processor time: what another process takes of the core is not counted.
std::chrono::nanoseconds threadTime() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
#endif
}

// Each style against its active biquads alone (the three tone filters, its voicing filters
// and the speaker pair, each run over the block in turn), alternating block by block in one
// benchmark so both see the same machine state; the chain with the baseline kernels (wide = 0)
// or the AVX2 ones (wide = 1). Reports each per frame, in thread time, and their ratio.
void BM_StyleVersusItsBiquadsAlone(benchmark::State& state) {
    const int style = static_cast<int>(state.range(0));
    const bool before = dsp::wide::inUse();
    if (state.range(1) != 0 && !dsp::wide::available()) {
        state.SkipWithError("no AVX2 on this processor");
    }
    dsp::wide::use(state.range(1) != 0);
    auto e = makeEngine(style);
    Block b = toneBlock();
    std::vector<std::unique_ptr<dsp::BiquadFilter>> filters;
    filters.push_back(std::make_unique<dsp::LowShelfFilter>(2, rate, 600.0f, 4.0f));
    filters.push_back(std::make_unique<dsp::PeakFilter>(2, rate, 1200.0f, -3.0f, 5.33f));
    filters.push_back(std::make_unique<dsp::HighShelfFilter>(2, rate, 2500.0f, 6.0f));
    if (style == 4) {
        filters.push_back(std::make_unique<dsp::LowShelfFilter>(2, rate, 500.0f, -10.0f));
    }
    if (style == 5) {
        filters.push_back(std::make_unique<dsp::PeakFilter>(2, rate, 500.0f, -6.0f, 5.33f));
    }
    if (style == 3) {
        filters.push_back(std::make_unique<dsp::PeakFilter>(2, rate, 120.0f, 6.0f, 5.33f));
    } else {
        filters.push_back(std::make_unique<dsp::LowShelfFilter>(2, rate, 400.0f, -15.0f));
    }
    if (style == 2) {
        filters.push_back(std::make_unique<dsp::PeakFilter>(2, rate, 1069.0f, -8.6f, 4.33f));
    }
    filters.push_back(std::make_unique<dsp::HighShelfFilter>(2, rate, 4000.0f, -15.0f));
    filters.push_back(std::make_unique<dsp::HighShelfFilter>(2, rate, 4000.0f, -15.0f));
    std::vector<float> workL(blockFrames), workR(blockFrames);
    const float* in[2] = {b.left.data(), b.right.data()};
    float* out[2] = {b.outL.data(), b.outR.data()};
    float* work[2] = {workL.data(), workR.data()};
    // Reading the thread's time is a system call; a run of blocks per reading keeps its cost
    // out of the figures.
    constexpr int blocksPerTurn = 16;
    std::chrono::nanoseconds chainTime{}, biquadTime{};
    for (auto _ : state) {
        const auto t0 = threadTime();
        for (int k = 0; k < blocksPerTurn; ++k) {
            e->processBlock(in, out, blockFrames, 0);
            benchmark::DoNotOptimize(b.outL.data());
        }
        const auto t1 = threadTime();
        for (int k = 0; k < blocksPerTurn; ++k) {
            dsp::DenormalGuard guard;
            filters[0]->process(in, work, blockFrames);
            for (std::size_t f = 1; f < filters.size(); ++f) {
                filters[f]->process(work, work, blockFrames);
            }
            benchmark::DoNotOptimize(workL.data());
        }
        const auto t2 = threadTime();
        chainTime += t1 - t0;
        biquadTime += t2 - t1;
    }
    const double frames = static_cast<double>(state.iterations()) * blockFrames * blocksPerTurn;
    const double chainNs = std::chrono::duration<double, std::nano>(chainTime).count() / frames;
    const double biquadNs = std::chrono::duration<double, std::nano>(biquadTime).count() / frames;
    state.counters["chain_ns_per_frame"] = chainNs;
    state.counters["biquads_ns_per_frame"] = biquadNs;
    state.counters["biquads"] = static_cast<double>(filters.size());
    state.counters["ratio"] = chainNs / biquadNs;
    dsp::wide::use(before);
}
BENCHMARK(BM_StyleVersusItsBiquadsAlone)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->ArgNames({"style", "wide"});

void BM_Silence(benchmark::State& state) {
    auto e = makeEngine(2);
    Block b;
    run(state, *e, b);
}
BENCHMARK(BM_Silence);

// Input of the smallest normal magnitude: the chain runs, and every stage sees values that would
// decay into denormals without flush-to-zero.
void BM_SmallestNormalInput(benchmark::State& state) {
    auto e = makeEngine(2);
    Block b;
    for (int i = 0; i < blockFrames; ++i) {
        b.left[i] = (i % 2 == 0) ? FLT_MIN : -FLT_MIN;
        b.right[i] = -b.left[i];
    }
    run(state, *e, b);
}
BENCHMARK(BM_SmallestNormalInput);

// A note that has died away: the tone scaled down into the denormal range.
void BM_DecayingTail(benchmark::State& state) {
    auto e = makeEngine(2);
    Block b = toneBlock();
    for (int i = 0; i < blockFrames; ++i) {
        const double decay = 1e-36 * std::pow(0.9, i);
        b.left[i] = static_cast<float>(b.left[i] * decay);
        b.right[i] = static_cast<float>(b.right[i] * decay);
    }
    b.left[0] = 1e-30f; // never a silent block
    run(state, *e, b);
}
BENCHMARK(BM_DecayingTail);

} // namespace
