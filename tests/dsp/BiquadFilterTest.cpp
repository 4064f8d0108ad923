/*
 * Checks low shelf, high shelf and peak filters in two ways: by the response computed from their
 * coefficients, and by running samples through them and looking at output and histories. Tables of
 * factories let a test build fresh filters for a case, so no state carries over between cases.
 * Within a test, the histories left by one process call feed the next, so the order of calls
 * matters wherever one filter gets several chunks.
 */
#include "dsp/BiquadFilter.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace gravelmor::dsp {
namespace {

constexpr double rate = 44100.0;

double responseDb(const BiquadFilter& f, double frequency, double sampleRate) {
    // Evaluates the transfer function on the unit circle, with z1 as a delay of one sample and z2
    // as two. The leading denominator coefficient is an implied 1, so a(0) belongs to z1 and a(1)
    // to z2, and both are added rather than subtracted.
    const std::complex<double> z1 =
        std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = f.b(0) + f.b(1) * z1 + f.b(2) * z2;
    const std::complex<double> den = 1.0 + f.a(0) * z1 + f.a(1) * z2;
    return 20.0 * std::log10(std::abs(num / den));
}

std::vector<float> noise(int frames, unsigned seed, float amplitude = 0.5f) {
    // A fixed seed makes a failing case repeatable; different seeds give the channels or chunks of
    // a test different signals.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (float& s : v) {
        s = dist(rng);
    }
    return v;
}

void run(BiquadFilter& f, const float* in, float* out, int frames) {
    // Passes a single channel pointer, so it suits one-channel filters. `in` and `out` may be the
    // same buffer, which the bypass test uses.
    const float* ins[1] = {in};
    float* outs[1] = {out};
    f.process(ins, outs, frames);
}

using Factory = std::function<std::unique_ptr<BiquadFilter>(int channels, double sampleRate)>;

Factory lowShelf(float f0, float gain) {
    // Captures by value, because the returned factory outlives this call's parameters. Channel
    // count and rate stay open until a test builds the filter, so one table entry can serve many
    // rates.
    return [=](int ch, double sr) { return std::make_unique<LowShelfFilter>(ch, sr, f0, gain); };
}
Factory highShelf(float f0, float gain) {
    return [=](int ch, double sr) { return std::make_unique<HighShelfFilter>(ch, sr, f0, gain); };
}
Factory peak(float f0, float gain, float p) {
    return [=](int ch, double sr) { return std::make_unique<PeakFilter>(ch, sr, f0, gain, p); };
}

struct ReferencePoint {
    const char* filter;
    Factory make;
    int sections; // identical sections in series
    double frequency;
    double expectedDb;
};

