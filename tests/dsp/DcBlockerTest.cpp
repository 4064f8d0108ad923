/*
 * Checks a DC blocker against its closed-form decay, then against itself with the channels or the
 * calls divided differently. State carried from one process call to the next is what most of the
 * comparisons rest on, so each test builds fresh blockers and feeds them their signals in order.
 * The last test looks at recovery after a non-finite sample.
 */
#include "dsp/DcBlocker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace gravelmor::dsp {
namespace {

// Filters one channel in place: input and output are the same memory, so the caller's samples are
// gone afterwards.
void run(DcBlocker& d, std::vector<float>& buffer) {
    const float* ins[1] = {buffer.data()};
    float* outs[1] = {buffer.data()};
    d.process(ins, outs, static_cast<int>(buffer.size()));
}

TEST(DcBlocker, ConstantInputDecaysByThePolePerSample) {
    DcBlocker d(1);
    const float c = 0.25f;
    std::vector<float> buffer(20000, c);
    run(d, buffer);
    for (std::size_t n = 0; n < buffer.size(); n += 997) {
        // The first output is already one step down, c * 0.9997, hence n + 1. After 20000 samples
        // about 0.0006 remains, which the last check bounds by 0.001.
        const double expected = c * std::pow(0.9997, double(n + 1));
        EXPECT_NEAR(buffer[n], expected, 2e-5) << n;
    }
    EXPECT_NEAR(buffer[1001] / buffer[1000], 0.9997, 1e-4);
    EXPECT_LT(std::fabs(buffer.back()), 0.001f);
}

TEST(DcBlocker, ChannelsAreIndependentAndStateContinues) {
    DcBlocker stereo(2);
    DcBlocker mono(1);
    std::vector<float> left(300, 0.5f), right(300, -0.1f), reference(600, 0.5f);
    const float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {left.data(), right.data()};
    stereo.process(ins, outs, 300);
    // Both channels start from the same state and see constants, so their states keep the ratio of
    // the inputs, -0.1 / 0.5.
    EXPECT_FLOAT_EQ(stereo.state(1) / stereo.state(0), -0.2f);
    std::vector<float> more(300, 0.5f);
    const float* ins2[2] = {more.data(), right.data()};
    float* outs2[2] = {more.data(), right.data()};
    // The first call wrote its output over this buffer, so the constant has to be put back.
    std::fill(right.begin(), right.end(), -0.1f);
    stereo.process(ins2, outs2, 300);
    run(mono, reference);
    EXPECT_EQ(more.back(), reference.back());
}

TEST(DcBlocker, PairedChannelsAreBitIdenticalToSingleOnes) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> left(1001), right(1001);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = d(rng) + 0.053f;
        right[i] = d(rng) * 0.01f;
    }
    DcBlocker pair(2), one(1), other(1);
    std::vector<float> pl(left.size()), pr(left.size()), ol = left, orr = right;
    // Chunks of 1, 3, 7, ... frames so that the state also travels between calls.
    for (int at = 0, n = 1; at < 1001; at += n, n = 2 * n + 1) {
        // Eight chunks reach frame 502; the ninth would be 511 frames and is cut to 499.
        n = std::min(n, 1001 - at);
        const float* ins[2] = {left.data() + at, right.data() + at};
        float* outs[2] = {pl.data() + at, pr.data() + at};
        pair.process(ins, outs, n);
    }
    run(one, ol);
    run(other, orr);
    EXPECT_EQ(0, std::memcmp(pl.data(), ol.data(), pl.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(pr.data(), orr.data(), pr.size() * sizeof(float)));
    EXPECT_EQ(pair.state(1), other.state(0));
}

TEST(DcBlocker, NonFiniteInputDoesNotPoisonTheState) {
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        DcBlocker d(1);
        std::vector<float> buffer(100, 0.3f);
        buffer[50] = bad;
        run(d, buffer);
        EXPECT_TRUE(std::isfinite(d.state(0))) << bad;
        // A second call on the same blocker shows that nothing non-finite was carried over.
        std::vector<float> after(100, 0.3f);
        run(d, after);
        for (float s : after) {
            EXPECT_TRUE(std::isfinite(s)) << bad;
        }
    }
}

} // namespace
} // namespace gravelmor::dsp
