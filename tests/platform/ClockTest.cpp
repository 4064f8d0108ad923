#include "platform/Clock.h"

#include "platform/headless/Headless.h"

#include <gtest/gtest.h>

namespace gravelmor::platform {
namespace {

// The headless clock only moves when told to or when someone sleeps, and wraps like the
// 32-bit tick count.
TEST(HeadlessClock, MovesOnlyBySettingAndSleepingAndWraps) {
    headless::setTickCount(1000);
    EXPECT_EQ(tickCount(), 1000u);
    EXPECT_EQ(tickCount(), 1000u);
    const std::uint64_t slept = headless::sleptMilliseconds();
    sleepMilliseconds(4);
    EXPECT_EQ(tickCount(), 1004u);
    EXPECT_EQ(headless::sleptMilliseconds(), slept + 4);

    headless::setTickCount(0xFFFFFFFEu);
    sleepMilliseconds(5);
    EXPECT_EQ(tickCount(), 3u);
}

} // namespace
} // namespace gravelmor::platform