TEST(ToneFilterDesign, ReproducesReferenceResponsesAt44100) {
    const ReferencePoint points[] = {
        {"low shelf 600 +15", lowShelf(600.0f, 15.0f), 1, 20.0, 15.32},
        {"low shelf 600 +15", lowShelf(600.0f, 15.0f), 1, 60.0, 15.00},
        {"low shelf 600 +15", lowShelf(600.0f, 15.0f), 1, 600.0, 2.97},
        {"low shelf 600 +15", lowShelf(600.0f, 15.0f), 1, 2000.0, 0.37},
        {"low shelf 600 +15", lowShelf(600.0f, 15.0f), 1, 10000.0, 0.01},
        {"high shelf 2500 +15", highShelf(2500.0f, 15.0f), 1, 250.0, 0.04},
        {"high shelf 2500 +15", highShelf(2500.0f, 15.0f), 1, 2500.0, 2.93},
        {"high shelf 2500 +15", highShelf(2500.0f, 15.0f), 1, 10000.0, 11.56},
        {"high shelf 2500 +15", highShelf(2500.0f, 15.0f), 1, 20000.0, 15.05},
        {"peak 1200 +15", peak(1200.0f, 15.0f, 5.33f), 1, 600.0, 6.27},
        {"peak 1200 +15", peak(1200.0f, 15.0f, 5.33f), 1, 1101.0, 14.55},
        {"peak 1200 +15", peak(1200.0f, 15.0f, 5.33f), 1, 1200.0, 15.00},
        {"peak 1200 +15", peak(1200.0f, 15.0f, 5.33f), 1, 2400.0, 6.21},
        {"peak 1069 -8.6", peak(1069.0f, -8.6f, 4.33f), 1, 700.0, -4.67},
        {"peak 1069 -8.6", peak(1069.0f, -8.6f, 4.33f), 1, 1069.0, -8.60},
        {"peak 1069 -8.6", peak(1069.0f, -8.6f, 4.33f), 1, 1500.0, -5.55},
        {"low shelf 400 -15", lowShelf(400.0f, -15.0f), 1, 40.0, -15.00},
        {"low shelf 400 -15", lowShelf(400.0f, -15.0f), 1, 100.0, -11.17},
        {"low shelf 400 -15", lowShelf(400.0f, -15.0f), 1, 400.0, -2.97},
        {"low shelf 400 -15", lowShelf(400.0f, -15.0f), 1, 1000.0, -0.64},
        {"speaker pair", highShelf(4000.0f, -15.0f), 2, 1000.0, -0.50},
        {"speaker pair", highShelf(4000.0f, -15.0f), 2, 4000.0, -5.87},
        {"speaker pair", highShelf(4000.0f, -15.0f), 2, 10000.0, -17.84},
        {"speaker pair", highShelf(4000.0f, -15.0f), 2, 20000.0, -29.81},
    };
    for (const ReferencePoint& p : points) {
        auto f = p.make(1, rate);
        // Decibels of sections in series add up, so one section is designed and its response
        // multiplied: the speaker pair's -5.87 dB at 4000 Hz is twice about -2.935. The tolerance
        // of 0.01 matches the two decimals in the table.
        const double db = p.sections * responseDb(*f, p.frequency, rate);
        EXPECT_NEAR(db, p.expectedDb, 0.01) << p.filter << " at " << p.frequency << " Hz";
    }
}

TEST(ToneFilterDesign, MeasuredResponseMatchesCoefficients) {
    // A sine through the running filter settles to the magnitude computed from its coefficients.
    LowShelfFilter f(1, rate, 600.0f, 15.0f);
    const double frequency = 100.0;
    const int frames = 44100;
    std::vector<float> in(frames), out(frames);
    for (int i = 0; i < frames; ++i) {
        in[i] = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    }
    run(f, in.data(), out.data(), frames);
    float peakIn = 0.0f, peakOut = 0.0f;
    // The first half second is skipped as settling time. At 441 samples a period the nearest
    // sample is at most half a step from a crest, about 0.007 radians, so reading peaks from
    // samples costs far less than the 0.01 dB allowed.
    for (int i = frames / 2; i < frames; ++i) {
        peakIn = std::max(peakIn, std::fabs(in[i]));
        peakOut = std::max(peakOut, std::fabs(out[i]));
    }
    EXPECT_NEAR(20.0 * std::log10(peakOut / peakIn), responseDb(f, frequency, rate), 0.01);
}

TEST(ToneFilterDesign, FlatBandBorders) {
    struct Case {
        const char* what;
        Factory make;
        bool bypassed;
    };
    // The borders belong to the flat band: exactly 0.3 dB for shelves and 0.5 dB for the peak
    // still bypass, and a hundredth more in either direction does not.
    const Case cases[] = {
        {"low shelf +0.3", lowShelf(600.0f, 0.3f), true},
        {"low shelf -0.3", lowShelf(600.0f, -0.3f), true},
        {"low shelf +0.31", lowShelf(600.0f, 0.31f), false},
        {"low shelf -0.31", lowShelf(600.0f, -0.31f), false},
        {"high shelf +0.3", highShelf(2500.0f, 0.3f), true},
        {"high shelf -0.3", highShelf(2500.0f, -0.3f), true},
        {"high shelf +0.31", highShelf(2500.0f, 0.31f), false},
        {"high shelf -0.31", highShelf(2500.0f, -0.31f), false},
        {"peak +0.5", peak(1200.0f, 0.5f, 5.33f), true},
        {"peak -0.5", peak(1200.0f, -0.5f, 5.33f), true},
        {"peak +0.51", peak(1200.0f, 0.51f, 5.33f), false},
        {"peak -0.51", peak(1200.0f, -0.51f, 5.33f), false},
        {"peak 0", peak(1200.0f, 0.0f, 5.33f), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.make(1, rate)->isBypassed(), c.bypassed) << c.what;
    }
}

