#include "Render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kyxrender {

namespace {

// Enough frames per read and write that file access stays cheap against processing.
constexpr int IoBlock = 8192;

// Eight independent lanes that the compiler turns into vector operations. x - x is 0 for every
// finite sample and NaN otherwise, so one sum tells whether the careful pass is needed.
void trackPeak(const float* samples, int n, float& peak, std::int64_t* nonFinite) {
    constexpr int Lanes = 8;
    float lanePeak[Lanes] = {};
    float laneCheck[Lanes] = {};
    int i = 0;
    for (; i + Lanes <= n; i += Lanes) {
        for (int l = 0; l < Lanes; ++l) {
            const float x = samples[i + l];
            const float a = std::fabs(x);
            lanePeak[l] = a > lanePeak[l] ? a : lanePeak[l];
            laneCheck[l] += x - x;
        }
    }
    float check = 0.0f;
    for (int l = 0; l < Lanes; ++l) {
        peak = std::max(peak, lanePeak[l]);
        check += laneCheck[l];
    }
    for (; i < n; ++i) {
        peak = std::max(peak, std::fabs(samples[i]));
        check += samples[i] - samples[i];
    }
    if (check == 0.0f) {
        return;
    }
    // Rare: infinities or NaNs. Count them and keep them out of the peak.
    float finitePeak = 0.0f;
    for (int k = 0; k < n; ++k) {
        const float a = std::fabs(samples[k]);
        if (a <= std::numeric_limits<float>::max()) {
            finitePeak = std::max(finitePeak, a);
        } else if (nonFinite != nullptr) {
            ++*nonFinite;
        }
    }
    peak = std::isfinite(peak) ? peak : finitePeak;
}

} // namespace

RenderStats render(AudioSource& source, BlockProcessor& processor, int outputChannels,
                   AudioSink& sink, const BlockPlan& plan, Progress& progress) {
    const auto started = std::chrono::steady_clock::now();
    const int inChannels = source.channels();
    const int blockSize = plan.blockSize;
    // Files are read and written in large pieces, but every block the module sees has exactly
    // its planned length: a block never straddles two pieces, the unread rest moves forward.
    const int capacity = std::max(IoBlock, blockSize) + blockSize;

    std::vector<std::vector<float>> in(inChannels, std::vector<float>(capacity));
    std::vector<std::vector<float>> out(outputChannels, std::vector<float>(capacity));
    std::vector<float*> inPtr(inChannels);
    std::vector<float*> outPtr(outputChannels);
    std::vector<const float*> writePtr(outputChannels);

    std::mt19937 random(plan.randomSeed.value_or(0));
    auto nextLength = [&]() {
        if (!plan.randomSeed) {
            return blockSize;
        }
        // mt19937's output is fixed by the standard, so a seed means the same blocks everywhere.
        return 1 + static_cast<int>(random() % static_cast<std::uint32_t>(blockSize));
    };

    RenderStats stats;
    int filled = 0; // frames of input in the buffers
    int done = 0;   // of which processed; their output waits at the same place in `out`
    bool ended = false;

    auto flush = [&]() {
        if (done == 0) {
            return;
        }
        for (int c = 0; c < outputChannels; ++c) {
            trackPeak(out[c].data(), done, stats.peakOut, &stats.nonFiniteOut);
            writePtr[c] = out[c].data();
        }
        sink.write(writePtr.data(), done);
        stats.frames += done;
        progress.update(stats.frames);
        for (auto& channel : in) {
            std::copy(channel.begin() + done, channel.begin() + filled, channel.begin());
        }
        filled -= done;
        done = 0;
    };

    for (;;) {
        int n = nextLength();
        if (filled - done < n && !ended) {
            flush();
            for (int c = 0; c < inChannels; ++c) {
                inPtr[c] = in[c].data() + filled;
            }
            const int want = capacity - filled;
            const auto got = static_cast<int>(source.read(inPtr.data(), want));
            for (int c = 0; c < inChannels; ++c) {
                trackPeak(in[c].data() + filled, got, stats.peakIn, nullptr);
            }
            filled += got;
            ended = got < want;
        }
        n = std::min(n, filled - done);
        if (n <= 0) {
            break;
        }
        for (int c = 0; c < inChannels; ++c) {
            inPtr[c] = in[c].data() + done;
        }
        for (int c = 0; c < outputChannels; ++c) {
            outPtr[c] = out[c].data() + done;
            // A module that leaves an output alone (not yet active, say) must not repeat old
            // samples.
            std::fill_n(outPtr[c], n, 0.0f);
        }
        processor.process(inPtr.data(), outPtr.data(), n);
        done += n;
    }
    flush();
    stats.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return stats;
}

} // namespace kyxrender
