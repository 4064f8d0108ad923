/*
 * Drives a ParameterStore through its public calls and checks what comes back, often down to the
 * bit. A normalised value is turned into a plain one and kept as it arrived, and is only held to
 * the range when it is heard. Setting a value leaves a changed mark and raises a shared count, and
 * the take calls read and clear that mark, so most expectations depend on which marks earlier
 * lines left. The two fixtures differ here: StoreFixture starts with its five tracked parameters
 * marked, DataFixture with no marks at all. One test runs a setter and a taker on separate
 * threads.
 */
#include "framework/ParameterStore.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace gravelmor {
namespace {

// Comparing bits tells -0.0 from 0.0 and lets a NaN match itself, neither of which a float
// comparison does.
uint32_t bitsOf(float f) {
    return std::bit_cast<uint32_t>(f);
}
// Builds a float from an exact pattern, such as a NaN with a chosen payload, that a decimal
// literal could not express.
float fromBits(uint32_t b) {
    return std::bit_cast<float>(b);
}

// A level in dB, an amount in percent, a switch, a selector, a continuous parameter and one
// untracked parameter: the shapes of range and step the store has to handle.
class StoreFixture : public ::testing::Test {
protected:
    // Count comes last, so it is both the size of the store and the first index past its end.
    // Untracked sits just before it, which lets loops up to Count - 1 cover exactly the tracked
    // parameters.
    enum { Level, Amount, Switch, Selector, Continuous, Untracked, Count };

    StoreFixture() : store(Count) {
        // The last argument is the value size in bytes. 4 stands for a plain float, and other
        // sizes make a data parameter, as DataFixture uses them.
        store.defineParameter(Level, 0.0f, -15.0f, 15.0f, 0.1f, "dB", "Level", 1, 1, 4);
        store.defineParameter(Amount, 50.0f, 0.0f, 100.0f, 0.1f, "%", "Amount", 1, 1, 4);
        store.defineParameter(Switch, 0.0f, 0.0f, 1.0f, 1.0f, "", "Switch", 1, 1, 4);
        store.defineParameter(Selector, 0.0f, 0.0f, 5.0f, 1.0f, "", "Selector", 1, 1, 4);
        store.defineParameter(Continuous, 0.0f, -2.0f, 6.0f, 0.0f, "", "Continuous", 1, 1, 4);
        // Index -1 names no parameter, so the descriptor it yields serves as a blank to fill in.
        // With changed at 0, installing it leaves the starting count at 5.
        ParameterDescriptor d = store.descriptor(-1);
        d.index = Untracked;
        d.tracked = 0;
        d.changed = 0;
        store.setDescriptor(d);
    }

