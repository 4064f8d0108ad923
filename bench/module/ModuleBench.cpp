// The whole chain of a module file through its record, as a host runs it: one instance per
// style at 44.1 kHz stereo in 512-frame blocks, all three tone filters active and the speaker
// on (the settings of engine_bench's chain). The same source is built for Linux and for both
// Windows targets, so the Windows DLLs (run under Wine, whose arithmetic is the processor's)
// and the Linux module are timed by the same code:
//
//     module_bench [--module FILE] [benchmark options]
//
// FILE defaults to the GravelmorKyx module of the same build.
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int blockFrames = 512;
constexpr float rate = 44100.0f;
// The style menu's texts, in the order of the Style parameter.
constexpr const char* styles[] = {"warm", "chordy", "magic GM", "fat drive", "woody", "bluesy"};

std::string modulePath = GRAVELMOR_BENCH_MODULE;

int parameterIndex(kyxhost::Instance& instance, const char* name) {
    for (int i = 0; i < instance.record().parameterCount; ++i) {
        if (instance.getParameterName(i) == name) {
            return i;
        }
    }
    return -1;
}

// range(0): the style.
void BM_ModuleChain(benchmark::State& state) {
    const char* style = styles[state.range(0)];
    std::unique_ptr<kyxhost::Instance> instance;
    try {
        instance = kyxhost::Module::load(modulePath).instantiate();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    instance->open();
    instance->setSampleRate(rate);
    instance->setBlockSize(blockFrames);
    const std::pair<const char*, const char*> settings[] = {{"Bass", "4"},     {"Mid", "-3"},
                                                            {"Hi", "6"},       {"Drive", "60"},
                                                            {"Speaker", "on"}, {"Style", style}};
    for (const auto& [name, text] : settings) {
        const int index = parameterIndex(*instance, name);
        if (index < 0 || instance->setParameterFromText(index, text) == 0) {
            state.SkipWithError((std::string("cannot set ") + name + " to " + text).c_str());
            return;
        }
    }
    instance->resume();

    std::vector<float> left(blockFrames), right(blockFrames), outL(blockFrames), outR(blockFrames);
    for (int i = 0; i < blockFrames; ++i) {
        left[i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 110.0 * i / rate));
        right[i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 165.0 * i / rate));
    }
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    // Past the fade-in, as engine_bench's chain.
    for (int i = 0; i < 64; ++i) {
        instance->processReplace(in, out, blockFrames);
    }
    for (auto _ : state) {
        instance->processReplace(in, out, blockFrames);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    const double frames = static_cast<double>(state.iterations()) * blockFrames;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
    state.SetLabel(style);
}
// Wall-clock time: Wine's per-thread processor times are too coarse for blocks of microseconds.
BENCHMARK(BM_ModuleChain)->DenseRange(0, 5)->ArgName("style")->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc) {
            modulePath = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) {
        return 2;
    }
    std::printf("module: %s\n", modulePath.c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
