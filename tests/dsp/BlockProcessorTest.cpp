/*
 * Drives a block processor through a subclass that stores the pointers and length of each chunk it
 * is handed, so that splitting can be checked without computing any audio. The caller's channel
 * pointers go into one process call, and the recorded chunks must cover the same memory in order.
 * A separate test, built where the control register can be read, compares that register before,
 * inside and after a guard's scope.
 */
#include "dsp/BlockProcessor.h"

#include "dsp/DenormalGuard.h"

#include <cfloat>
#include <gtest/gtest.h>
#include <vector>

namespace gravelmor::dsp {
namespace {

struct Chunk {
    const float* in0;
    const float* in1;
    float* out0;
    float* out1;
    int frames;
};

class RecordingProcessor : public BlockProcessor {
public:
    RecordingProcessor(int maxBlockSize) : BlockProcessor(2, 2, maxBlockSize) {}
    void processChunk(const float* const* inputs, float* const* outputs, int frames) override {
        // Reads two entries from both arrays without a check, so the base class has to supply real
        // arrays even when the caller's own array pointer is null.
        chunks.push_back({inputs[0], inputs[1], outputs[0], outputs[1], frames});
    }
    std::vector<Chunk> chunks;
};

TEST(BlockProcessor, SplitsIntoChunksOfAtMostMaxBlockSize) {
    RecordingProcessor p(256);
    p.chunks.reserve(8);
    std::vector<float> a(1000), b(1000), c(1000), d(1000);
    const float* ins[2] = {a.data(), b.data()};
    float* outs[2] = {c.data(), d.data()};
    p.process(ins, outs, 1000);
    ASSERT_EQ(p.chunks.size(), 4u);
    // 1000 = 3 * 256 + 232, so the last chunk is the short one.
    const int expected[] = {256, 256, 256, 232};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.chunks[i].frames, expected[i]);
        EXPECT_EQ(p.chunks[i].in0, a.data() + 256 * i);
        EXPECT_EQ(p.chunks[i].in1, b.data() + 256 * i);
        EXPECT_EQ(p.chunks[i].out0, c.data() + 256 * i);
        EXPECT_EQ(p.chunks[i].out1, d.data() + 256 * i);
    }
    // The caller's pointer arrays are left as they were.
    EXPECT_EQ(ins[0], a.data());
    EXPECT_EQ(outs[1], d.data());
}

TEST(BlockProcessor, NoFramesNoChunksAndMissingPointersStayNull) {
    RecordingProcessor p(64);
    p.process(nullptr, nullptr, 0);
    p.process(nullptr, nullptr, -5);
    EXPECT_TRUE(p.chunks.empty());

    std::vector<float> out(100);
    float* outs[2] = {out.data(), nullptr};
    p.process(nullptr, outs, 100);
    ASSERT_EQ(p.chunks.size(), 2u);
    EXPECT_EQ(p.chunks[1].in0, nullptr);
    EXPECT_EQ(p.chunks[1].out0, out.data() + 64);
    // A missing channel must stay null and not become null plus 64, or a processor could not
    // recognise it.
    EXPECT_EQ(p.chunks[1].out1, nullptr);
    EXPECT_EQ(p.chunks[1].frames, 36);
}

#if defined(GRAVELMOR_HAVE_MXCSR)
TEST(DenormalGuard, FlushesInsideAndRestoresTheCallersState) {
    const unsigned before = _mm_getcsr();
    // A caller state of its own: denormals on, one exception unmasked bit flipped off.
    const unsigned callerState =
        (before & ~(DenormalGuard::flushToZero | DenormalGuard::denormalsAreZero)) |
        0x6000; // round toward zero
    _mm_setcsr(callerState);
    // Volatile keeps the compiler from working out the product in advance; the multiplication has
    // to run under the mode set at that moment.
    volatile float tiny = FLT_MIN;
    volatile float half = 0.5f;
    {
        DenormalGuard guard;
        const unsigned inside = _mm_getcsr();
        EXPECT_EQ(inside & DenormalGuard::flushToZero, DenormalGuard::flushToZero);
        EXPECT_EQ(inside & DenormalGuard::denormalsAreZero, DenormalGuard::denormalsAreZero);
        EXPECT_EQ(inside & 0x6000u, 0x6000u);
        const float product = tiny * half;
        EXPECT_EQ(product, 0.0f);
    }
    // The low six bits are sticky exception flags, which the arithmetic in between may raise, so
    // they are left out of the comparison.
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, callerState & ~0x3Fu);
    const float product = tiny * half;
    EXPECT_GT(product, 0.0f);
    _mm_setcsr(before);
}
#endif

} // namespace
} // namespace gravelmor::dsp