TEST(ToneFilterDesign, HighShelfGainAtNominalFrequency) {
    // Above +3 dB the shelf is pinned to 1.402 at f0; between the flat band and 3 dB to 0.98 G.
    const float gains[] = {0.4f, 1.0f, 2.0f, 3.0f, 3.1f, 6.0f, 10.0f, 15.0f};
    for (float gain : gains) {
        HighShelfFilter f(1, rate, 2500.0f, gain);
        const double g = std::pow(10.0, gain / 20.0);
        // A gain of exactly 3 still takes the lower branch. There, 2 dB expects 2 + 20
        // log10(0.98), about 1.82 dB; above 3 dB the gain drops out and 6, 10 and 15 alike expect
        // about 2.93 dB.
        const double expected =
            gain > 3.0f ? 20.0 * std::log10(1.402) : 20.0 * std::log10(0.98 * g);
        EXPECT_NEAR(responseDb(f, 2500.0, rate), expected, 1e-6) << gain;
    }
}

TEST(ToneFilterDesign, CutThenBoostIsFlat) {
    struct Case {
        const char* what;
        Factory cut;
        Factory boost;
    };
    const Case cases[] = {
        {"low shelf 6", lowShelf(600.0f, -6.0f), lowShelf(600.0f, 6.0f)},
        {"low shelf 15", lowShelf(400.0f, -15.0f), lowShelf(400.0f, 15.0f)},
        {"low shelf 2", lowShelf(600.0f, -2.0f), lowShelf(600.0f, 2.0f)},
        {"high shelf 15", highShelf(4000.0f, -15.0f), highShelf(4000.0f, 15.0f)},
        {"high shelf 1", highShelf(2500.0f, -1.0f), highShelf(2500.0f, 1.0f)},
        {"peak 8.6", peak(1069.0f, -8.6f, 4.33f), peak(1069.0f, 8.6f, 4.33f)},
        {"peak 15", peak(1200.0f, -15.0f, 5.33f), peak(1200.0f, 15.0f, 5.33f)},
    };
    const int frames = 4096;
    const std::vector<float> in = noise(frames, 7);
    for (const Case& c : cases) {
        auto cut = c.cut(1, rate);
        auto boost = c.boost(1, rate);
        for (double f : {30.0, 300.0, 1000.0, 3000.0, 15000.0}) {
            // A cut has to be the exact inverse of the boost of the same size, so the two
            // responses in decibels cancel at any frequency. This part uses double coefficients
            // alone, hence the tight limit.
            EXPECT_NEAR(responseDb(*cut, f, rate) + responseDb(*boost, f, rate), 0.0, 1e-9)
                << c.what << " at " << f;
        }
        std::vector<float> mid(frames), out(frames);
        // Both filters start from rest and the cut's output feeds the boost, so the input should
        // come back without delay, sample for sample. The limit is wider here because the samples
        // between the two are rounded to float.
        run(*cut, in.data(), mid.data(), frames);
        run(*boost, mid.data(), out.data(), frames);
        for (int i = 0; i < frames; ++i) {
            ASSERT_NEAR(out[i], in[i], 1e-5) << c.what << " frame " << i;
        }
    }
}

TEST(BiquadFilter, BypassCopiesExactlyAndKeepsIdentityHistories) {
    const std::vector<float> in = noise(100, 3);
    LowShelfFilter f(1, rate, 600.0f, 0.2f);
    ASSERT_TRUE(f.isBypassed());
    // 9 lies outside the noise range of 0.5, so an output sample left unwritten shows up in the
    // comparison.
    std::vector<float> out(in.size(), 9.0f);
    run(f, in.data(), out.data(), 100);
    EXPECT_EQ(0, std::memcmp(in.data(), out.data(), in.size() * sizeof(float)));
    // Index 0 is the newest sample in both histories. Between calls the input side holds the
    // newest sample in slots 0 and 1 and the one before in slot 2, so the same value is expected
    // twice. Bypass must fill them as if an identity filter had run.
    EXPECT_EQ(f.outputHistory(0, 0), in[99]);
    EXPECT_EQ(f.outputHistory(0, 1), in[98]);
    EXPECT_EQ(f.inputHistory(0, 0), in[99]);
    EXPECT_EQ(f.inputHistory(0, 1), in[99]);
    EXPECT_EQ(f.inputHistory(0, 2), in[98]);

    // In place, and a one-frame chunk takes the previous last sample as the one before.
    std::vector<float> buffer = {0.25f};
    // With one frame there is no earlier sample in the chunk, so the second newest must come from
    // the previous call's in[99].
    run(f, buffer.data(), buffer.data(), 1);
    EXPECT_EQ(buffer[0], 0.25f);
    EXPECT_EQ(f.outputHistory(0, 0), 0.25f);
    EXPECT_EQ(f.outputHistory(0, 1), in[99]);
    EXPECT_EQ(f.inputHistory(0, 2), in[99]);
}

