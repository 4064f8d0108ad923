// The process path allocates nothing: every allocation of this test binary is counted while a
// process call runs, over thousands of blocks with parameter, program and chunk changes between
// them.
#include "AllocationCounter.h"
#include "EffectHarness.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace gravelmor {
namespace {

TEST(RealTime, TheProcessPathAllocatesNothing) {
    if (!testsupport::allocationsAreCounted()) {
        GTEST_SKIP() << "allocation hooks are built only on glibc and without sanitizers";
    }
    // The hooks see what they should: an allocation inside a counting scope counts.
    {
        testsupport::CountingAllocations scope;
        // Kept in volatiles, so that the compiler cannot leave the allocations out.
        int* volatile probe = new int(1);
        delete probe;
        void* volatile raw = std::malloc(16);
        std::free(raw);
    }
    ASSERT_EQ(testsupport::allocationCount(), 2);
    testsupport::resetCounts();

    const int blockSize = 512;
    auto fx = testing::activatedEffect(blockSize);
    ASSERT_TRUE(fx->prepared());
    const std::vector<std::uint8_t> bank = testing::bankChunk(*fx, false);
    fx->setProgram(5);
    const std::vector<std::uint8_t> program = testing::bankChunk(*fx, true);
    ASSERT_EQ(bank.size(), 8u * 96u);
    ASSERT_EQ(program.size(), 96u);

    testing::StereoBlock block(blockSize);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> normalised(0.0f, 1.0f);
    float loudest = 0.0f;
    for (int n = 0; n < 6000; ++n) {
        // Between blocks, on the host's side: values, programs and chunks change.
        switch (n % 6) {
        case 0:
            fx->setParameter(static_cast<int32_t>(rng() % 8), normalised(rng));
            break;
        case 1:
            fx->setProgram(static_cast<int32_t>(rng() % 8));
            break;
        case 2:
            fx->setChunk(const_cast<std::uint8_t*>(bank.data()), static_cast<int32_t>(bank.size()),
                         false);
            break;
        case 3:
            fx->setChunk(const_cast<std::uint8_t*>(program.data()),
                         static_cast<int32_t>(program.size()), true);
            break;
        case 4:
            fx->setParameterAndReport(static_cast<int32_t>(rng() % 8), normalised(rng));
            break;
        default:
            break;
        }
        const int frames = 1 + static_cast<int>(rng() % blockSize);
        {
            testsupport::CountingAllocations scope;
            if (n % 2 == 0) {
                fx->processReplace(block.ins, block.outs, frames);
            } else {
                fx->processAccumulate(block.ins, block.outs, frames);
            }
        }
        loudest = std::max(loudest, std::fabs(block.outL[static_cast<std::size_t>(frames - 1)]));
        if (n % 2 == 1) {
            std::fill(block.outL.begin(), block.outL.end(), 0.0f);
            std::fill(block.outR.begin(), block.outR.end(), 0.0f);
        }
    }
    EXPECT_EQ(testsupport::allocationCount(), 0);
    EXPECT_GT(loudest, 0.01f); // the blocks were really processed
}

} // namespace
} // namespace gravelmor