    ParameterStore store;
};

TEST_F(StoreFixture, StepCountsComeOutWhole) {
    // 30 / 0.1f is about 299.9999955 in double arithmetic, because 0.1f lies slightly above 0.1.
    // Exact equality therefore needs the result rounded to a whole count.
    EXPECT_EQ(store.stepCount(Level), 300.0f);
    EXPECT_EQ(store.stepCount(Amount), 1000.0f);
    EXPECT_EQ(store.stepCount(Switch), 1.0f);
    EXPECT_EQ(store.stepCount(Selector), 5.0f);
    // A step of 0 means the parameter is continuous. Its count is 0, not the result of a division
    // by zero.
    EXPECT_EQ(store.stepCount(Continuous), 0.0f);
}

TEST_F(StoreFixture, DenormaliseQuantisesToTheStep) {
    struct Case {
        int index;
        float x;
        float expected;
    };
    // For Level, 0.5123 * 300 is 153.69, which rounds to 154 steps, and 154 * 0.1 - 15 gives 0.4.
    // For Selector, 1.5 * 5 is 7.5, which rounds up to 8 although the range ends at 5.
    const Case cases[] = {
        {Level, 0.0f, -15.0f},    {Level, 1.0f, 15.0f},
        {Level, 0.5123f, 0.4f}, // nearest 0.1 dB step
        {Amount, 0.9f, 90.0f},    {Amount, 0.0f, 0.0f},
        {Switch, 0.4f, 0.0f},     {Switch, 0.6f, 1.0f},
        {Selector, 0.5f, 3.0f}, // floor(2.5 + 0.5)
        {Selector, 0.69f, 3.0f},  {Continuous, 0.25f, 0.0f},
        {Continuous, 0.3f, 0.4f}, // unquantised
        {Selector, 1.5f, 8.0f},   // values beyond 0..1 are not clamped
        {Level, -0.5f, -30.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(store.denormalise(c.index, c.x), c.expected, 1e-6)
            << "index " << c.index << " x " << c.x;
    }
}

TEST_F(StoreFixture, ValuesAreKeptAsTheyArriveAndHeldToTheRangeWhenHeard) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int index;
        float x;     // normalised, as a host or a chunk hands it over
        float heard; // plain
    };
    // Two kinds of extreme input part ways here. NaN and the infinities are heard as the default,
    // 50 for Amount, while a finite input is heard as the nearer limit even if scaling overflows:
    // FLT_MAX * 8 for Continuous exceeds a float and is still heard as 6. The Selector input of
    // -1.1e11 means about -5.5e11 steps, more than a 32-bit integer can count.
    const Case cases[] = {
        {Level, 0.25f, -7.5f},       {Level, 1.0f, 15.0f},     {Level, 30.0f, 15.0f},
        {Level, -0.5f, -15.0f},      {Level, 1e30f, 15.0f},    {Level, FLT_MAX, 15.0f},
        {Level, -FLT_MAX, -15.0f},   {Level, nan, 0.0f},       {Amount, inf, 50.0f},
        {Amount, -inf, 50.0f},       {Amount, 3e36f, 100.0f},  {Switch, FLT_MAX, 1.0f},
        {Switch, -FLT_MAX, 0.0f},    {Selector, 0.5f, 3.0f},   {Selector, 1.5f, 5.0f},
        {Selector, -1.1e11f, 0.0f},  {Continuous, 0.3f, 0.4f}, {Continuous, 4e37f, 6.0f},
        {Continuous, FLT_MAX, 6.0f},
    };
    for (const Case& c : cases) {
        store.setNormalised(c.index, c.x);
        // The expected value comes from denormalise itself, so this checks that setNormalised
        // stores that result unaltered. The comparison is by bits because a kept NaN is unequal to
        // itself.
        const float kept = store.denormalise(c.index, c.x);
        // The store keeps what it was given; a plain value beyond a float stays at its largest.
        EXPECT_EQ(bitsOf(store.value(c.index)), bitsOf(kept)) << c.index << " " << c.x;
        EXPECT_FLOAT_EQ(store.heardValue(c.index), c.heard) << c.index << " " << c.x;
        EXPECT_TRUE(std::isfinite(store.heardNormalised(c.index))) << c.index << " " << c.x;
    }
}

TEST_F(StoreFixture, AValueInsideTheRangeIsHeardBitForBit) {
    for (int i : {Level, Amount, Switch, Selector, Continuous}) {
        // Walks the range in 1001 points, both ends included. Holding has to be an exact identity
        // there, since a clamp that recomputed the value could shift its last bit.
        for (int k = 0; k <= 1000; ++k) {
            const float x = static_cast<float>(k / 1000.0);
            store.setNormalised(i, x);
            EXPECT_EQ(bitsOf(store.heardValue(i)), bitsOf(store.value(i))) << i << " " << x;
        }
    }
    // An index past the end gives 0, not the 3 passed in.
    EXPECT_EQ(store.hold(Count, 3.0f), 0.0f);
}

