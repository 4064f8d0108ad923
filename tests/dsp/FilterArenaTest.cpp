/*
 * Requests arrays from an arena until it has to add a block, checking zeroing, alignment and that
 * earlier arrays keep their contents.
 */
#include "dsp/FilterArena.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace gravelmor::dsp {
namespace {

TEST(FilterArena, HandsOutZeroedAlignedArraysAndChainsWhenFull) {
    // Ten doubles fit, with 32 bytes to spare, so the requests for 3 and 7 stay within the first
    // block.
    FilterArena arena(10 * sizeof(double) + 32);
    EXPECT_EQ(arena.blockCount(), 1u);
    double* a = arena.doubles(3);
    double* b = arena.doubles(7);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 8, 0u);
    EXPECT_GE(b, a + 3);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(b[i], 0.0);
        b[i] = 1.0;
    }
    EXPECT_EQ(arena.blockCount(), 1u);

    // More than is left: a further zeroed block, the earlier arrays untouched.
    double* c = arena.doubles(100);
    EXPECT_EQ(arena.blockCount(), 2u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(c[i], 0.0);
    }
    EXPECT_EQ(b[6], 1.0);
    EXPECT_GE(arena.capacity(), (10 + 100) * sizeof(double));
}

} // namespace
} // namespace gravelmor::dsp
