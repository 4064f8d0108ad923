/*
 * Drives GravelmorEffect directly, with small callbacks standing in for the host, and checks what
 * reaches the outputs, the host and an attached editor. The first two tests contrast an effect
 * that has no engine yet with one whose engine is built by an oversized block. The next two follow
 * a parameter change outwards, to the host's callback and to the editor. The last calls the effect
 * before initialise, which the other tests require to succeed first.
 */
#include "effect/GravelmorEffect.h"

#include <bit>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace gravelmor {
namespace {

// Answers 0 to every opcode, so the effect learns nothing from its host.
std::intptr_t silentHost(host::EffectRecord*, int32_t, int32_t, std::intptr_t, void*, float) {
    return 0;
}

// Parameter reports (HostOpParameterChanged) as the host hears them.
std::vector<std::pair<int32_t, float>> reports;
std::intptr_t reportingHost(host::EffectRecord*, int32_t opcode, int32_t index, std::intptr_t,
                            void*, float opt) {
    if (opcode == host::HostOpParameterChanged) {
        reports.emplace_back(index, opt);
    }
    return 0;
}

// Keeps each notification in arrival order, so a test can check the sequence as well as the
// values. Passing the effect to the base constructor is the only link the tests make between the
// two.
class RecordingEditor : public host::EditorInterface {
public:
    explicit RecordingEditor(GravelmorEffect* effect) : EditorInterface(effect) {}
    void parameterChanged(int index, float value) override { changes.emplace_back(index, value); }
    std::vector<std::pair<int, float>> changes;
};

// Two channels of recognisable samples, for checking that outputs are left alone.
struct Buffers {
    explicit Buffers(int frames)
        : in0(frames, 0.5f), in1(frames, -0.5f), out0(frames), out1(frames) {
        for (int k = 0; k < frames; ++k) {
            out0[k] = 0.001f * k;
            out1[k] = -0.002f * k;
        }
        before0 = out0;
        before1 = out1;
    }
    // Members are initialised in declaration order, so the vectors must stay above ins and outs,
    // which take their data pointers. The constructor body then fills out0 and out1 in place,
    // which keeps those pointers valid.
    std::vector<float> in0, in1, out0, out1, before0, before1;
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
};

TEST(GravelmorEffect, WithoutAnEngineTheOutputsStayUntouched) {
    for (bool accumulate : {false, true}) {
        GravelmorEffect fx(&silentHost);
        ASSERT_TRUE(fx.initialise());
        // 1024 is the block size the effect reports below, so none of these lengths exceeds it and
        // no rebuild is triggered.
        for (int frames : {1, 64, 1024}) {
            Buffers b(frames);
            if (accumulate) {
                fx.processAccumulate(b.ins, b.outs, frames);
            } else {
                fx.processReplace(b.ins, b.outs, frames);
            }
            EXPECT_EQ(b.out0, b.before0) << frames;
            EXPECT_EQ(b.out1, b.before1) << frames;
        }
        EXPECT_FALSE(fx.prepared());
        EXPECT_EQ(fx.blockSize(), 1024);
    }
}

TEST(GravelmorEffect, ALongerBlockReconfiguresBeforeProcessing) {
    GravelmorEffect fx(&silentHost);
    ASSERT_TRUE(fx.initialise());
    ParameterStore* store = fx.parameterStore();
    for (int i = 0; i < store->count(); ++i) {
        // Taking a value clears its change mark, so nothing is pending when the long block
        // arrives.
        store->takeValue(i);
    }
    Buffers b(1025);
    fx.processReplace(b.ins, b.outs, 1025);
    EXPECT_EQ(fx.blockSize(), 1025);
    EXPECT_TRUE(fx.prepared());
    // The rebuild marks every value once more and this very block hands them to the engine.
    EXPECT_EQ(store->changedCount(), 0);
    EXPECT_NE(b.out0, b.before0);
}

TEST(GravelmorEffect, OnlyTheSpeakerIsReportedTwice) {
    GravelmorEffect fx(&reportingHost);
    ASSERT_TRUE(fx.initialise());
    // The list is global and outlives each effect, so anything heard up to here is dropped before
    // the calls under test.
    reports.clear();
    fx.setParameterAndReport(GravelmorParameters::Speaker, 1.0f);
    fx.setParameterAndReport(GravelmorParameters::Style, 0.6f); // five steps: not a switch
    fx.setParameterAndReport(GravelmorParameters::Drive, 0.25f);
    EXPECT_EQ(reports, (std::vector<std::pair<int32_t, float>>{
                           {6, 0.0f}, {6, 1.0f}, {7, 0.6f}, {3, 0.25f}}));
    EXPECT_EQ(fx.parameters()->value(GravelmorParameters::Style), 3.0f);
}

TEST(GravelmorEffect, AProgramLoadTellsTheEditorEveryValueInOrder) {
    GravelmorEffect fx(&silentHost);
    ASSERT_TRUE(fx.initialise());
    auto* editor = new RecordingEditor(&fx);
    fx.setProgram(1);
    ASSERT_EQ(editor->changes.size(), 8u);
    // Bass at 2 dB in -15 to 15 is 17/30, about 0.5667. The bits are compared because the expected
    // float lies one step above the one nearest to 17/30, which a tolerance would hide.
    const uint32_t boost[8] = {0x3F111112, 0x3F2AAAAC, 0x3F111112, 0x3F333333,
                               0x3F000000, 0x3F19999A, 0x3F800000, 0x00000000};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(editor->changes[i].first, i);
        EXPECT_EQ(std::bit_cast<uint32_t>(editor->changes[i].second), boost[i]) << i;
    }
    EXPECT_EQ(fx.record()->flags, 0x39u);
}

TEST(GravelmorEffect, BeforeInitialiseEveryOperationIsHarmless) {
    GravelmorEffect fx(&silentHost);
    char text[64] = "x";
    fx.getParameterDisplay(0, text);
    EXPECT_STREQ(text, "");
    fx.getProgramName(text);
    EXPECT_STREQ(text, "");
    fx.setParameter(0, 0.5f);
    EXPECT_EQ(fx.getParameter(0), 0.0f);
    EXPECT_FALSE(fx.setParameterFromText(0, text));
    void* data = nullptr;
    EXPECT_EQ(fx.getChunk(&data, false), 0);
    EXPECT_EQ(fx.setChunk(text, 10, true), 0);
    // These last calls return nothing to compare; the test only shows that they come back.
    fx.setProgram(1);
    fx.resume();
    fx.setSampleRate(48000.0f);
}

} // namespace
} // namespace gravelmor
