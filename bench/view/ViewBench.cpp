// kyx-view's process callback without JACK around it: the live chain handing one block of the
// server's to the module loaded from its file, per block size, with the time per block as a
// share of the block's duration at 48 kHz (load_pct: what the callback adds to JACK's DSP load).
// The port buffers JACK hands over are plain arrays here, filled from a looped tone.
#include "FilePlayer.h"
#include "LiveChain.h"
#include "kyxhost/Session.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double Rate = 48000.0;

struct Rig {
    Rig(int blockSize, const char* program, bool play) : session(GRAVELMOR_MODULE_PATH) {
        session.selectProgram(kyxhost::findProgram(session.programNames(), program));
        session.configure(Rate, blockSize, 2, 2);
        session.activate();
        // A few seconds of a plucked-string-like tone, so that blocks differ.
        const std::size_t frames = std::size_t(Rate) * 4;
        std::vector<std::vector<float>> tone(2, std::vector<float>(frames));
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = double(i) / Rate;
            const double decay = std::exp(-3.0 * std::fmod(t, 1.0));
            tone[0][i] = static_cast<float>(0.4 * decay *
                                            (std::sin(2 * std::numbers::pi * 110.0 * t) +
                                             0.3 * std::sin(2 * std::numbers::pi * 220.0 * t)));
            tone[1][i] =
                static_cast<float>(0.4 * decay * std::sin(2 * std::numbers::pi * 165.0 * t));
        }
        LiveChain::Setup setup;
        setup.processor = session.processor(false);
        setup.blockSize = blockSize;
        setup.moduleInputs = 2;
        setup.moduleOutputs = 2;
        if (play) {
            setup.play = std::make_unique<kyxview::LoopBuffer>(tone, Rate);
        } else {
            source = std::make_unique<kyxview::LoopBuffer>(tone, Rate);
        }
        chain.hold([&] { chain.install(std::move(setup)); });
        for (auto& b : in) {
            b.assign(std::size_t(blockSize), 0.0f);
        }
        for (auto& b : out) {
            b.assign(std::size_t(blockSize), 0.0f);
        }
    }
    ~Rig() { session.deactivate(); }

    using LiveChain = kyxview::LiveChain;
    kyxhost::Session session;
    LiveChain chain;
    std::unique_ptr<kyxview::LoopBuffer> source; // stands in for the input ports
    std::vector<float> in[2];
    std::vector<float> out[2];
};

void runCallback(benchmark::State& state, const char* program, bool play) {
    const int blockSize = static_cast<int>(state.range(0));
    Rig rig(blockSize, program, play);
    float* in[2] = {rig.in[0].data(), rig.in[1].data()};
    float* out[2] = {rig.out[0].data(), rig.out[1].data()};
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (rig.source) {
            // Filling the port buffers, as JACK does: a copy, small next to the chain.
            rig.source->read(in, blockSize);
        }
        rig.chain.process(in, out, blockSize);
        benchmark::DoNotOptimize(out[0][0]);
        benchmark::ClobberMemory();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double blockSeconds = blockSize / Rate;
    state.counters["block_us"] = blockSeconds * 1e6;
    state.counters["load_pct"] = state.iterations() > 0
                                     ? 100.0 * seconds / (double(state.iterations()) * blockSeconds)
                                     : 0.0;
}

void BM_ProcessCallback_LeadDrive(benchmark::State& state) {
    runCallback(state, "Lead Drive", false);
}
void BM_ProcessCallback_CrazyMetal(benchmark::State& state) {
    runCallback(state, "Crazy Metal", false);
}
// --play: the looped file in place of the input ports, read inside the callback.
void BM_ProcessCallback_PlayingAFile(benchmark::State& state) {
    runCallback(state, "Lead Drive", true);
}

BENCHMARK(BM_ProcessCallback_LeadDrive)->RangeMultiplier(2)->Range(64, 1024);
BENCHMARK(BM_ProcessCallback_CrazyMetal)->Arg(64)->Arg(256);
BENCHMARK(BM_ProcessCallback_PlayingAFile)->Arg(64)->Arg(256);

} // namespace