TEST_F(StoreFixture, DenormaliseLeavesNoResidueAtZero) {
    // 150 steps of 0.1f above -15 miss zero by about 2e-7 in double arithmetic.
    EXPECT_EQ(bitsOf(store.denormalise(Level, 0.5f)), 0u);
    store.setNormalised(Level, 0.5f);
    EXPECT_EQ(bitsOf(store.value(Level)), 0u);
    // The steps on either side of zero are real values, not residues; the one below falls
    // short of a whole step by its own residue.
    struct Case {
        int steps;
        float expected;
    };
    // 149 steps come to about -0.09999978, smaller in size than 0.1f. Snapping everything below a
    // whole step to zero would swallow this value.
    const Case cases[] = {{148, -0.2f}, {149, -0.1f}, {151, 0.1f}, {152, 0.2f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(store.denormalise(Level, float(c.steps) / 300.0f), c.expected, 1e-6) << c.steps;
    }
    // A level of -0.1 dB survives the round trip through its normalised value (a chunk).
    store.setValue(Level, -0.1f);
    // Writes the parameter's own normalised value back into it, as saving and reloading would.
    store.setNormalised(Level, store.normalised(Level));
    EXPECT_NEAR(store.value(Level), -0.1f, 1e-6);
}

TEST_F(StoreFixture, NormalisedValuesSurviveARoundTripBitForBit) {
    // Stored program bytes: a value set from them must normalise back to exactly the same bits.
    struct Case {
        int index;
        uint32_t bits;
        float plain;
    };
    // The patterns are not simply the nearest floats to the ideal fractions. 2 dB is 17/30 of the
    // range, whose nearest float is 0x3F111111, yet the table expects 0x3F111112. Reordering the
    // arithmetic in either direction can change the last bit and fail here, even when the formula
    // is mathematically the same.
    const Case cases[] = {
        {Level, 0x3F000000, 0.0f},    {Level, 0x3F111112, 2.0f},    {Level, 0x3F2AAAAC, 5.0f},
        {Level, 0x3E4CCCCE, -9.0f},   {Level, 0x3DCCCCCE, -12.0f},  {Level, 0x3F333334, 6.0f},
        {Level, 0x3F555556, 10.0f},   {Level, 0x3F19999A, 3.0f},    {Level, 0x3ECCCCCE, -3.0f},
        {Amount, 0x3F66E979, 90.2f},  {Amount, 0x3F4CCCCC, 80.0f},  {Amount, 0x3F599999, 85.0f},
        {Amount, 0x3F733333, 95.0f},  {Amount, 0x3F400000, 75.0f},  {Amount, 0x3F333333, 70.0f},
        {Selector, 0x3ECCCCCD, 2.0f}, {Selector, 0x3F19999A, 3.0f}, {Selector, 0x3F800000, 5.0f},
    };
    for (const Case& c : cases) {
        store.setNormalised(c.index, fromBits(c.bits));
        // The plain value may be off by a few units in the last place, since it is built from
        // steps of 0.1f. Only the normalised bits have to match exactly.
        EXPECT_FLOAT_EQ(store.value(c.index), c.plain) << std::hex << c.bits;
        EXPECT_EQ(bitsOf(store.normalised(c.index)), c.bits) << std::hex << c.bits;
    }
}

TEST_F(StoreFixture, NormaliseReadsBackTheQuantisedValue) {
    store.setNormalised(Level, 0.5123f);
    // The input snapped to 154 of 300 steps, so reading back gives 154 / 300 = 0.51333 and not
    // 0.5123.
    EXPECT_NEAR(store.normalised(Level), 0.51333f, 1e-5);
    EXPECT_FLOAT_EQ(store.normalisedDefault(Amount), 0.5f);
    // The range is 8 wide and starts at -2, so 6 maps to (6 + 2) / 8 = 1.
    EXPECT_FLOAT_EQ(store.normalise(Continuous, 6.0f), 1.0f);
}

TEST_F(StoreFixture, AValueThatIsNoNumberIsKeptAndHeardAsTheDefault) {
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
        // Starts from an ordinary value and takes it, so the mark seen below can only come from
        // the non-finite write.
        store.setNormalised(Amount, 0.25f);
        store.takeValue(Amount);
        store.setNormalised(Amount, x);
        EXPECT_FALSE(std::isfinite(store.value(Amount))) << x;
        EXPECT_TRUE(store.isChanged(Amount)) << x;
        // takeValue hands out the raw value, NaN or infinity included. The caller passes it
        // through hold to get the default of 50.
        EXPECT_EQ(store.hold(Amount, store.takeValue(Amount)), 50.0f) << x;
    }
    // A quiet NaN's payload comes back through the normalised value, as a chunk stores it.
    const float payload = fromBits(0x7FC12345u);
    store.setNormalised(Level, payload);
    EXPECT_EQ(bitsOf(store.normalised(Level)), 0x7FC12345u);
}

