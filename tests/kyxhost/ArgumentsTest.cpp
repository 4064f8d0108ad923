// The tools' command lines read numbers with a '.' whatever the process's locale (these tests
// also run under a German one, whose decimal separator is a comma).
#include "kyxhost/Arguments.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ArgumentsTest, DecimalsAreReadWholeInTheCConventions) {
    struct Case {
        const char* text;
        bool valid;
        double value;
    };
    for (const Case& c : {
             Case{"0.7", true, 0.7},
             Case{"+0.25", true, 0.25},
             Case{"-3.5", true, -3.5},
             Case{".5", true, 0.5},
             Case{"12", true, 12.0},
             Case{"-4e1", true, -40.0},
             Case{"0,7", false, 0.0}, // a comma is no decimal point here
             Case{"0.7x", false, 0.0},
             Case{" 0.7", false, 0.0},
             Case{"", false, 0.0},
             Case{"+", false, 0.0},
             Case{"+-1", false, 0.0},
             Case{"inf", false, 0.0},
             Case{"nan", false, 0.0},
             Case{"0x10", false, 0.0},
             Case{"1e999", false, 0.0},
         }) {
        double v = -99.0;
        EXPECT_EQ(kyxhost::parseDecimal(c.text, v), c.valid) << c.text;
        EXPECT_EQ(v, c.valid ? c.value : -99.0) << c.text;
    }
}

} // namespace
