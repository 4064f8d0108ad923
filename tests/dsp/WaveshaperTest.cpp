/*
 * Checks a waveshaper's curve by its properties first: straight below the knee, odd, bounded and
 * constant past the input limit. The block loop is then compared bit for bit with the per-sample
 * method, and with the same steps written out as plain arithmetic. One kernel setting is switched
 * during the block comparison and put back after it. A short test at the end covers the range
 * mapper's linear and logarithmic forms.
 */
#include "dsp/Waveshaper.h"

#include "dsp/RangeMapper.h"
#include "dsp/WideKernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace gravelmor::dsp {
namespace {

float shapeOne(Waveshaper& s, float x) {
    const float* ins[1] = {&x};
    float y = 0.0f;
    float* outs[1] = {&y};
    s.process(ins, outs, 1);
    return y;
}

// Below the knee the input is divided by the limit 1.49619 and multiplied by the output scale, a
// slope of about 0.8514.
constexpr double linearSlope = 1.2738854 / 1.49619;
// At the limit the scaled input is 1, which is 0.6 above the knee at 0.4. The curve takes off the
// cube, 0.216, and the remaining 0.784 times the scale is about 0.9987.
const double limitValue = (1.0 - 0.6 * 0.6 * 0.6) * double(Waveshaper::outputScale);

TEST(Waveshaper, LinearBelowTheKnee) {
    Waveshaper s(1);
    // Drive 0 is gain 1; the first shaper sees 0.5 plus the bias.
    for (float x : {0.553f, 0.1f, 0.3f, -0.45f}) {
        EXPECT_NEAR(shapeOne(s, x), x * linearSlope, 2e-7) << x;
    }
}

TEST(Waveshaper, InputLimitGivesTheSameValueJustBelowOne) {
    Waveshaper s(1);
    const float atLimit = shapeOne(s, Waveshaper::inputLimit);
    EXPECT_EQ(atLimit, static_cast<float>(limitValue));
    EXPECT_LT(atLimit, 1.0f);
    for (float x : {1.5f, 2.0f, 100.0f, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(shapeOne(s, x), atLimit) << x;
        EXPECT_EQ(shapeOne(s, -x), -atLimit) << x;
    }
}

TEST(Waveshaper, ZeroAndNotANumberPassUnchanged) {
    Waveshaper s(1);
    EXPECT_EQ(shapeOne(s, 0.0f), 0.0f);
    // -0.0f compares equal to 0.0f, so the sign bit has to be read separately.
    EXPECT_TRUE(std::signbit(shapeOne(s, -0.0f)));
    EXPECT_TRUE(std::isnan(shapeOne(s, std::numeric_limits<float>::quiet_NaN())));
}

TEST(Waveshaper, CurveIsOddBoundedAndBendsAboveTheKnee) {
    Waveshaper s(1);
    float previous = 0.0f;
    float highest = 0.0f;
    for (int i = 1; i <= 3000; ++i) {
        const float x = static_cast<float>(i * 0.001);
        const float y = shapeOne(s, x);
        EXPECT_EQ(shapeOne(s, -x), -y) << x;
        EXPECT_LT(y, 1.0f) << x;
        EXPECT_GT(y, 0.0f) << x;
        if (x <= 0.4f * Waveshaper::inputLimit) {
            EXPECT_GT(y, previous) << x;
        } else if (x > 0.45f * Waveshaper::inputLimit) {
            // Inputs between 0.4 and 0.45 of the limit are not checked: at 0.45 the cube is just
            // 0.05^3 = 0.000125, so the bend is hardly there yet.
            EXPECT_LT(y, x * linearSlope) << x;
        }
        // The last value is not the highest. The curve's slope reaches zero about 0.577 above the
        // knee, where the output is near 0.99987, and then falls to about 0.9987 at the limit.
        // This is also why rising values are required only below the knee.
        highest = std::max(highest, y);
        previous = y;
    }
    EXPECT_GT(highest, 0.99f);
}

TEST(Waveshaper, DriveScalesTheInput) {
    Waveshaper driven(2);
    Waveshaper plain(1);
    driven.setDrive(4.0f);
    std::vector<float> left = {0.01f, 0.1f, -0.2f}, right = {0.3f, -0.05f, 0.0f};
    std::vector<float> outL(3), outR(3);
    const float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {outL.data(), outR.data()};
    driven.process(ins, outs, 3);
    for (int i = 0; i < 3; ++i) {
        // Multiplying by 4 changes just the exponent, so the product is exact and the results can
        // be compared for equality.
        EXPECT_EQ(outL[i], shapeOne(plain, 4.0f * left[i]));
        EXPECT_EQ(outR[i], shapeOne(plain, 4.0f * right[i]));
    }
}

TEST(Waveshaper, BlockLoopMatchesThePerSampleArithmetic) {
    // Values around every boundary of the curve, plus the odd ones, at several drives and
    // lengths so that both the four-at-a-time loop and its tail run.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1e-40f,
                                 -1e-40f,
                                 FLT_MIN,
                                 0.4f * 1.49619f,
                                 0.59847f,
                                 0.59848f,
                                 1.49619f,
                                 -1.49619f,
                                 1.4961901f,
                                 1e30f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> wide(-2.0f, 2.0f);
    while (values.size() < 4003) {
        values.push_back(wide(rng));
    }
    // The baseline loop, and the AVX2 one where the processor has it.
    const bool before = wide::inUse();
    for (bool wideKernels : {false, true}) {
        if (wideKernels && !wide::available()) {
            continue;
        }
        wide::use(wideKernels);
        for (float drive : {1.0f, 1.2589254f, 7.943282f}) {
            Waveshaper s(1);
            s.setDrive(drive);
            // Lengths 1 and 3 are all tail, 4 and 8 have none, and the others have both. Only 4003
            // reaches every value; the shorter ones take the start of the list.
            for (int frames : {1, 3, 4, 5, 7, 8, 9, 15, 4003}) {
                std::vector<float> out(frames);
                const float* ins[1] = {values.data()};
                float* outs[1] = {out.data()};
                s.process(ins, outs, frames);
                for (int i = 0; i < frames; ++i) {
                    const float expected = s.processSample(values[i]);
                    // Bytes are compared because NaN never equals itself and the two zeros would
                    // pass as equal.
                    ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof(float)), 0)
                        << "wide " << wideKernels << " drive " << drive << " value " << values[i];
                }
            }
        }
    }
    wide::use(before);
}

