#pragma once

#include "Progress.h"
#include "kyxhost/AudioFiles.h"
#include "kyxhost/Processor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// The line that tells what a render did: seconds rendered, peaks in and out, the real-time
// factor, the output file, and the samples that were not finite if there were any.
std::string summaryLine(const RenderStats& stats, double sampleRate, const std::string& output);

// What became of the audio on its way, as notes for standard error: an input (named `input`)
// that ended before its header said, and samples an integer format could only hold at full
// scale. Empty when nothing happened to it.
std::vector<std::string> whatHappened(const AudioSource& source, const std::string& input,
                                      const RenderStats& stats, const AudioSink& sink,
                                      double sampleRate);

// Reads the source block by block, processes and writes every block.
RenderStats render(AudioSource& source, BlockProcessor& processor, int outputChannels,
                   AudioSink& sink, const BlockPlan& plan, ProgressReport& progress);

} // namespace kyxrender
