// kyx-render's own work per stereo frame, outside the module: splitting a file's frames into
// channels and joining them again, each with the peak meter, against the plain loops with a
// separate metering pass; and the whole render loop over a 32-bit float WAV file with a
// pass-through in place of the module.
#include "Progress.h"
#include "Render.h"
#include "kyxhost/AudioFiles.h"
#include "kyxhost/SampleLoops.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

using namespace kyxhost;
using namespace kyxrender;

constexpr int pieceFrames = 8192;
constexpr double rate = 44100.0;

void report(benchmark::State& state, double framesPerIteration) {
    const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

std::vector<float> interleavedTone(std::int64_t frames) {
    std::vector<float> v(static_cast<std::size_t>(2 * frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        v[2 * i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 110.0 * t));
        v[2 * i + 1] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 165.0 * t));
    }
    return v;
}

// The plain form: a copy per sample, then a peak pass over each channel.
void plainSplitThenMeter(const float* from, float* left, float* right, int frames, float& peak) {
    for (int i = 0; i < frames; ++i) {
        left[i] = from[2 * i];
        right[i] = from[2 * i + 1];
    }
    for (const float* channel : {left, right}) {
        for (int i = 0; i < frames; ++i) {
            const float a = std::fabs(channel[i]);
            if (std::isfinite(a)) {
                peak = std::max(peak, a);
            }
        }
    }
}

void BM_SplitAndMeter(benchmark::State& state) {
    const std::vector<float> frames = interleavedTone(pieceFrames);
    std::vector<float> left(pieceFrames), right(pieceFrames);
    float* to[2] = {left.data(), right.data()};
    for (auto _ : state) {
        PeakMeter meter;
        deinterleave(frames.data(), to, 2, pieceFrames, meter);
        benchmark::DoNotOptimize(meter);
        benchmark::ClobberMemory();
    }
    report(state, pieceFrames);
}
BENCHMARK(BM_SplitAndMeter);

void BM_PlainSplitThenMeter(benchmark::State& state) {
    const std::vector<float> frames = interleavedTone(pieceFrames);
    std::vector<float> left(pieceFrames), right(pieceFrames);
    for (auto _ : state) {
        float peak = 0.0f;
        plainSplitThenMeter(frames.data(), left.data(), right.data(), pieceFrames, peak);
        benchmark::DoNotOptimize(peak);
        benchmark::ClobberMemory();
    }
    report(state, pieceFrames);
}
BENCHMARK(BM_PlainSplitThenMeter);

void BM_JoinAndMeter(benchmark::State& state) {
    const std::vector<float> frames = interleavedTone(pieceFrames);
    std::vector<float> left(pieceFrames), right(pieceFrames), joined(2 * pieceFrames);
    for (int i = 0; i < pieceFrames; ++i) {
        left[i] = frames[2 * i];
        right[i] = frames[2 * i + 1];
    }
    const float* from[2] = {left.data(), right.data()};
    for (auto _ : state) {
        PeakMeter meter;
        interleave(from, joined.data(), 2, pieceFrames, meter);
        benchmark::DoNotOptimize(meter);
        benchmark::ClobberMemory();
    }
    report(state, pieceFrames);
}
BENCHMARK(BM_JoinAndMeter);

class PassThrough : public BlockProcessor {
public:
    void process(float* const* in, float* const* out, int frames) override {
        std::copy_n(in[0], frames, out[0]);
        std::copy_n(in[1], frames, out[1]);
    }
};

// Ten seconds of stereo read from a float WAV file, handed on in 512-frame blocks and written to
// another: everything kyx-render does around the module, file system included.
void BM_RenderLoopFloatWav(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "render-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("cannot create a temporary directory");
        return;
    }
    const fs::path dir = pattern;
    const std::string input = (dir / "in.wav").string();
    const std::string output = (dir / "out.wav").string();
    const std::int64_t frames = static_cast<std::int64_t>(10.0 * rate);
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(input.c_str(), SFM_WRITE, &info);
    const std::vector<float> tone = interleavedTone(frames);
    const bool written = f != nullptr && sf_writef_float(f, tone.data(), frames) == frames;
    if (f != nullptr) {
        sf_close(f);
    }
    if (!written) {
        fs::remove_all(dir);
        state.SkipWithError("cannot write the input file");
        return;
    }
    const int format = outputFormatFor(output, SampleFormat::Float);
    PassThrough processor;
    for (auto _ : state) {
        // A new file each time: replacing one would also time the file system freeing the last.
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
        FileSource source(input);
        AudioSink sink(output, 2, static_cast<int>(rate), format);
        Progress progress(source.frames(), rate, false);
        const RenderStats stats = render(source, processor, 2, sink, {512, {}}, progress);
        sink.commit();
        benchmark::DoNotOptimize(stats.peakOut);
    }
    report(state, static_cast<double>(frames));
    fs::remove_all(dir);
}
BENCHMARK(BM_RenderLoopFloatWav)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