TEST(BiquadFilter, SwitchingOnMidSignalMakesNoStep) {
    // A steady 100 Hz tone, where a 2500 Hz high shelf has almost unity gain. Had the bypassed
    // filter not kept its histories, switching it on would see a jump from 0 that the +15 dB
    // treble boost turns into a spike several times the tone's amplitude.
    const int frames = 4000;
    // 2110 / 441 is about 4.78 periods, just past the negative crest, where the tone is near
    // -0.49. Histories left at 0 would therefore make about the largest jump the tone allows.
    const int switchAt = 2000 + 110; // near a crest of the tone
    std::vector<float> in(frames), out(frames);
    for (int i = 0; i < frames; ++i) {
        in[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 100.0 * i / rate));
    }
    HighShelfFilter f(1, rate, 2500.0f, 0.0f);
    run(f, in.data(), out.data(), switchAt);
    // Changes the coefficients of the running filter; building a new one here would start from
    // empty histories and miss the point of the test.
    f.setGain(15.0f);
    ASSERT_FALSE(f.isBypassed());
    run(f, in.data() + switchAt, out.data() + switchAt, frames - switchAt);
    float worst = 0.0f;
    for (int i = switchAt; i < frames; ++i) {
        // The difference from the input is measured from the switch on, since before it the filter
        // just copies. The limit of 0.02 leaves room for the shelf's slight effect at 100 Hz but
        // not for a spike.
        worst = std::max(worst, std::fabs(out[i] - in[i]));
    }
    EXPECT_LT(worst, 0.02f);
}

TEST(BiquadFilter, OutputHistoriesAreFlushedAtChunkEnd) {
    LowShelfFilter f(1, rate, 600.0f, 6.0f);
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> out(64);
    run(f, impulse.data(), out.data(), 64);
    // The tail must still be above the level here, or the loop below would have no decay to watch.
    ASSERT_GT(std::fabs(f.outputHistory(0, 0)), BiquadFilter::flushLevel);
    std::vector<float> zeros(512, 0.0f);
    out.resize(512);
    // Decay chunk by chunk; in the chunk where both histories fall below the level, they read 0.
    bool flushed = false;
    for (int chunk = 0; chunk < 400 && !flushed; ++chunk) {
        run(f, zeros.data(), out.data(), 512);
        const double last = out[511];
        // The output buffer keeps the values as computed, while the histories are set to 0 after
        // the chunk, so the buffer tells whether a flush was due. Both of the last two samples
        // must be below the level: one small sample may be a mere zero crossing, and then the
        // newest history has to stay nonzero.
        if (std::fabs(last) < BiquadFilter::flushLevel &&
            std::fabs(out[510]) < BiquadFilter::flushLevel) {
            EXPECT_EQ(f.outputHistory(0, 0), 0.0);
            EXPECT_EQ(f.outputHistory(0, 1), 0.0);
            flushed = true;
        } else {
            EXPECT_NE(f.outputHistory(0, 0), 0.0);
        }
    }
    // Fails when the loop ran out of its 400 chunks without a flush.
    EXPECT_TRUE(flushed);
    // With input and output histories at zero, silence in must give exact silence out.
    run(f, zeros.data(), out.data(), 512);
    for (float s : out) {
        EXPECT_EQ(s, 0.0f);
    }
}

TEST(BiquadFilter, NotANumberLeavesTheOutputHistories) {
    PeakFilter f(1, rate, 1200.0f, 9.0f, 5.33f);
    std::vector<float> in = noise(32, 5);
    // Sample 10 of 32 is early enough to have left the three input slots by the end of the chunk,
    // while feedback would carry it on in the output histories without end.
    in[10] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> out(32);
    run(f, in.data(), out.data(), 32);
    // The filter is new, so its output histories were 0 before the chunk and have to read 0 after
    // it.
    EXPECT_EQ(f.outputHistory(0, 0), 0.0);
    EXPECT_EQ(f.outputHistory(0, 1), 0.0);
    // Once the input histories have moved past the bad sample the output is finite again.
    const std::vector<float> next = noise(32, 6);
    run(f, next.data(), out.data(), 32);
    for (float s : out) {
        EXPECT_TRUE(std::isfinite(s));
    }
}

