// kyx-render run as a process: the demo riff, the module's names and its chunks.

#include "RenderHarness.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace rendertest {
namespace {

// The bare code without byte order flags, which is what readAudio is expected to report for the
// default output.
constexpr int FloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

TEST(RenderDemo, DryRiffIsTenSecondsOfStereoAtMinusSixDbfsAndTheSameEveryRun) {
    TempDir dir;
    // Two separate processes render the same riff, so state kept within one run cannot hide a
    // difference.
    for (const char* name : {"a.wav", "b.wav"}) {
        const RenderRun r = runRender({"--dry", "--demo", dir.path(name)});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const Audio a = readAudio(dir.path("a.wav"));
    EXPECT_EQ(a.sampleRate, 44100);
    ASSERT_EQ(a.channels.size(), 2u);
    // Ten seconds nominally, with half a second either way.
    EXPECT_NEAR(double(a.frames()) / 44100.0, 10.0, 0.5);
    EXPECT_EQ(a.format, FloatWav);
    // -6 dBFS is a peak near 0.501; the tolerance of 0.05 dB allows roughly 0.498 to 0.504.
    EXPECT_NEAR(20.0 * std::log10(peak(a)), -6.0, 0.05);
    // Two takes of every note make the channels differ.
    EXPECT_GT(maxAbsDifference(a.channels[0], a.channels[1]), 0.05f);
    // Whole files are compared, header included, so anything that varies from run to run, even
    // outside the samples, fails here.
    EXPECT_EQ(readBytes(dir.path("a.wav")), readBytes(dir.path("b.wav")));
}

TEST(RenderDemo, ProgressBarOnlyOnATerminalAndClearedBeforeTheSummary) {
    TempDir dir;
    const RenderRun r = runRenderOnTerminal({"--dry", "--demo", dir.path("riff.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The carriage return is part of the pattern because the bar redraws itself from the start of
    // its line.
    const auto bar = r.err.find("\r[");
    const auto summary = r.err.find("10.00 s rendered");
    // Both must be found before going on, since the text ahead of the summary is cut out by its
    // position.
    ASSERT_NE(bar, std::string::npos) << r.err;
    ASSERT_NE(summary, std::string::npos) << r.err;
    // The bar's line is blanked and the cursor back at its start when the summary comes.
    const std::string beforeSummary = r.err.substr(0, summary);
    EXPECT_EQ(beforeSummary.back(), '\r');
    EXPECT_NE(beforeSummary.find("% "), std::string::npos);

    // On a terminal err receives standard output as well, so its being empty shows that --quiet
    // silences both streams.
    const RenderRun quiet = runRenderOnTerminal({"--quiet", "--dry", "--demo", dir.path("q.wav")});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
}

// The container follows the extension and the sample format the option; samples keep their
// values to the format's precision (within two of its steps).
TEST(RenderFormats, OutputFormatFollowsExtensionAndOption) {
    TempDir dir;
    ASSERT_EQ(runRender({"--dry", "--demo", dir.path("ref.wav")}).status, 0);
    // The reference is written with the default float samples, so the tolerances below measure
    // only the loss of each tested format.
    const Audio ref = readAudio(dir.path("ref.wav"));
    struct Case {
        const char* name;
        const char* format; // --format, or none
        int expected;
        // Largest allowed difference per sample: two steps of the integer format, such as 2 /
        // 32768 or about 0.00006 for 16 bits, and zero for float, which must match exactly.
        float tolerance;
    };
    // Rows without a format check the default of each container: 24-bit for FLAC, float for WAV
    // and CAF. F.WAV shows that the extension's case does not matter.
    const Case cases[] = {
        {"a.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2.0f / 8388608.0f},
        {"b.flac", "pcm16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2.0f / 32768.0f},
        {"c.aiff", "pcm16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2.0f / 32768.0f},
        {"d.aif", "float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0f},
        {"e.wav", "pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2.0f / 8388608.0f},
        {"F.WAV", nullptr, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f},
        {"g.caf", nullptr, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--dry", "--demo", dir.path(c.name)};
        if (c.format != nullptr) {
            // Put in front so that the output path stays last.
            args.insert(args.begin(), {"--format", c.format});
        }
        const RenderRun r = runRender(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio a = readAudio(dir.path(c.name));
        // The masks drop the byte order flags that libsndfile may report along with container and
        // sample type.
        EXPECT_EQ(a.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.expected);
        ASSERT_EQ(a.channels.size(), 2u);
        // Needed before the comparison below, which would pass over missing frames at the end.
        ASSERT_EQ(a.frames(), ref.frames());
        for (std::size_t ch = 0; ch < 2; ++ch) {
            EXPECT_LE(maxAbsDifference(a.channels[ch], ref.channels[ch]), c.tolerance);
        }
    }
}

TEST(RenderList, ShowsVendorProgramsAndParametersAfterTheSettings) {
    // The settings come before --list and must show in its output. "fat drive" is one argument
    // despite its space, and the decimal comma in -4,5 is accepted and printed as -4.5. Speaker is
    // not set here, so its row shows a value the command line did not give.
    const RenderRun r = runRender({"--program", "Lead Drive", "--set", "Drive=62", "--set",
                                   "Style=fat drive", "--set", "Mid=-4,5", "--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* expected :
         {"vendor:   Tessaloom", "*  3  Lead Drive", "0  Default", "Drive            62 %",
          "Style            fat drive", "Mid              -4.5 dB", "Speaker          on"}) {
        // The whole listing is printed on failure, because the column spacing is part of each
        // expected text.
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    }
}

TEST(RenderChunks, ProgramByNameIsTheSameAsByNumber) {
    TempDir dir;
    // Saving a bank needs neither an input nor an output file.
    ASSERT_EQ(runRender({"--program", "3", "--save-bank", dir.path("n.bin")}).status, 0);
    // Lower case on purpose: the listing spells this program Lead Drive, and both spellings must
    // select it.
    ASSERT_EQ(runRender({"--program", "lead drive", "--save-bank", dir.path("s.bin")}).status, 0);
    // Without this, two unwritten files would both read as empty and compare equal.
    EXPECT_FALSE(readBytes(dir.path("n.bin")).empty());
    EXPECT_EQ(readBytes(dir.path("n.bin")), readBytes(dir.path("s.bin")));
}

} // namespace
} // namespace rendertest