TEST_F(StoreFixture, ChangedCountFollowsTheTrackedMarks) {
    // Every tracked parameter starts marked; the untracked one is not counted.
    EXPECT_EQ(store.changedCount(), 5);
    for (int i = 0; i < Count - 1; ++i) {
        EXPECT_TRUE(store.isChanged(i));
    }

    EXPECT_FLOAT_EQ(store.takeValue(Amount), 50.0f);
    EXPECT_FALSE(store.isChanged(Amount));
    EXPECT_EQ(store.changedCount(), 4);
    store.takeValue(Amount); // already taken: no second decrement
    EXPECT_EQ(store.changedCount(), 4);

    store.setValue(Amount, 10.0f);
    // The second call finds the mark already set, so the count rises from 4 to 5 and not to 6.
    store.setValue(Amount, 20.0f); // marked once, counted once
    EXPECT_EQ(store.changedCount(), 5);

    // takeNormalised clears the mark just as takeValue does. Level's default of 0 lies in the
    // middle of -15 to 15, hence 0.5.
    EXPECT_NEAR(store.takeNormalised(Level), 0.5f, 1e-7);
    EXPECT_EQ(store.changedCount(), 4);

    // The value is stored as usual, but an untracked parameter gets no mark from setValue and the
    // count stays put.
    store.setValue(Untracked, 0.5f);
    EXPECT_EQ(store.changedCount(), 4);
    EXPECT_FLOAT_EQ(store.value(Untracked), 0.5f);

    // Includes Untracked and parameters already taken, neither of which may pull the count below
    // zero.
    for (int i = 0; i < Count; ++i) {
        store.takeValue(i);
    }
    EXPECT_EQ(store.changedCount(), 0);
    store.clearChanged(Level);
    EXPECT_EQ(store.changedCount(), 0);
}

TEST_F(StoreFixture, ReadingClearsNoMark) {
    store.value(Level);
    store.normalised(Level);
    EXPECT_TRUE(store.isChanged(Level));
    EXPECT_EQ(store.changedCount(), 5);
}

TEST_F(StoreFixture, MarkAllChangedRecountsFromScratch) {
    store.takeValue(Level);
    store.takeValue(Switch);
    // The two takes bring the count from 5 to 3, and forcing the untracked parameter makes it 4.
    store.forceChanged(Untracked); // counted although untracked
    EXPECT_EQ(store.changedCount(), 4);

    store.markAllChanged();
    // 5 and not 6: the forced mark on the untracked parameter no longer counts after the recount.
    EXPECT_EQ(store.changedCount(), 5);
    for (int i = 0; i < Count - 1; ++i) {
        EXPECT_TRUE(store.isChanged(i));
    }
}

TEST_F(StoreFixture, ForceChangedMarksOnlyOnce) {
    store.takeValue(Level);
    store.forceChanged(Level);
    store.forceChanged(Level);
    EXPECT_EQ(store.changedCount(), 5);
    EXPECT_TRUE(store.isChanged(Level));
}

// setDescriptor overwrites the changed field, so the count has to move by the difference between
// the old mark and the new one.
TEST_F(StoreFixture, ReinstallingADescriptorKeepsTheCountHonest) {
    // A marked parameter replaced by an unmarked descriptor leaves the count with its mark.
    ParameterDescriptor d = store.descriptor(Level);
    d.changed = 0;
    store.setDescriptor(d);
    EXPECT_FALSE(store.isChanged(Level));
    EXPECT_EQ(store.changedCount(), 4);
    d.changed = 1;
    store.setDescriptor(d);
    // Replaces a marked descriptor with a marked one, a difference of zero. Adding one per install
    // would give 6.
    store.setDescriptor(d);
    EXPECT_EQ(store.changedCount(), 5);
}

TEST_F(StoreFixture, GuardsAreCountersThatStopAtZero) {
    EXPECT_EQ(store.writeGuard(), 0);
    EXPECT_EQ(store.readGuard(), 0);
    store.raiseWriteGuard();
    store.raiseWriteGuard();
    store.raiseReadGuard();
    EXPECT_EQ(store.writeGuard(), 2);
    EXPECT_EQ(store.readGuard(), 1);
    store.lowerWriteGuard();
    store.lowerWriteGuard();
    // One lowering more than there were raises. It is dropped, not remembered as a debt, which is
    // why the raise at the end gives 1 and not 0.
    store.lowerWriteGuard();
    store.lowerReadGuard();
    store.lowerReadGuard();
    EXPECT_EQ(store.writeGuard(), 0);
    EXPECT_EQ(store.readGuard(), 0);
    store.raiseWriteGuard();
    EXPECT_EQ(store.writeGuard(), 1);
}