TEST(BiquadFilter, ClearingNonFiniteHistoriesRestartsFromRest) {
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    for (float sample : odd) {
        for (int channels : {1, 2}) {
            PeakFilter f(channels, rate, 1200.0f, 9.0f, 5.33f);
            std::vector<float> left = noise(32, 5), right = noise(32, 6);
            // The last sample: it stays in the input histories.
            (channels == 1 ? left : right)[31] = sample;
            std::vector<float> outL(32), outR(32);
            const float* ins[2] = {left.data(), right.data()};
            float* outs[2] = {outL.data(), outR.data()};
            f.process(ins, outs, 32);
            // Makes sure the bad sample really sits in the newest input slot; otherwise the checks
            // after clearing would prove nothing. It is placed in the last channel, so the stereo
            // case also shows that channels beyond the first are examined.
            ASSERT_FALSE(std::isfinite(f.inputHistory(channels - 1, 0)));
            f.clearNonFinite();
            // In stereo just the right channel was bad, yet the left one is expected to restart
            // from zero as well.
            for (int c = 0; c < channels; ++c) {
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(f.inputHistory(c, k), 0.0) << c << " " << k;
                }
                for (int k = 0; k < 2; ++k) {
                    EXPECT_EQ(f.outputHistory(c, k), 0.0) << c << " " << k;
                }
            }
        }
    }
    // Finite histories are left exactly as they are.
    PeakFilter f(1, rate, 1200.0f, 9.0f, 5.33f);
    const std::vector<float> in = noise(32, 7);
    std::vector<float> out(32);
    run(f, in.data(), out.data(), 32);
    // One slot from either side stands for the rest; the comparison is exact because clearing must
    // not touch finite state.
    const double x1 = f.inputHistory(0, 1), y1 = f.outputHistory(0, 0);
    f.clearNonFinite();
    EXPECT_EQ(f.inputHistory(0, 1), x1);
    EXPECT_EQ(f.outputHistory(0, 0), y1);
}

