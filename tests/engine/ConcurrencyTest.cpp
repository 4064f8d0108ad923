// Parameter, program and chunk changes from one thread while another processes: the values cross
// only through the parameter store's atomics. Run under ThreadSanitizer by the tsan preset.
#include "EffectHarness.h"

#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace gravelmor {
namespace {

TEST(Concurrency, ChangesWhileProcessing) {
    const int blockSize = 256;
    auto fx = testing::activatedEffect(blockSize);
    ASSERT_TRUE(fx->prepared());
    const std::vector<std::uint8_t> bank = testing::bankChunk(*fx, false);
    fx->setProgram(3);
    const std::vector<std::uint8_t> program = testing::bankChunk(*fx, true);

    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> allFinite{true};
    std::thread audio([&] {
        testing::StereoBlock block(blockSize);
        while (!done.load()) {
            fx->processReplace(block.ins, block.outs, blockSize);
            for (int i = 0; i < blockSize; ++i) {
                if (!std::isfinite(block.outL[i]) || !std::isfinite(block.outR[i])) {
                    allFinite = false;
                }
            }
            blocks.fetch_add(1);
        }
    });

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> normalised(0.0f, 1.0f);
    // Thousands of changes, and at least as many blocks processed meanwhile.
    for (int n = 0; n < 20000 || blocks.load() < 2000; ++n) {
        switch (n % 5) {
        case 0:
        case 1:
            fx->setParameter(static_cast<int32_t>(rng() % 8), normalised(rng));
            break;
        case 2:
            fx->setProgram(static_cast<int32_t>(rng() % 8));
            break;
        case 3:
            fx->setChunk(const_cast<std::uint8_t*>(bank.data()), static_cast<int32_t>(bank.size()),
                         false);
            break;
        default:
            fx->setChunk(const_cast<std::uint8_t*>(program.data()),
                         static_cast<int32_t>(program.size()), true);
            break;
        }
        (void)fx->getParameter(static_cast<int32_t>(rng() % 8));
        if (n % 100 == 0) {
            std::this_thread::yield();
        }
    }
    // Let the audio thread see the last changes.
    const long seen = blocks.load();
    while (blocks.load() < seen + 4) {
        std::this_thread::yield();
    }
    done = true;
    audio.join();
    EXPECT_TRUE(allFinite.load());
    EXPECT_GT(blocks.load(), 4);
}

} // namespace
} // namespace gravelmor
