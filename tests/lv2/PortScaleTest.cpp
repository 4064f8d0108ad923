// Port values and the module's normalised values: a stepped port value lands on the step the
// module keeps, and the step's port value is the decimal it stands for, so that a value the
// module shows as "3.0" reads back as 3.0, not as the float next to it.
#include "PortScale.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace kyxlv2 {
namespace {

constexpr PortScale Level{-15.0f, 15.0f, 300};
constexpr PortScale Percent{0.0f, 100.0f, 1000};
constexpr PortScale Styles{0.0f, 5.0f, 5};
constexpr PortScale Identity{};
constexpr PortScale Continuous{-60.0f, 0.0f, 0};

float fromBits(std::uint32_t bits) {
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(PortScale, NormalisedValuesToPortValues) {
    const struct {
        const char* what;
        PortScale scale;
        float normalised;
        float plain;
    } cases[] = {
        {"middle of a level", Level, 0.5f, 0.0f},
        {"a level's step", Level, 0.6f, 3.0f},
        {"between steps: the nearest", Level, 0.5123f, 0.4f},
        {"a factory bank's Bass", Level, fromBits(0x3F333334), 6.0f},
        {"a factory bank's Mid", Level, fromBits(0x3DCCCCCE), -12.0f},
        {"a drive of tenths", Percent, fromBits(0x3F66E979), 90.2f},
        {"below 0", Level, -0.5f, -15.0f},
        {"above 1", Percent, 7.0f, 100.0f},
        {"a style rounds half up", Styles, 0.5f, 3.0f},
        {"a style", Styles, fromBits(0x3ECCCCCD), 2.0f},
        {"identity", Identity, 0.123456f, 0.123456f},
        {"continuous", Continuous, 0.25f, -45.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.scale.plain(c.normalised), c.plain) << c.what;
    }
}

TEST(PortScale, PortValuesToNormalisedValues) {
    const struct {
        const char* what;
        PortScale scale;
        float plain;
        float normalised;
    } cases[] = {
        {"a level's step", Level, 3.0f, 0.6f},
        {"near a step", Level, 3.04f, 0.6f},
        {"the float below a step", Level, std::nextafter(3.0f, 0.0f), 0.6f},
        {"below the range", Level, -20.0f, 0.0f},
        {"far above", Level, 1e9f, 1.0f},
        {"minus infinity", Percent, -INFINITY, 0.0f},
        {"a style between two", Styles, 2.6f, 0.6f},
        {"identity", Identity, 0.123456f, 0.123456f},
        {"continuous", Continuous, -45.0f, 0.25f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.scale.normalised(c.plain), c.normalised) << c.what;
    }
}

// Every step, both ways: the port value is the step's decimal (n tenths of a dB, n tenths of a
// percent, style n), the module rounds its normalised value to the same step, and it comes back
// unchanged.
TEST(PortScale, EveryStepIsItsDecimalAndComesBackToTheSameStep) {
    const struct {
        const char* what;
        PortScale scale;
        double first;   // the value of step 0
        double perUnit; // steps per unit
    } cases[] = {
        {"levels", Level, -15.0, 10.0},
        {"percent", Percent, 0.0, 10.0},
        {"styles", Styles, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 0; n <= c.scale.steps; ++n) {
            const float stepValue = static_cast<float>(double(n) / c.scale.steps);
            const float plain = c.scale.plain(stepValue);
            // The decimal, from whole numbers: (first × perUnit + n) / perUnit.
            const double decimal = (c.first * c.perUnit + n) / c.perUnit;
            ASSERT_EQ(plain, static_cast<float>(decimal)) << "step " << n;
            const float normalised = c.scale.normalised(plain);
            // The module's rounding of a normalised value to its step.
            ASSERT_EQ(std::floor(double(normalised) * c.scale.steps + 0.5), n) << "step " << n;
            ASSERT_EQ(c.scale.plain(normalised), plain) << "step " << n;
        }
    }
}

} // namespace
} // namespace kyxlv2
