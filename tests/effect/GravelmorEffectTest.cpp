#include "effect/GravelmorEffect.h"

#include <gtest/gtest.h>
#include <vector>

namespace gravelmor {
namespace {

std::intptr_t silentHost(host::EffectRecord*, int32_t, int32_t, std::intptr_t, void*, float) {
    return 0;
}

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
    std::vector<float> in0, in1, out0, out1, before0, before1;
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
};

TEST(GravelmorEffect, WithoutAnEngineTheOutputsStayUntouched) {
    for (bool accumulate : {false, true}) {
        GravelmorEffect fx(&silentHost);
        ASSERT_TRUE(fx.initialise());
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
        store->takeValue(i);
    }
    Buffers b(1025);
    fx.processReplace(b.ins, b.outs, 1025);
    EXPECT_EQ(fx.blockSize(), 1025);
    // The rebuild hands every value to the engine once more.
    EXPECT_EQ(store->changedCount(), 8);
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
    fx.setProgram(1);
    fx.resume();
    fx.setSampleRate(48000.0f);
}

} // namespace
} // namespace gravelmor