// The shaper's steps one by one as plain float and double arithmetic, without the mapper
// object or the branch-free forms.
float writtenShape(float sample, float drive) {
    const float x = static_cast<float>(double(drive) * sample);
    // Zero and NaN fail both comparisons and leave here unchanged. Further down, +0 would take the
    // negative branch and come out as -0.
    if (!(x > 0.0f || x < 0.0f)) {
        return x;
    }
    float a = std::fabs(x);
    if (a >= 1.49619f) {
        a = 1.49619f;
    }
    const float slope = static_cast<float>(1.0 / double(1.49619f));
    float m = static_cast<float>(double(a) * slope);
    if (m > 0.4f) {
        const double over = double(m) - double(0.4f);
        m = static_cast<float>(double(m) - over * over * over);
    }
    const float magnitude = static_cast<float>(double(m) * 1.2738854f);
    const float y = x > 0.0f ? magnitude : -magnitude;
    return std::min(std::max(y, -1.0f), 1.0f);
}

TEST(Waveshaper, FollowsTheWrittenStepsOverTheWholeRange) {
    // Every 257th float from 1e-6 to 4 and its negative: the knee, the bend and the limit at
    // every exponent the signal can reach.
    std::vector<float> values;
    std::uint32_t bits;
    const float low = 1e-6f, high = 4.0f;
    std::memcpy(&bits, &low, sizeof bits);
    // Neighbouring positive floats have consecutive bit patterns, so adding 257 moves on by 257
    // floats, also across a change of exponent. The bits must be advanced before they are copied
    // into v.
    for (float v = low; v <= high; bits += 257, std::memcpy(&v, &bits, sizeof v)) {
        values.push_back(v);
        values.push_back(-v);
    }
    std::vector<float> out(values.size());
    for (float drive : {1.0f, 1.2589254f, 3.8459253f, 7.943282f}) {
        Waveshaper s(1);
        s.setDrive(drive);
        const float* ins[1] = {values.data()};
        float* outs[1] = {out.data()};
        s.process(ins, outs, static_cast<int>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i) {
            const float expected = writtenShape(values[i], drive);
            ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof(float)), 0)
                << "drive " << drive << " value " << values[i] << ": " << out[i] << " instead of "
                << expected;
        }
    }
}

TEST(RangeMapper, LinearAndLogarithmicMapsInvertEachOther) {
    RangeMapper linear(0.0f, 1.49619f, 0.0f, 1.0f, false);
    float a = 0.748095f;
    EXPECT_NEAR(linear.map(a), 0.5f, 1e-6);
    float half = 0.5f;
    EXPECT_NEAR(linear.unmap(half), 0.748095f, 1e-6);

    RangeMapper log(0.0f, 2.0f, 10.0f, 1000.0f, true);
    EXPECT_TRUE(log.isLogarithmic());
    float mid = 1.0f;
    // Halfway along a logarithmic map is the geometric mean of its ends: sqrt(10 * 1000) = 100.
    EXPECT_NEAR(log.map(mid), 100.0f, 1e-3);
    float hundred = 100.0f;
    EXPECT_NEAR(log.unmap(hundred), 1.0f, 1e-6);
    float top = 2.0f;
    EXPECT_NEAR(log.map(top), 1000.0f, 1e-2);

    // The mapper is reused with new ranges. One end is -1, which has no logarithm, so this map has
    // to be linear.
    linear.initialise(10.0f, 20.0f, -1.0f, 1.0f);
    float fifteen = 15.0f;
    EXPECT_NEAR(linear.map(fifteen), 0.0f, 1e-7);
}

} // namespace
} // namespace gravelmor::dsp
