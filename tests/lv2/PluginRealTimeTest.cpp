// run() allocates nothing and locks nothing: every allocation and every mutex lock of this test
// process is counted while the plug-in runs, over thousands of blocks with random control
// changes between them, in place and not, shorter and longer than the announced block length.
#include "AllocationCounter.h"
#include "Lv2Host.h"

#include <cmath>
#include <gtest/gtest.h>
#include <pthread.h>
#include <random>

namespace lv2test {
namespace {

TEST(Lv2RealTime, RunAllocatesNothingAndLocksNothing) {
    if (!testsupport::allocationsAreCounted()) {
        GTEST_SKIP() << "allocation and lock hooks are built only on glibc and without sanitizers";
    }
    // The hooks see what they should.
    {
        testsupport::CountingAllocations scope;
        // Kept in volatiles, so that the compiler cannot leave the allocations out.
        int* volatile probe = new int(1);
        delete probe;
        pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
        pthread_mutex_lock(&m);
        pthread_mutex_unlock(&m);
    }
    ASSERT_EQ(testsupport::allocationCount(), 1);
    ASSERT_EQ(testsupport::lockCount(), 1);
    testsupport::resetCounts();

    const PluginLibrary library(bundlePath(), GRAVELMOR_LV2_BINARY);
    UridMap map;
    HostSettings settings;
    settings.maxBlockLength = 256;
    PluginInstance plugin(library, map, settings);
    ASSERT_TRUE(plugin.valid());
    for (int i = 0; i < Parameters; ++i) {
        plugin.control(i) = 0.5f;
    }
    plugin.activate();

    // Longer blocks than announced are cut by the plug-in; the host's buffers are this long.
    const std::size_t longest = 700;
    std::vector<float> in1(longest), in2(longest), out1(longest), out2(longest);
    std::mt19937 rng(23);
    // Over every port's range (dB, percent, step numbers) and past its ends.
    std::uniform_real_distribution<float> value(-20.0f, 120.0f);
    float loudest = 0.0f;
    for (int n = 0; n < 4000; ++n) {
        if (n % 3 == 0) {
            plugin.control(static_cast<int>(rng() % Parameters)) = value(rng);
        }
        const bool inPlace = n % 4 == 1;
        const auto frames = static_cast<std::uint32_t>(1 + rng() % longest);
        for (std::uint32_t i = 0; i < frames; ++i) {
            in1[i] = static_cast<float>(0.5 * std::sin(0.05 * double(n * 700 + int(i))));
            in2[i] = -in1[i];
        }
        if (inPlace) {
            plugin.connectAudio(in1.data(), in2.data(), in1.data(), in2.data());
        } else {
            plugin.connectAudio(in1.data(), in2.data(), out1.data(), out2.data());
        }
        {
            testsupport::CountingAllocations scope;
            plugin.run(frames);
        }
        loudest = std::max(loudest, std::fabs((inPlace ? in1 : out1)[frames - 1]));
    }
    EXPECT_EQ(testsupport::allocationCount(), 0);
    EXPECT_EQ(testsupport::lockCount(), 0);
    EXPECT_GT(loudest, 0.01f); // the blocks were really processed
}

} // namespace
} // namespace lv2test
