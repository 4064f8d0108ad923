/*
 * Pins down the parameter table and the conversions between the host's 0 to 1 scale, plain values
 * and text. setNormalised quantises to the step but may leave the range, formatDisplay turns the
 * stored value into text, and setFromText parses text back, clamping numbers to the range without
 * quantising them. Change marks are checked too: a new object has all of them set, and takeValue
 * clears one. Each table case builds its own object, so no case sees another's value.
 */
#include "effect/GravelmorParameters.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace gravelmor {
namespace {

using P = GravelmorParameters;

std::string display(const P& p, int index) {
    char out[P::DisplaySize];
    // Filling the buffer first means that a terminator found in it was written by formatDisplay
    // and is not a leftover zero.
    std::memset(out, 'x', sizeof out);
    p.formatDisplay(index, out);
    return out;
}

TEST(GravelmorParameters, TableAsDefined) {
    struct Row {
        const char* name;
        const char* label;
        float min, max, step, value, stepCount;
    };
    const Row rows[] = {
        {"Bass", "dB", -15, 15, 0.1f, 0, 300},  {"Mid", "dB", -15, 15, 0.1f, 0, 300},
        {"Hi", "dB", -15, 15, 0.1f, 0, 300},    {"Drive", "%", 0, 100, 0.1f, 50, 1000},
        {"Input", "dB", -15, 15, 0.1f, 0, 300}, {"Output", "dB", -15, 15, 0.1f, 0, 300},
        {"Speaker", "", 0, 1, 1.0f, 0, 1},      {"Style", "", 0, 5, 1.0f, 0, 5},
    };
    const P p;
    ASSERT_EQ(p.count(), 8);
    for (int i = 0; i < 8; ++i) {
        const ParameterDescriptor d = p.descriptor(i);
        EXPECT_STREQ(d.name, rows[i].name);
        EXPECT_STREQ(d.label, rows[i].label);
        EXPECT_EQ(d.min, rows[i].min) << i;
        EXPECT_EQ(d.max, rows[i].max) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(d.step), std::bit_cast<uint32_t>(rows[i].step)) << i;
        EXPECT_EQ(d.value, rows[i].value) << i;
        EXPECT_EQ(d.defaultValue, rows[i].value) << i;
        EXPECT_EQ(d.stepCount, rows[i].stepCount) << i;
        EXPECT_EQ(d.style, 1);
        EXPECT_EQ(d.size, 4);
        EXPECT_TRUE(p.isChanged(i));
    }
    EXPECT_EQ(p.changedCount(), 8);
}

TEST(GravelmorParameters, HostValuesAndTheirDisplay) {
    struct Case {
        int index;
        float x;
        float plain;
        const char* text;
    };
    // Input at 0.5123 gives 0.5123 * 30 - 15 = 0.369, which the 0.1 step rounds to 0.4. Style at
    // 0.5 gives 2.5, and the half rounds up to 3.
    const Case cases[] = {
        {P::Bass, 0.5f, 0.0f, "0.0"},        {P::Drive, 0.9f, 90.0f, "90"},
        {P::Speaker, 0.4f, 0.0f, "off"},     {P::Speaker, 0.6f, 1.0f, "on"},
        {P::Style, 0.5f, 3.0f, "fat drive"}, {P::Style, 0.0f, 0.0f, "warm"},
        {P::Style, 1.0f, 5.0f, "bluesy"},    {P::Mid, 0.0f, -15.0f, "-15.0"},
        {P::Output, 1.0f, 15.0f, "15.0"},    {P::Input, 0.5123f, 0.4f, "0.4"},
        {P::Drive, 0.0f, 0.0f, " 0"},
    };
    for (const Case& c : cases) {
        P p;
        p.setNormalised(c.index, c.x);
        EXPECT_NEAR(p.value(c.index), c.plain, 1e-6) << c.index << " " << c.x;
        EXPECT_EQ(display(p, c.index), c.text) << c.index << " " << c.x;
    }
    P p;
    p.setNormalised(P::Bass, 0.5f);
    // Comparing bits rules out negative zero, which would pass an ordinary comparison with 0.
    EXPECT_EQ(std::bit_cast<uint32_t>(p.value(P::Bass)), 0u);
    p.setNormalised(P::Bass, 0.5123f);
    // Reading back gives the quantised position, not the one set: 0.4 dB is 15.4 / 30 = 0.51333.
    EXPECT_NEAR(p.normalised(P::Bass), 0.51333f, 1e-5);
}

