#pragma once

#include "Progress.h"
#include "kyxhost/AudioFiles.h"
#include "kyxhost/Processor.h"

#include <cstdint>
#include <optional>

namespace kyxrender {

using kyxhost::AudioSink;
using kyxhost::AudioSource;
using kyxhost::BlockProcessor;
using kyxhost::PeakMeter;

struct RenderStats {
    std::int64_t frames = 0;
    float peakIn = 0.0f;
    float peakOut = 0.0f;
    std::int64_t nonFiniteOut = 0;
    double seconds = 0.0; // wall-clock time of the whole loop, reading and writing included
};

struct BlockPlan {
    int blockSize = 512;
    std::optional<std::uint32_t> randomSeed; // lengths from 1 to blockSize when set
};

// Reads the source block by block, processes and writes every block.
RenderStats render(AudioSource& source, BlockProcessor& processor, int outputChannels,
                   AudioSink& sink, const BlockPlan& plan, Progress& progress);

} // namespace kyxrender
