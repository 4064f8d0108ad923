// Numbers written and read in the "C" conventions. The platform tests also run under a German
// locale (a decimal comma): the same texts must come out and be read there.
#include "platform/Numbers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace gravelmor::platform {
namespace {

TEST(Numbers, FormatFixedWritesAsPrintfDoesInTheCLocale) {
    struct Case {
        double value;
        int decimals;
        int width;
        const char* unit;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {
             Case{0.5, 2, 2, nullptr, "0.50"},
             Case{-20.0, 1, 0, "dB", "-20.0dB"},
             Case{5.0, 0, 2, nullptr, " 5"}, // the width pads on the left
             Case{50.0, 0, 0, "%", "50%"},
             Case{1.25, 1, 0, nullptr, "1.2"},      // exactly half: to even, as printf
             Case{0.35, 1, 0, nullptr, "0.3"},      // the double below 0.35
             Case{-0.04, 1, 0, nullptr, "-0.0"},    // the sign stays, as printf's
             Case{12.345f, 2, 2, nullptr, "12.35"}, // the float's value, 12.3450002...
             Case{1e20, 0, 0, nullptr, "100000000000000000000"},
             Case{inf, 2, 0, nullptr, "inf"},
             Case{-inf, 1, 0, "dB", "-infdB"},
         }) {
        char text[64] = "junk";
        const std::size_t n = formatFixed(text, sizeof text, c.value, c.decimals, c.width, c.unit);
        EXPECT_STREQ(text, c.text) << c.value;
        EXPECT_EQ(n, std::string(c.text).size());
    }
}

TEST(Numbers, FormatFixedCutsToTheBufferAndAlwaysTerminates) {
    char text[8];
    EXPECT_EQ(formatFixed(text, sizeof text, -1234.5678, 3, 0, "dB"), 7u);
    EXPECT_STREQ(text, "-1234.5");
    char one[1] = {'x'};
    EXPECT_EQ(formatFixed(one, 1, 3.0, 1), 0u);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(formatFixed(nullptr, 8, 3.0, 1), 0u);
}

TEST(Numbers, ReadDecimalReadsTheLeadingNumberAsScanfDoesInTheCLocale) {
    struct Case {
        const char* text;
        bool found;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {
             Case{"1.5", true, 1.5},
             Case{"3.5dB", true, 3.5},
             Case{" \t-2e3", true, -2000.0},
             Case{"+4", true, 4.0},
             Case{".25", true, 0.25},
             Case{"1,5", true, 1.0}, // a comma ends the number here; callers turn it into '.'
             Case{"inf", true, inf},
             Case{"-Infinity", true, -inf},
             Case{"1e999", true, inf},
             Case{"-1e999", true, -inf},
             Case{"1e-999", true, 0.0},
             Case{"+-4", false, 0.0},
             Case{"abc", false, 0.0},
             Case{"", false, 0.0},
             Case{"nan", false, 0.0},
         }) {
        double v = 0.0;
        EXPECT_EQ(readDecimal(c.text, v), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double untouched = 7.0;
    EXPECT_FALSE(readDecimal(nullptr, untouched));
    EXPECT_EQ(untouched, 7.0);
}

TEST(Numbers, ReadDecimalIntoAFloatRoundsOnceAndHoldsTheFloatRange) {
    struct Case {
        const char* text;
        float value;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {
             Case{"0.1", 0.1f},
             Case{"-15", -15.0f},
             Case{"3.4028235e38", 3.4028235e38f},
             Case{"1e39", inf},
             Case{"-1e39", -inf},
             Case{"1e-50", 0.0f},
         }) {
        float v = 1.0f;
        ASSERT_TRUE(readDecimal(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

} // namespace
} // namespace gravelmor::platform