TEST_F(StoreFixture, RefreshPendingStartsSet) {
    EXPECT_TRUE(store.refreshPending());
    store.setRefreshPending(false);
    EXPECT_FALSE(store.refreshPending());
}

TEST_F(StoreFixture, OutOfRangeIndicesAnswerNothing) {
    // One index below the range, the first one past it and one far beyond.
    for (int i : {-1, int(Count), 1000}) {
        // The setters ignore a bad index without reporting it. That no mark leaked shows in the
        // count after the loop, still at the initial 5.
        store.setValue(i, 3.0f);
        store.setNormalised(i, 0.5f);
        store.markChanged(i);
        store.forceChanged(i);
        store.setTag(i, 7);
        EXPECT_EQ(store.value(i), 0.0f);
        EXPECT_EQ(store.takeValue(i), 0.0f);
        EXPECT_EQ(store.normalised(i), 0.0f);
        EXPECT_EQ(store.takeNormalised(i), 0.0f);
        EXPECT_EQ(store.denormalise(i, 0.5f), 0.0f);
        EXPECT_FALSE(store.isChanged(i));
        EXPECT_FALSE(store.isData(i));
        EXPECT_EQ(store.valueSize(i), 0);
        EXPECT_EQ(store.style(i), -1);
        EXPECT_EQ(store.nTracks(i), -1);
        EXPECT_STREQ(store.name(i), "");
        EXPECT_STREQ(store.label(i), "");
    }
    EXPECT_EQ(store.changedCount(), 5);
}

TEST(ParameterStore, TheLastValueSetAlwaysReachesTheTaker) {
    // A host thread sets values while the audio thread takes them: whatever interleaving, once
    // the setter is done the taker ends up with the last value and no mark is left behind.
    ParameterStore store(1);
    // With a step of 0 nothing is quantised, and whole numbers up to 20000 are exact in a float,
    // so the final comparison can ask for equality.
    store.defineParameter(0, 0.0f, 0.0f, 100000.0f, 0.0f, "", "Value", 1, 1, 4);
    constexpr int Last = 20000;
    std::atomic<bool> done{false};
    // A plain float is enough, because only the taker writes it while both threads run and join
    // orders that write before the main thread reads it.
    float taken = -1.0f;
    std::thread taker([&] {
        while (!done.load()) {
            if (store.isChanged(0)) {
                taken = store.takeValue(0);
            }
        }
        // The last value may arrive between the taker's final check inside the loop and its
        // reading of done. Since done is stored after the last setValue, one more check here picks
        // that value up. Without it the test would fail now and then.
        if (store.isChanged(0)) {
            taken = store.takeValue(0);
        }
    });
    for (int v = 1; v <= Last; ++v) {
        store.setValue(0, float(v));
    }
    done.store(true);
    taker.join();
    EXPECT_EQ(taken, float(Last));
    EXPECT_FALSE(store.isChanged(0));
    EXPECT_EQ(store.changedCount(), 0);
}

TEST(ParameterStore, DefineParameterCutsTextsAndFillsTheDescriptor) {
    ParameterStore store(1);
    const std::string longName(80, 'n');
    store.defineParameter(0, 2.0f, 1.0f, 3.0f, 0.5f, "ms", longName.c_str(), 2, 1, 4);
    const ParameterDescriptor d = store.descriptor(0);
    // defineParameter keeps 62 characters of a text, one fewer than setDescriptor leaves further
    // down.
    EXPECT_EQ(std::string(d.name), std::string(62, 'n'));
    EXPECT_STREQ(d.label, "ms");
    EXPECT_EQ(d.index, 0);
    EXPECT_EQ(d.value, 2.0f);
    EXPECT_EQ(d.defaultValue, 2.0f);
    EXPECT_EQ(d.style, 2);
    EXPECT_EQ(d.tag, -1);
    // The range is 3 - 1 = 2, so its inverse is 0.5, and 2 / 0.5 makes 4 steps.
    EXPECT_EQ(d.inverseRange, 0.5f);
    EXPECT_EQ(d.stepCount, 4.0f);

    // A descriptor installed directly always ends up with terminated texts.
    ParameterDescriptor raw = d;
    // Fills both arrays to the last byte, leaving no terminator. setDescriptor has to give up the
    // last character for one, which leaves 63.
    std::memset(raw.name, 'x', sizeof raw.name);
    std::memset(raw.label, 'y', sizeof raw.label);
    store.setDescriptor(raw);
    EXPECT_EQ(std::string(store.name(0)), std::string(63, 'x'));
    EXPECT_EQ(std::string(store.label(0)), std::string(63, 'y'));
}