TEST(BiquadFilter, StereoIsBitIdenticalToTwoMonoFilters) {
    const int frames = 777;
    std::vector<float> left = noise(frames, 11), right = noise(frames, 12);
    PeakFilter stereo(2, rate, 1200.0f, 12.0f, 5.33f);
    PeakFilter monoL(1, rate, 1200.0f, 12.0f, 5.33f);
    PeakFilter monoR(1, rate, 1200.0f, 12.0f, 5.33f);
    std::vector<float> sl(frames), sr(frames), ml(frames), mr(frames);
    // Uneven chunks so that the histories also travel between calls.
    for (int at = 0, n = 1; at < frames; at += n, n = n * 2 + 1) {
        // The chunks run 1, 3, 7, 15, 31, 63, 127, 255 and then 275, cut down from 511 to end at
        // frame 777. The minimum keeps the last chunk inside the buffers.
        n = std::min(n, frames - at);
        const float* ins[2] = {left.data() + at, right.data() + at};
        float* outs[2] = {sl.data() + at, sr.data() + at};
        stereo.process(ins, outs, n);
        run(monoL, left.data() + at, ml.data() + at, n);
        run(monoR, right.data() + at, mr.data() + at, n);
    }
    // Compares bits, not values within a tolerance, so the stereo path has to do the same
    // arithmetic in the same order as the mono one. The different noise per side would expose
    // swapped or mixed channels.
    EXPECT_EQ(0, std::memcmp(sl.data(), ml.data(), frames * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(sr.data(), mr.data(), frames * sizeof(float)));
    EXPECT_EQ(stereo.outputHistory(1, 0), monoR.outputHistory(0, 0));
    EXPECT_EQ(stereo.inputHistory(1, 2), monoR.inputHistory(0, 2));
}

TEST(BiquadFilter, GainSetterKeepsHistoriesAndIgnoresNotANumber) {
    LowShelfFilter f(1, rate, 600.0f, 6.0f);
    const double b0 = f.b(0);
    // A NaN gain has to be dropped before it reaches either the stored gain or the coefficients,
    // so both are compared with their earlier values.
    f.setGain(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(f.gain(), 6.0f);
    EXPECT_EQ(f.b(0), b0);
    const std::vector<float> in = noise(16, 2);
    std::vector<float> out(16);
    run(f, in.data(), out.data(), 16);
    const double y1 = f.outputHistory(0, 0);
    // The coefficient check proves that the gain took effect, so the unchanged history after it is
    // not just the result of an ignored call.
    f.setGain(-6.0f);
    EXPECT_NE(f.b(0), b0);
    EXPECT_EQ(f.outputHistory(0, 0), y1);
}

TEST(ToneFilterDesign, EveryRateGivesStableFiltersOrIdentityAtNyquist) {
    const double rates[] = {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 45678.0, 48000.0,
                            88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 768000.0, 8001.0,
                            9999.0, 45678.901, 1.0, 100.0,
                            // Exactly twice a filter's frequency: 1 / rate rounded to float
                            // comes out a little short, so the border needs the rate itself.
                            800.0, 2138.0, 5000.0};
    struct Design {
        const char* what;
        float f0;
        Factory make;
    };
    const Design designs[] = {
        {"low shelf 600", 600.0f, lowShelf(600.0f, 15.0f)},
        {"low shelf 400 cut", 400.0f, lowShelf(400.0f, -15.0f)},
        {"high shelf 2500", 2500.0f, highShelf(2500.0f, 15.0f)},
        {"high shelf 4000 cut", 4000.0f, highShelf(4000.0f, -15.0f)},
        {"peak 1200", 1200.0f, peak(1200.0f, 15.0f, 5.33f)},
        {"peak 1069 cut", 1069.0f, peak(1069.0f, -8.6f, 4.33f)},
        {"peak 120", 120.0f, peak(120.0f, 6.0f, 5.33f)},
    };
    const std::vector<float> in = noise(20000, 9, 1.0f);
    for (double sr : rates) {
        for (const Design& d : designs) {
            auto f = d.make(1, sr);
            // Half the rate itself counts as too high: at 8000 Hz the 4000 Hz shelf must be an
            // identity, while at 8001 Hz, with half the rate at 4000.5, it must be a stable
            // filter. At rates 1 and 100 the whole table is bypassed, even the 120 Hz peak.
            if (d.f0 >= sr / 2.0) {
                EXPECT_TRUE(f->isBypassed()) << d.what << " at " << sr;
            } else {
                // Poles inside the unit circle.
                EXPECT_LT(std::fabs(f->a(1)), 1.0) << d.what << " at " << sr;
                EXPECT_LT(std::fabs(f->a(0)), 1.0 + f->a(1)) << d.what << " at " << sr;
            }
            // The long noise run backs up the pole test: an unstable filter grows exponentially
            // and would in time leave the finite range.
            std::vector<float> out(in.size());
            run(*f, in.data(), out.data(), static_cast<int>(in.size()));
            for (std::size_t i = 0; i < out.size(); ++i) {
                ASSERT_TRUE(std::isfinite(out[i])) << d.what << " at " << sr << " frame " << i;
            }
            // A bypassed filter has to copy bit for bit, whichever rate caused the bypass.
            if (f->isBypassed()) {
                EXPECT_EQ(0, std::memcmp(in.data(), out.data(), in.size() * sizeof(float)));
            }
        }
    }
}

TEST(ToneFilterDesign, NonPositiveOrNonFiniteRateGivesIdentity) {
    // Comparing the frequency with half the rate catches 0 and negative rates, but is false for
    // infinity and NaN, so those two need handling of their own. The gains are all 15 dB, far
    // outside the flat band, so the bypass can come from the rate alone.
    for (double sr : {0.0, -44100.0, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(LowShelfFilter(1, sr, 600.0f, 15.0f).isBypassed()) << sr;
        EXPECT_TRUE(HighShelfFilter(1, sr, 2500.0f, 15.0f).isBypassed()) << sr;
        EXPECT_TRUE(PeakFilter(1, sr, 1200.0f, 15.0f, 5.33f).isBypassed()) << sr;
    }
}

} // namespace
} // namespace gravelmor::dsp
