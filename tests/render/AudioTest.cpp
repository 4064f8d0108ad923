// kyx-render run as a process on real audio through the effect module built beside it.

#include "RenderHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <sndfile.h>

namespace rendertest {
namespace {

constexpr int FloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

TEST(RenderDemo, LeadDriveRenderIsDrivenAndReportsItsSummary) {
    TempDir dir;
    const RenderRun dry = runRender({"--dry", "--demo", dir.path("dry.wav")});
    ASSERT_EQ(dry.status, 0) << dry.err;
    const RenderRun r = runRender({"--program", "3", "--demo", dir.path("lead.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("10.00 s rendered, peak in -6.0 dBFS, peak out "), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("x real time"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err; // no progress bar without a terminal

    const Audio in = readAudio(dir.path("dry.wav"));
    const Audio out = readAudio(dir.path("lead.wav"));
    ASSERT_EQ(out.channels.size(), 2u);
    ASSERT_EQ(out.frames(), in.frames());
    ASSERT_TRUE(allFinite(out));
    // Drive 80 % lifts the quiet riff well above its input level.
    EXPECT_GT(peak(out), 1.5f * peak(in));
    EXPECT_GT(maxAbsDifference(out.channels[0], in.channels[0]), 0.1f);
}

// "Boost" lifts the riff above full scale; 16-bit output holds the loud samples at full scale
// with their sign, where a plain conversion would wrap them round to the other side.
TEST(RenderDemo, PcmOutputClipsAboveFullScale) {
    TempDir dir;
    ASSERT_EQ(runRender({"--program", "1", "--demo", dir.path("f.wav")}).status, 0);
    ASSERT_EQ(
        runRender({"--program", "1", "--format", "pcm16", "--demo", dir.path("i.wav")}).status, 0);
    const Audio f = readAudio(dir.path("f.wav"));
    const Audio i = readAudio(dir.path("i.wav"));
    ASSERT_GT(peak(f), 1.2f);
    std::size_t over = 0;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        for (std::size_t k = 0; k < f.frames(); ++k) {
            const float x = f.channels[ch][k];
            if (std::fabs(x) > 1.0f) {
                ++over;
                EXPECT_NEAR(i.channels[ch][k], x > 0.0f ? 1.0f : -1.0f, 1e-4f) << k;
            } else {
                EXPECT_NEAR(i.channels[ch][k], x, 2.0f / 32768.0f) << k;
            }
        }
    }
    EXPECT_GT(over, 0u);
}

TEST(RenderMono, MonoInputGivesIdenticalChannelsAndMonoOutGivesOneOfThem) {
    TempDir dir;
    writeAudio(dir.path("in.wav"), sine(220.0, 0.4, 0.7, 1), FloatWav);
    ASSERT_EQ(runRender({"--program", "4", dir.path("in.wav"), dir.path("st.wav")}).status, 0);
    ASSERT_EQ(
        runRender({"--program", "4", "--mono-out", dir.path("in.wav"), dir.path("mo.wav")}).status,
        0);
    const Audio st = readAudio(dir.path("st.wav"));
    const Audio mo = readAudio(dir.path("mo.wav"));
    ASSERT_EQ(st.channels.size(), 2u);
    ASSERT_EQ(mo.channels.size(), 1u);
    EXPECT_GT(peak(st), 0.1f);
    EXPECT_EQ(st.channels[0], st.channels[1]);
    EXPECT_EQ(mo.channels[0], st.channels[0]);
}

TEST(RenderChunks, BankAndProgramSavedThenLoadedGiveIdenticalOutput) {
    TempDir dir;
    const std::string in = dir.path("in.wav");
    runRender({"--dry", "--demo", in});
    // Program 3 edited, saved as a bank and as a program, and rendered directly.
    const RenderRun saved =
        runRender({"--program", "3", "--set-normalised", "Drive=0.93", "--set-normalised",
                   "Bass=0.7", "--set-normalised", "Style=0.2", "--save-bank", dir.path("bank.bin"),
                   "--save-program", dir.path("prog.bin"), in, dir.path("direct.wav")});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const RenderRun viaBank = runRender(
        {"--load-bank", dir.path("bank.bin"), "--program", "3", in, dir.path("bank.wav")});
    ASSERT_EQ(viaBank.status, 0) << viaBank.err;
    const RenderRun viaProgram =
        runRender({"--load-program", dir.path("prog.bin"), in, dir.path("prog.wav")});
    ASSERT_EQ(viaProgram.status, 0) << viaProgram.err;
    const RenderRun unedited = runRender({"--program", "3", in, dir.path("plain.wav")});
    ASSERT_EQ(unedited.status, 0) << unedited.err;

    const Audio direct = readAudio(dir.path("direct.wav"));
    EXPECT_EQ(readAudio(dir.path("bank.wav")).channels, direct.channels);
    EXPECT_EQ(readAudio(dir.path("prog.wav")).channels, direct.channels);
    // The edits did reach the module: without them the output differs.
    EXPECT_NE(readAudio(dir.path("plain.wav")).channels, direct.channels);
}

// Typed values are stored as they are typed, chunks hold normalised values: a typed 7 dB comes
// back from a chunk as the nearest step, 7 dB to float precision, so the output agrees closely.
TEST(RenderChunks, TypedValuesComeBackFromAChunkToFloatPrecision) {
    TempDir dir;
    const std::string in = dir.path("in.wav");
    runRender({"--dry", "--demo", in});
    ASSERT_EQ(runRender({"--set", "Bass=7", "--set", "Drive=93", "--save-program",
                         dir.path("prog.bin"), in, dir.path("typed.wav")})
                  .status,
              0);
    ASSERT_EQ(
        runRender({"--load-program", dir.path("prog.bin"), in, dir.path("loaded.wav")}).status, 0);
    const Audio typed = readAudio(dir.path("typed.wav"));
    const Audio loaded = readAudio(dir.path("loaded.wav"));
    for (std::size_t ch = 0; ch < typed.channels.size(); ++ch) {
        EXPECT_LT(maxAbsDifference(typed.channels[ch], loaded.channels[ch]), 1e-5f);
    }
}

// Program files as a user may be sent them: whatever their bytes, the render plays no louder
// than the parameters' ranges allow (+32.1 dBFS for a -6 dBFS 110 Hz sine at the loudest
// in-range setting) and lists readable values and a readable name.
TEST(RenderChunks, HostileProgramFilesPlayWithinTheRangesAndListReadably) {
    const auto bigEndian = [](float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        std::string word(4, '\0');
        for (int b = 0; b < 4; ++b) {
            word[static_cast<std::size_t>(b)] = static_cast<char>(bits >> (24 - 8 * b));
        }
        return word;
    };
    const auto values = [&](float v, const std::string& name) {
        std::string chunk;
        for (int i = 0; i < 8; ++i) {
            chunk += bigEndian(v);
        }
        return chunk + name + std::string(64 - name.size(), '\0');
    };
    const auto random = [](unsigned seed) {
        std::string chunk(96, '\0');
        for (char& c : chunk) {
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<char>(seed >> 24);
        }
        return chunk;
    };
    struct Case {
        const char* what;
        std::string chunk;
    };
    const Case cases[] = {
        {"random bytes 1", random(11)},
        {"random bytes 2", random(12)},
        {"random bytes 3", random(13)},
        {"huge values", values(1e30f, "Huge")},
        {"NaN", values(std::numeric_limits<float>::quiet_NaN(), "NaN")},
        {"+inf", values(std::numeric_limits<float>::infinity(), "Inf")},
        {"-inf", values(-std::numeric_limits<float>::infinity(), "Inf")},
        {"an unterminated name of control bytes", values(0.5f, std::string(64, '\x1b'))},
    };
    TempDir dir;
    const std::string in = dir.path("in.wav");
    writeAudio(in, sine(110.0, 0.5, 0.5, 2), FloatWav);
    const float loudest = static_cast<float>(std::pow(10.0, 32.1 / 20.0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir.path("p.kyxp"), c.chunk);
        const RenderRun list = runRender({"--load-program", dir.path("p.kyxp"), "--list"});
        ASSERT_EQ(list.status, 0) << list.err;
        EXPECT_TRUE(std::all_of(list.out.begin(), list.out.end(), [](char ch) {
            return ch == '\n' || (ch >= 0x20 && ch <= 0x7E);
        })) << list.out;
        for (const char* word : {"nan", "inf", "e+"}) {
            EXPECT_EQ(list.out.find(word), std::string::npos) << list.out;
        }
        const RenderRun render =
            runRender({"-q", "--load-program", dir.path("p.kyxp"), in, dir.path("out.wav")});
        ASSERT_EQ(render.status, 0) << render.err;
        const Audio out = readAudio(dir.path("out.wav"));
        ASSERT_TRUE(allFinite(out));
        EXPECT_LE(peak(out), loudest);
    }
}

TEST(RenderModes, AccumulatingOnZeroedOutputsEqualsReplacing) {
    TempDir dir;
    const std::string in = dir.path("in.wav");
    runRender({"--dry", "--demo", in});
    ASSERT_EQ(runRender({"--program", "6", in, dir.path("r.wav")}).status, 0);
    ASSERT_EQ(runRender({"--program", "6", "--accumulate", in, dir.path("a.wav")}).status, 0);
    const Audio r = readAudio(dir.path("r.wav"));
    EXPECT_GT(peak(r), 0.1f);
    EXPECT_EQ(readAudio(dir.path("a.wav")).channels, r.channels);
}

// Blocks of random length give the output of fixed blocks. A steady signal never brings filter
// histories near the flush level, so it comes out identical to the bit.
TEST(RenderBlocks, RandomBlockLengthsGiveTheSameSamplesForASteadySignal) {
    TempDir dir;
    Audio steady = sine(330.0, 0.3, 2.0, 2);
    const Audio upper = sine(440.0, 0.2, 2.0, 2);
    for (std::size_t i = 0; i < steady.frames(); ++i) {
        steady.channels[0][i] =
            static_cast<float>(double(steady.channels[0][i]) + upper.channels[0][i]);
        steady.channels[1][i] =
            static_cast<float>(double(steady.channels[1][i]) - upper.channels[1][i]);
    }
    // Not starting at an exact zero: a first block of silence would skip the chain (and its
    // fade-in step) in one block plan and not in the other.
    for (auto& channel : steady.channels) {
        channel.erase(channel.begin(), channel.begin() + 17);
    }
    writeAudio(dir.path("in.wav"), steady, FloatWav);
    struct Case {
        const char* program;
        const char* blockSize;
        const char* seed;
    };
    for (const Case& c : {Case{"3", "512", "1"}, Case{"7", "512", "2"}, Case{"1", "64", "3"},
                          Case{"4", "1000", "4"}}) {
        SCOPED_TRACE(std::string("program ") + c.program + ", block size " + c.blockSize);
        ASSERT_EQ(runRender({"--program", c.program, "--block-size", c.blockSize,
                             dir.path("in.wav"), dir.path("fixed.wav")})
                      .status,
                  0);
        ASSERT_EQ(runRender({"--program", c.program, "--block-size", c.blockSize, "--random-blocks",
                             c.seed, dir.path("in.wav"), dir.path("random.wav")})
                      .status,
                  0);
        const Audio fixed = readAudio(dir.path("fixed.wav"));
        EXPECT_GT(peak(fixed), 0.1f);
        EXPECT_EQ(readAudio(dir.path("random.wav")).channels, fixed.channels);
    }
}

// Where notes decay towards silence, the flush of tiny filter histories at chunk ends falls at
// other places when the blocks change, and the drive stages amplify what it removed. The
// differences stay far below the signal.
TEST(RenderBlocks, RandomBlockLengthsDifferOnlyTinilyWhereNotesDecay) {
    TempDir dir;
    const std::string in = dir.path("in.wav");
    runRender({"--dry", "--demo", in});
    struct Case {
        const char* program;
        const char* blockSize;
        const char* seed;
    };
    for (const Case& c : {Case{"3", "512", "1"}, Case{"7", "512", "2"}, Case{"1", "64", "3"}}) {
        SCOPED_TRACE(std::string("program ") + c.program + ", block size " + c.blockSize);
        ASSERT_EQ(
            runRender({"--program", c.program, "--block-size", c.blockSize, in, dir.path("f.wav")})
                .status,
            0);
        ASSERT_EQ(runRender({"--program", c.program, "--block-size", c.blockSize, "--random-blocks",
                             c.seed, in, dir.path("r.wav")})
                      .status,
                  0);
        const Audio a = readAudio(dir.path("f.wav"));
        const Audio b = readAudio(dir.path("r.wav"));
        ASSERT_EQ(a.frames(), b.frames());
        double signal = 0.0;
        double error = 0.0;
        for (std::size_t ch = 0; ch < a.channels.size(); ++ch) {
            EXPECT_LT(maxAbsDifference(a.channels[ch], b.channels[ch]), 0.02f);
            for (std::size_t i = 0; i < a.frames(); ++i) {
                const double d = double(a.channels[ch][i]) - double(b.channels[ch][i]);
                signal += double(a.channels[ch][i]) * a.channels[ch][i];
                error += d * d;
            }
        }
        ASSERT_GT(signal, 0.0);
        // At least 60 dB between the signal and the differences.
        EXPECT_LT(error, signal * 1e-6);
    }
}

// The summary's peaks leave infinities and NaNs out and count them in the output; a piece of
// the file that holds one must not make the louder samples before it forgotten. The dry copy
// keeps every sample's bits, in mono and in stereo, to the last odd frame.
TEST(RenderSummary, PeaksSkipSamplesThatAreNotFiniteAndTheOutputCountsThem) {
    constexpr float Inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Mark {
        std::size_t channel;
        std::size_t frame;
        float value;
    };
    struct Case {
        int channels;
        std::vector<Mark> marks;
        const char* summary;
    };
    const Case cases[] = {
        {2,
         {{1, 5, -0.9f}, {0, 9000, Inf}, {1, 15000, nan}, {0, 15001, -Inf}, {0, 20002, 0.5f}},
         "peak in -0.9 dBFS, peak out -0.9 dBFS"},
        {1,
         {{0, 3, nan}, {0, 9000, Inf}, {0, 20002, 0.9f}},
         "peak in -0.9 dBFS, peak out -0.9 dBFS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channel(s)");
        TempDir dir;
        Audio in;
        in.sampleRate = 44100;
        in.channels.assign(static_cast<std::size_t>(c.channels), std::vector<float>(20003, 0.1f));
        std::size_t notFinite = 0;
        for (const Mark& m : c.marks) {
            in.channels[m.channel][m.frame] = m.value;
            notFinite += std::isfinite(m.value) ? 0 : 1;
        }
        writeAudio(dir.path("in.wav"), in, FloatWav);
        const RenderRun r = runRender({"--dry", dir.path("in.wav"), dir.path("out.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("(" + std::to_string(notFinite) + " samples not finite)"),
                  std::string::npos)
            << r.out;
        const Audio out = readAudio(dir.path("out.wav"));
        ASSERT_EQ(out.channels.size(), in.channels.size());
        for (std::size_t ch = 0; ch < in.channels.size(); ++ch) {
            ASSERT_EQ(out.channels[ch].size(), in.channels[ch].size());
            EXPECT_EQ(std::memcmp(out.channels[ch].data(), in.channels[ch].data(),
                                  in.channels[ch].size() * sizeof(float)),
                      0);
        }
    }
}

} // namespace
} // namespace rendertest