TEST(ParameterStore, UnitRangeKeepsAnInverseRangeOfOne) {
    ParameterStore store(2);
    store.defineParameter(0, 0.0f, 0.0f, 1.0f, 0.0f, "", "Unit", 1, 1, 4);
    store.defineParameter(1, 0.0f, 0.0f, 3.0f, 0.0f, "", "Three", 1, 1, 4);
    EXPECT_EQ(store.descriptor(0).inverseRange, 1.0f);
    // The division is done in double and then narrowed. Comparing bits pins that order of
    // rounding.
    EXPECT_EQ(bitsOf(store.descriptor(1).inverseRange), bitsOf(static_cast<float>(1.0 / 3.0)));
}

// Two data parameters side by side with a plain one, so that a copy running past a buffer's end
// would land in the neighbour (and in front of the sanitiser).
class DataFixture : public ::testing::Test {
protected:
    DataFixture() : store(4) {
        store.defineParameter(0, 0.0f, 0.0f, 1.0f, 0.0f, "", "Curve", 1, 1, 8);
        store.defineParameter(1, 0.0f, 0.0f, 1.0f, 0.0f, "", "Table", 1, 1, 6);
        store.defineParameter(2, 0.0f, 0.0f, 1.0f, 0.0f, "", "Plain", 1, 1, 4);
        // Three bytes is a data size, but this parameter gets no buffer, so isData being true does
        // not promise that bytes can be copied.
        store.defineParameter(3, 0.0f, 0.0f, 1.0f, 0.0f, "", "Tiny", 1, 1, 3);
        // Clears the marks left by defineParameter, so the tests here count from zero.
        for (int i = 0; i < 4; ++i) {
            store.takeValue(i);
        }
    }

    // Returns just the bytes the store reports as copied. The 16 bytes exceed the largest buffer
    // of 8, and the 0xEE filling shows up if the store reports more than it wrote. A len of 0 asks
    // for the whole buffer.
    std::vector<unsigned char> read(int i, int len, int offset) {
        std::vector<unsigned char> out(16, 0xEE);
        out.resize(static_cast<std::size_t>(store.data(i, out.data(), len, offset)));
        return out;
    }

    ParameterStore store;
};

TEST_F(DataFixture, BuffersStartZeroed) {
    EXPECT_TRUE(store.isData(0));
    EXPECT_FALSE(store.isData(2));
    EXPECT_EQ(store.valueSize(0), 8);
    EXPECT_EQ(read(0, 0, 0), std::vector<unsigned char>(8, 0));
    EXPECT_EQ(read(1, 0, 0), std::vector<unsigned char>(6, 0));
}

TEST_F(DataFixture, CopiesStayInsideTheBuffer) {
    const unsigned char src[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        int len;
        int offset;
        int copied;
    };
    // The count is cut to what lies behind the offset: 6 bytes at offset 4 of 8 leave 4. A
    // negative length, a negative offset and an offset at the very end all copy nothing.
    const Case cases[] = {
        {0, 0, 8},  // 0 means the whole buffer
        {16, 0, 8}, // longer than the buffer
        {6, 4, 4},  // runs past the end
        {3, 2, 3},  {-1, 0, 0}, {4, -2, 0}, {1, 8, 0},
    };
    for (const Case& c : cases) {
        // The cases share one buffer, so it is zeroed first to keep bytes of the previous case out
        // of the comparison.
        store.setData(0, std::vector<unsigned char>(8, 0).data(), 0, 0);
        EXPECT_EQ(store.setData(0, src, c.len, c.offset), c.copied)
            << "len " << c.len << " offset " << c.offset;
        std::vector<unsigned char> expected(8, 0);
        for (int k = 0; k < c.copied; ++k) {
            expected[static_cast<std::size_t>(c.offset + k)] = src[k];
        }
        EXPECT_EQ(read(0, 0, 0), expected) << "len " << c.len << " offset " << c.offset;
        // Reading is cut by the same rules as writing.
        EXPECT_EQ(read(0, c.len, c.offset).size(), static_cast<std::size_t>(c.copied));
    }
    EXPECT_EQ(read(1, 0, 0), std::vector<unsigned char>(6, 0)); // the neighbour is untouched
}