TEST(GravelmorParameters, StyleOutsideTheTableShowsTheNearestName) {
    struct Case {
        float x;
        const char* text;
    };
    // 1.5 stands for a plain value of 7.5, past the last style at 5. The name lookup has to limit
    // its index itself, because the stored value is not clamped.
    const Case cases[] = {
        {1.5f, "bluesy"}, {100.0f, "bluesy"}, {-0.5f, "warm"}, {-1e30f, "warm"}, {1e30f, "bluesy"}};
    for (const Case& c : cases) {
        P p;
        p.setNormalised(P::Style, c.x);
        EXPECT_EQ(display(p, P::Style), c.text) << c.x;
    }
    EXPECT_STREQ(P::styleName(std::bit_cast<float>(0x7FC00000u)), "warm"); // not a number
    // The lookup truncates instead of rounding: 4.99 names entry 4, while entry 5 is "bluesy".
    EXPECT_STREQ(P::styleName(4.99f), "woody");
}

TEST(GravelmorParameters, IndicesBeyondTheTableDisplayZero) {
    const P p;
    EXPECT_EQ(display(p, 8), "0.00");
    EXPECT_EQ(display(p, -1), "0.00");
}

TEST(GravelmorParameters, TextEntry) {
    struct Case {
        int index;
        const char* text;
        float plain;
    };
    const Case cases[] = {
        {P::Bass, "3,5", 3.5f},   // comma as decimal point, not quantised
        {P::Bass, "-20", -15.0f}, // clamped
        {P::Bass, "1e9", 15.0f},
        {P::Bass, "-1e999", -15.0f}, // beyond a double, still the
                                     // right end
        {P::Bass, "1e-999", 0.0f},   // too small for a double: zero, not an end
        {P::Drive, "5e-400", 0.0f},
        {P::Drive, " 42.25 %", 42.25f},
        {P::Drive, "+7", 7.0f},
        {P::Style, "fat drive", 3.0f},
        {P::Style, "magic GM", 2.0f},
        {P::Style, "bluesy", 5.0f},
        {P::Style, "4", 4.0f},
        {P::Style, "9", 5.0f},
        {P::Speaker, "off", 0.0f},
        {P::Speaker, "on", 1.0f},
        {P::Speaker, "", 1.0f}, // anything but "off" switches on
        {P::Speaker, "Off", 1.0f},
        {P::Output, "inf", 15.0f},
    };
    for (const Case& c : cases) {
        P p;
        p.setValue(P::Speaker, 0.5f); // neither on nor off, so both directions show
        // setFromText may rewrite the text it is given, so each case passes a writable copy and
        // not the literal.
        char text[32];
        std::strcpy(text, c.text);
        EXPECT_TRUE(p.setFromText(c.index, text)) << c.text;
        EXPECT_EQ(p.value(c.index), c.plain) << c.text;
    }
}

TEST(GravelmorParameters, TextEntryChangesTheCallersCommas) {
    P p;
    char text[] = "1,25";
    p.setFromText(P::Mid, text);
    EXPECT_STREQ(text, "1.25");
}

TEST(GravelmorParameters, TextWithoutANumberChangesNothing) {
    // Style names are case-sensitive: capitalised they are read as a number, and there is none.
    for (const char* t : {"Fat Drive", "", "abc", "nan", "-", "."}) {
        P p;
        p.setValue(P::Style, 2.0f);
        p.setValue(P::Bass, 4.0f);
        // Clears the change marks first, so that a mark found afterwards could only come from the
        // refused text.
        p.takeValue(P::Style);
        p.takeValue(P::Bass);
        char text[32];
        std::strcpy(text, t);
        EXPECT_FALSE(p.setFromText(P::Style, text)) << t;
        // Copied again because the previous call was free to alter the buffer.
        std::strcpy(text, t);
        EXPECT_FALSE(p.setFromText(P::Bass, text)) << t;
        EXPECT_EQ(p.value(P::Style), 2.0f) << t;
        EXPECT_EQ(p.value(P::Bass), 4.0f) << t;
        EXPECT_FALSE(p.isChanged(P::Style)) << t;
    }
}

TEST(GravelmorParameters, TextEntryWithoutTextOrIndex) {
    P p;
    // A true result does not mean that a value changed: null text and an index past the table are
    // both accepted and leave the value read back at 0.
    EXPECT_TRUE(p.setFromText(P::Bass, nullptr));
    EXPECT_EQ(p.value(P::Bass), 0.0f);
    char text[] = "3";
    EXPECT_TRUE(p.setFromText(8, text));
    EXPECT_EQ(p.value(8), 0.0f);
}

} // namespace
} // namespace gravelmor
