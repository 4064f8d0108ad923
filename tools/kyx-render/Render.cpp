/*
 * Carries audio from a source through a processor to a sink and then puts the result into words.
 * render() keeps unprocessed input and unwritten output at matching positions in buffers longer
 * than a block, so that file access happens in large pieces while the processor gets the planned
 * lengths. The counts and peaks it collects go to summaryLine() and whatHappened(); the latter
 * also reads the counters of the source and the sink, so it has to follow the render of those same
 * objects.
 */
#include "Render.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace kyxrender {

namespace {

// Enough frames per read and write that file access stays cheap against processing.
constexpr int IoBlock = 8192;

} // namespace

RenderStats render(AudioSource& source, BlockProcessor& processor, int outputChannels,
                   AudioSink& sink, const BlockPlan& plan, ProgressReport& progress) {
    const auto started = std::chrono::steady_clock::now();
    const int inChannels = source.channels();
    const int blockSize = plan.blockSize;
    // Files are read and written in large pieces, but every block the module sees has exactly
    // its planned length: a block never straddles two pieces, the unread rest moves forward.
    const int capacity = std::max(IoBlock, blockSize) + blockSize;

    // With the default block size of 512 this is 8192 + 512 = 8704 frames per channel. Fewer than
    // a block's frames remain after a flush, so a read then has room for at least 8193.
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
    PeakMeter inMeter;
    PeakMeter outMeter;
    int filled = 0; // frames of input in the buffers
    int done = 0;   // of which processed; their output waits at the same place in `out`
    bool ended = false;

    // Writes the processed frames and moves the unprocessed input to the front: with `filled` 8704
    // and `done` 8500, 204 frames move. `out` needs no move, as nothing beyond `done` has been
    // produced.
    auto flush = [&]() {
        if (done == 0) {
            return;
        }
        for (int c = 0; c < outputChannels; ++c) {
            writePtr[c] = out[c].data();
        }
        sink.write(writePtr.data(), done, outMeter);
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
            const auto got = static_cast<int>(source.read(inPtr.data(), want, inMeter));
            filled += got;
            // A short read is taken as the end of the input, and no further read follows.
            ended = got < want;
        }
        // Shortens a block only once the input has ended; zero frames left ends the loop.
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
    // Output processed since the last flush still waits in `out`; without this call the end of the
    // audio would be lost.
    flush();
    stats.peakIn = inMeter.peak;
    stats.peakOut = outMeter.peak;
    stats.nonFiniteOut = outMeter.nonFinite;
    stats.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return stats;
}

namespace {

std::string seconds(std::int64_t frames, double sampleRate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", double(frames) / sampleRate);
    return text;
}

} // namespace

std::vector<std::string> whatHappened(const AudioSource& source, const std::string& input,
                                      const RenderStats& stats, const AudioSink& sink,
                                      double sampleRate) {
    std::vector<std::string> notes;
    const std::int64_t announced = source.announcedFrames();
    const std::string frames = std::to_string(stats.frames);
    // Tested first because a negative count is never greater than the frames rendered, so the
    // comparison below would miss it.
    if (announced < 0) {
        notes.push_back("INPUT '" + input +
                        "' is cut short: it ends before the sample data its header announces; " +
                        seconds(stats.frames, sampleRate) + " (" + frames +
                        " frames) were rendered");
    } else if (stats.frames < announced) {
        notes.push_back("INPUT '" + input + "' is cut short: its header announces " +
                        seconds(announced, sampleRate) + " (" + std::to_string(announced) +
                        " frames), " + seconds(stats.frames, sampleRate) + " (" + frames +
                        " frames) were read and rendered");
    }
    const std::int64_t clipped = sink.samplesClipped();
    if (clipped > 0) {
        const double percent = 100.0 * double(clipped) / double(sink.samplesWritten());
        char text[160];
        // The second format keeps small shares visible: 1 sample of 200000 is 0.0005 %, which one
        // decimal would show as 0.0.
        std::snprintf(text, sizeof text,
                      percent >= 0.1 ? "clipped %lld sample%s (%.1f %%) at full scale; write "
                                       "float or lower Output"
                                     : "clipped %lld sample%s (%.2g %%) at full scale; write "
                                       "float or lower Output",
                      static_cast<long long>(clipped), clipped == 1 ? "" : "s", percent);
        notes.push_back(text);
    }
    return notes;
}

std::string summaryLine(const RenderStats& stats, double sampleRate, const std::string& output) {
    const double audioSeconds = double(stats.frames) / sampleRate;
    char text[160];
    // The real-time factor is audio time over wall-clock time, so 10 s rendered in 0.5 s gives
    // 20.0x; a zero duration gives 0.0 instead of a division by zero.
    std::snprintf(text, sizeof text,
                  "%.2f s rendered, peak in %s, peak out %s, %.1fx real time: ", audioSeconds,
                  formatDbfs(stats.peakIn).c_str(), formatDbfs(stats.peakOut).c_str(),
                  stats.seconds > 0.0 ? audioSeconds / stats.seconds : 0.0);
    // Joined outside the fixed buffer, so a long path is not cut off at its 160 characters.
    std::string line = text + output;
    if (stats.nonFiniteOut > 0) {
        line += " (" + std::to_string(stats.nonFiniteOut) + " samples not finite)";
    }
    return line;
}

} // namespace kyxrender