TEST_F(DataFixture, SetDataMarksAndTakeDataClears) {
    const unsigned char src[6] = {9, 8, 7, 6, 5, 4};
    EXPECT_EQ(store.setData(1, src, 0, 0), 6);
    EXPECT_TRUE(store.isChanged(1));
    EXPECT_EQ(store.changedCount(), 1);
    unsigned char dst[6] = {};
    EXPECT_EQ(store.takeData(1, dst, 0, 0), 6);
    EXPECT_EQ(std::memcmp(dst, src, 6), 0);
    EXPECT_FALSE(store.isChanged(1));
    EXPECT_EQ(store.changedCount(), 0);

    // Nothing copied, nothing marked.
    EXPECT_EQ(store.setData(1, src, -3, 0), 0);
    EXPECT_EQ(store.setData(1, nullptr, 0, 0), 0);
    EXPECT_FALSE(store.isChanged(1));
}

TEST_F(DataFixture, ParametersWithoutABufferCopyNothing) {
    const unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Parameter 2 is a plain float and 3 a data parameter without a buffer. Neither lets setData
    // copy bytes or leave a mark.
    for (int i : {2, 3}) {
        EXPECT_EQ(store.setData(i, src, 0, 0), 0) << i;
        EXPECT_EQ(store.setData(i, src, 2, 0), 0) << i;
        EXPECT_TRUE(read(i, 0, 0).empty()) << i;
        EXPECT_FALSE(store.isChanged(i)) << i;
    }
    EXPECT_TRUE(store.isData(3)); // any size other than 4 is data, even without a buffer
}

TEST_F(DataFixture, ReplaceDescriptorsCanKeepValuesAndData) {
    const unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    store.setData(0, src, 0, 0);
    store.setValue(2, 0.75f);

    ParameterDescriptor next[3] = {store.descriptor(0), store.descriptor(1), store.descriptor(2)};
    for (ParameterDescriptor& d : next) {
        std::strcpy(d.name, "Renamed");
        d.value = 0.25f;
        d.changed = 1;
    }
    next[0].size = 6; // shrinks: the first six bytes survive
    // With true, the stored value of 0.75 wins over the 0.25 in the descriptor, while names, sizes
    // and marks come from the new descriptors.
    store.replaceDescriptors(next, 3, true);
    EXPECT_STREQ(store.name(0), "Renamed");
    EXPECT_EQ(store.value(2), 0.75f);
    EXPECT_EQ(read(0, 0, 0), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
    EXPECT_STREQ(store.name(3), "Tiny"); // beyond n
    EXPECT_EQ(store.changedCount(), 3);

    // With false, the descriptor's value is taken and the buffers start again at zero. The count
    // stays 3 because the marks are replaced, not added.
    store.replaceDescriptors(next, 3, false);
    EXPECT_EQ(store.value(2), 0.25f);
    EXPECT_EQ(read(0, 0, 0), std::vector<unsigned char>(6, 0));
    EXPECT_EQ(store.changedCount(), 3);
}

TEST(ParameterStore, ReplaceDescriptorsStopsAtTheStoreSize) {
    ParameterStore store(2);
    ParameterDescriptor next[3];
    for (int i = 0; i < 3; ++i) {
        next[i].index = i;
        std::snprintf(next[i].name, sizeof next[i].name, "P%d", i);
    }
    // Three descriptors for a store of two: the third is dropped. The two installed ones count as
    // changed without the test setting a mark, so a default descriptor is tracked and marked.
    store.replaceDescriptors(next, 3, false);
    EXPECT_STREQ(store.name(0), "P0");
    EXPECT_STREQ(store.name(1), "P1");
    EXPECT_EQ(store.changedCount(), 2);
}

TEST(ParameterStore, TagStyleAndTracksForTheLayoutEditor) {
    ParameterStore store(1);
    ParameterDescriptor d;
    d.index = 0;
    d.style = 2;
    d.nTracks = 3;
    store.setDescriptor(d);
    store.setTag(0, 42);
    EXPECT_EQ(store.style(0), 2);
    EXPECT_EQ(store.nTracks(0), 3);
    EXPECT_EQ(store.tag(0), 42);
}

} // namespace
} // namespace gravelmor
