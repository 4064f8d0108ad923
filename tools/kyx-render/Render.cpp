#include "Render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace kyxrender {

namespace {

// Enough frames per read and write that file access stays cheap against processing.
constexpr int IoBlock = 8192;

void trackPeak(const float* samples, int n, float& peak, std::int64_t* nonFinite) {
    for (int i = 0; i < n; ++i) {
        const float a = std::fabs(samples[i]);
        if (!std::isfinite(a)) {
            if (nonFinite != nullptr) {
                ++*nonFinite;
            }
            continue;
        }
        peak = std::max(peak, a);
    }
}

} // namespace

RenderStats render(AudioSource& source, BlockProcessor& processor, int outputChannels,
                   AudioSink& sink, const BlockPlan& plan, Progress& progress) {
    const auto started = std::chrono::steady_clock::now();
    const int inChannels = source.channels();
    const int blockSize = plan.blockSize;
    // Read and write in whole I/O pieces; the module sees blocks cut out of them.
    const int piece = std::max(IoBlock, blockSize);

    std::vector<std::vector<float>> in(inChannels, std::vector<float>(piece));
    std::vector<std::vector<float>> out(outputChannels, std::vector<float>(piece));
    std::vector<float*> inPtr(inChannels);
    std::vector<float*> outPtr(outputChannels);

    std::mt19937 random(plan.randomSeed.value_or(0));
    auto nextLength = [&]() {
        if (!plan.randomSeed) {
            return blockSize;
        }
        // mt19937's output is fixed by the standard, so a seed means the same blocks everywhere.
        return 1 + static_cast<int>(random() % static_cast<std::uint32_t>(blockSize));
    };

    RenderStats stats;
    for (;;) {
        std::vector<float*> readPtr(inChannels);
        for (int c = 0; c < inChannels; ++c) {
            readPtr[c] = in[c].data();
        }
        const auto got = static_cast<int>(source.read(readPtr.data(), piece));
        if (got <= 0) {
            break;
        }
        for (int c = 0; c < inChannels; ++c) {
            trackPeak(in[c].data(), got, stats.peakIn, nullptr);
        }
        // A module that leaves an output alone (not yet active, say) must not repeat old samples.
        for (auto& o : out) {
            std::fill_n(o.begin(), got, 0.0f);
        }
        int pos = 0;
        while (pos < got) {
            const int n = std::min(nextLength(), got - pos);
            for (int c = 0; c < inChannels; ++c) {
                inPtr[c] = in[c].data() + pos;
            }
            for (int c = 0; c < outputChannels; ++c) {
                outPtr[c] = out[c].data() + pos;
            }
            processor.process(inPtr.data(), outPtr.data(), n);
            pos += n;
        }
        std::vector<const float*> writePtr(outputChannels);
        for (int c = 0; c < outputChannels; ++c) {
            trackPeak(out[c].data(), got, stats.peakOut, &stats.nonFiniteOut);
            writePtr[c] = out[c].data();
        }
        sink.write(writePtr.data(), got);
        stats.frames += got;
        progress.update(stats.frames);
        if (got < piece) {
            break;
        }
    }
    stats.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return stats;
}

} // namespace kyxrender
