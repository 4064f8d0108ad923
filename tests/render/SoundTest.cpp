// It sounds like a drive: measured on the files kyx-render writes.

#include "RenderHarness.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace rendertest {
namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Fundamental = 440.0;
constexpr int Rate = 44100;

// Power at one frequency over exactly one second, where every harmonic of 440 Hz falls on a bin.
double powerAt(const std::vector<float>& x, std::size_t start, double frequency) {
    const double w = 2.0 * Pi * frequency / Rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (std::size_t i = start; i < start + Rate; ++i) {
        const double s = double(x[i]) + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

struct Harmonics {
    double fundamental = 0.0;
    double distortion = 0.0; // all harmonics above the fundamental
    double above4k = 0.0;    // harmonics above 4 kHz
    double above8k = 0.0;    // harmonics above 8 kHz
    double thd() const { return std::sqrt(distortion / fundamental); }
};

Harmonics analyse(const std::vector<float>& x) {
    // Past the 0.2 s fade-in.
    const std::size_t start = Rate / 2;
    Harmonics h;
    h.fundamental = powerAt(x, start, Fundamental);
    for (int k = 2; k * Fundamental < Rate / 2; ++k) {
        const double p = powerAt(x, start, k * Fundamental);
        h.distortion += p;
        if (k * Fundamental > 4000.0) {
            h.above4k += p;
        }
        if (k * Fundamental > 8000.0) {
            h.above8k += p;
        }
    }
    return h;
}

Harmonics renderSine(const TempDir& dir, const std::vector<std::string>& settings) {
    const std::string in = dir.path("sine.wav");
    if (!fileExists(in)) {
        writeAudio(in, sine(Fundamental, 0.5, 1.6, 1), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    }
    std::vector<std::string> args = settings;
    args.insert(args.end(), {"--mono-out", in, dir.path("out.wav")});
    const RenderRun r = runRender(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return analyse(readAudio(dir.path("out.wav")).channels.at(0));
}

// A sine at -6 dBFS passes the shapers' linear region untouched at Drive 0 and is driven
// further into their curve with every step of Drive, in every style.
TEST(RenderSound, HarmonicDistortionOfASineRisesWithDrive) {
    TempDir dir;
    for (const char* style : {"warm", "fat drive", "bluesy"}) {
        SCOPED_TRACE(style);
        double previous = -1.0;
        for (const char* drive : {"0", "25", "50", "75", "100"}) {
            const Harmonics h =
                renderSine(dir, {"--set", std::string("Style=") + style, "--set",
                                 std::string("Drive=") + drive, "--set", "Speaker=off"});
            if (previous < 0.0) {
                EXPECT_LT(h.thd(), 1e-3) << "clean at Drive 0";
            } else {
                EXPECT_GT(h.thd(), previous) << "Drive " << drive;
            }
            previous = h.thd();
        }
        EXPECT_GT(previous, 0.3) << "full drive is plainly distorted";
    }
}

TEST(RenderSound, SpeakerLowersTheEnergyAboveFourKilohertz) {
    TempDir dir;
    const Harmonics off = renderSine(dir, {"--set", "Drive=80", "--set", "Speaker=off"});
    const Harmonics on = renderSine(dir, {"--set", "Drive=80", "--set", "Speaker=on"});
    ASSERT_GT(off.above8k, 0.0);
    // The two shelves pull everything above 4 kHz down, the higher the more, and leave the
    // fundamental within a few dB.
    EXPECT_LT(on.above4k, 0.3 * off.above4k);
    EXPECT_LT(on.above8k, 0.05 * off.above8k);
    EXPECT_NEAR(10.0 * std::log10(on.fundamental / off.fundamental), 0.0, 3.0);
}

} // namespace
} // namespace rendertest
