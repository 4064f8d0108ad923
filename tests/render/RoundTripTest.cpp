// A file rendered by kyx-render holds exactly the samples that the module gives when a test host
// drives it directly with the same signal, settings and blocks.

#include "RenderHarness.h"
#include "kyxhost/HostCallbackRecorder.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <sndfile.h>

namespace rendertest {
namespace {

// One case drives both sides of the comparison: program, block size and accumulate become
// command-line arguments for kyx-render and direct calls on the module. The sample rate is not
// passed as an argument, so the tool can learn it only from the input file. fileFormat shapes that
// input file alone.
struct RoundTrip {
    int channels;
    int program;
    int blockSize;
    bool accumulate;
    int fileFormat;
    int sampleRate;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTrip. The file format is not printed.
void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.channels << " channel(s), program " << c.program << ", block size " << c.blockSize
        << (c.accumulate ? ", accumulating" : ", replacing") << ", " << c.sampleRate << " Hz";
}

// A tone with a noisy, decaying attack every 0.3 s, and a silent gap: something for every stage.
Audio testSignal(int channels, int sampleRate) {
    Audio a;
    a.sampleRate = sampleRate;
    const std::size_t frames = 57331; // not a multiple of any block size used
    a.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(frames));
    // A fixed seed gives the same signal on every run.
    std::uint32_t noise = 12345u;
    for (std::size_t i = 0; i < frames; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        noise = noise * 1664525u + 1013904223u;
        const double t = double(i) / a.sampleRate;
        // Falls from 1 at the start of each 0.3 s period to about 0.0001 (e^-9) at its end.
        const double attack = std::exp(-30.0 * std::fmod(t, 0.3));
        // The top 24 bits scale to [-0.5, 0.5). With the tone's 0.3 and the noise's 0.2 * 0.5, the
        // sum stays within 0.4, so the integer file formats do not clip.
        const double n = (double(noise >> 8) / double(1u << 24) - 0.5) * attack;
        for (int c = 0; c < channels; ++c) {
            // 196 Hz on the first channel and 246 Hz on the second, so swapped channels would show
            // up as a mismatch.
            const double tone = 0.3 * std::sin(2.0 * 3.14159265358979 * (196.0 + 50.0 * c) * t);
            const bool gap = i > 30000 && i < 36000;
            a.channels[c][i] = gap ? 0.0f : static_cast<float>(tone * attack + 0.2 * n);
        }
    }
    return a;
}

// The module driven directly, in the order kyx-render uses.
std::vector<std::vector<float>> processDirectly(const Audio& in, const RoundTrip& c) {
    auto host = std::make_shared<kyxhost::HostCallbackRecorder>();
    for (int p = 0; p < 2; ++p) {
        // A mono case connects only input 0, while both outputs are connected in every case.
        host->setInputConnected(p, p < c.channels);
        host->setOutputConnected(p, true);
    }
    const kyxhost::Module module = kyxhost::Module::load(modulePath());
    auto instance = module.instantiate(host);
    instance->open();
    instance->setSampleRate(float(in.sampleRate));
    instance->setBlockSize(c.blockSize);
    instance->setProgram(c.program);
    instance->resume();

    const std::size_t frames = in.frames();
    // Zero-filled, so the accumulating call finds silence in the buffers it is given.
    std::vector<std::vector<float>> out(2, std::vector<float>(frames));
    std::vector<float> silence(static_cast<std::size_t>(c.blockSize), 0.0f);
    for (std::size_t pos = 0; pos < frames; pos += static_cast<std::size_t>(c.blockSize)) {
        // The last block is usually short: with blocks of 256, 223 full ones cover 57088 frames
        // and leave 243.
        const auto n = static_cast<std::int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(c.blockSize), frames - pos));
        // The module takes non-const pointers, so it gets copies and the input signal stays as it
        // was read.
        std::vector<float> inputCopy[2];
        float* inputs[2] = {silence.data(), silence.data()};
        for (int ch = 0; ch < c.channels; ++ch) {
            inputCopy[ch].assign(in.channels[ch].begin() + static_cast<std::ptrdiff_t>(pos),
                                 in.channels[ch].begin() + static_cast<std::ptrdiff_t>(pos + n));
            inputs[ch] = inputCopy[ch].data();
        }
        // Pointing into the result at pos places successive blocks end to end without a copy.
        float* outputs[2] = {out[0].data() + pos, out[1].data() + pos};
        if (c.accumulate) {
            instance->processAccumulate(inputs, outputs, n);
        } else {
            instance->processReplace(inputs, outputs, n);
        }
    }
    instance->suspend();
    instance->close();
    return out;
}

class RenderRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RenderRoundTrip, FileSamplesEqualTheModuleDrivenDirectly) {
    const RoundTrip& c = GetParam();
    TempDir dir;
    const Audio signal = testSignal(c.channels, c.sampleRate);
    writeAudio(dir.path("in.wav"), signal, c.fileFormat);
    // What kyx-render reads back from the file is what the direct run must see too.
    const Audio in = readAudio(dir.path("in.wav"));

    std::vector<std::string> args{"--program", std::to_string(c.program), "--block-size",
                                  std::to_string(c.blockSize)};
    if (c.accumulate) {
        args.push_back("--accumulate");
    }
    args.insert(args.end(), {dir.path("in.wav"), dir.path("out.wav")});
    const RenderRun r = runRender(args);
    // Stops here on failure, because the output file may not exist to be read.
    ASSERT_EQ(r.status, 0) << r.err;

    const Audio rendered = readAudio(dir.path("out.wav"));
    const auto expected = processDirectly(in, c);
    // Two channels even for mono input; this and the frame count must hold before the loop below
    // indexes by channel.
    ASSERT_EQ(rendered.channels.size(), 2u);
    ASSERT_EQ(rendered.frames(), in.frames());
    EXPECT_EQ(rendered.sampleRate, c.sampleRate);
    float loudest = 0.0f;
    for (int ch = 0; ch < 2; ++ch) {
        for (float v : expected[ch]) {
            loudest = std::max(loudest, std::fabs(v));
        }
        // Compares without tolerance, so a single sample off by one rounding step fails.
        EXPECT_EQ(rendered.channels[ch], expected[ch]) << "channel " << ch;
    }
    // Two silent results would also be equal; this keeps such a case from passing.
    EXPECT_GT(loudest, 0.05f) << "the module made no sound";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderRoundTrip,
    ::testing::Values(RoundTrip{2, 3, 256, false, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100},
                      RoundTrip{2, 7, 512, true, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100},
                      RoundTrip{1, 5, 100, false, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
                      RoundTrip{1, 1, 1000, true, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
                      // The module runs at the file's rate, and the output keeps it.
                      RoundTrip{2, 4, 512, false, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000},
                      RoundTrip{1, 6, 333, false, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 22050}),
    [](const auto& param) {
        // Test names must be unique and made of letters and digits, as in
        // StereoProgram3Block256Replacing44100. The file format is left out, so two cases
        // differing only in that would clash.
        const RoundTrip& c = param.param;
        return std::string(c.channels == 1 ? "Mono" : "Stereo") + "Program" +
               std::to_string(c.program) + "Block" + std::to_string(c.blockSize) +
               (c.accumulate ? "Accumulating" : "Replacing") + std::to_string(c.sampleRate);
    });

} // namespace
} // namespace rendertest
