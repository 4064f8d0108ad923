/*
 * Checks the off-screen drawing surface by reading its pixels straight from its raster device. The
 * tests draw into an OffscreenContext and then either look at its own pixels or copy a block
 * through a DrawContext onto a PaintTarget and compare the two. The target can tell background
 * from painted pixels, so a copy that strays outside its block is caught as well as one that is
 * missing.
 */
#include "gui/OffscreenContext.h"

#include "TestWindow.h"
#include "gui/Frame.h"

#include <gtest/gtest.h>

namespace gravelmor::gui {
namespace {

using test::PaintTarget;

constexpr Color Back{12, 34, 56, 0};

platform::ColorRef offscreenPixel(OffscreenContext& o, int x, int y) {
    return o.getDevice()->pixel(x, y);
}

TEST(OffscreenContext, HoldsTheBackgroundColourEverywhere) {
    OffscreenContext offscreen(nullptr, 13, 7, Back);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 13; ++x) {
            ASSERT_EQ(offscreenPixel(offscreen, x, y), toColorRef(Back)) << x << "," << y;
        }
    }
}

TEST(OffscreenContext, KeepsTheFrameItWasMadeFor) {
    Frame* frame = new Frame({0, 0, 20, 20}, 0, nullptr);
    {
        // The inner block ends the context before the frame it points to is let go.
        OffscreenContext offscreen(frame, 5, 5, Back);
        EXPECT_EQ(offscreenPixel(offscreen, 4, 4), toColorRef(Back));
        EXPECT_EQ(offscreen.getFrame(), frame);
    }
    frame->forget();
}

TEST(OffscreenContext, DrawsWithItsOwnTopLeftAsOrigin) {
    OffscreenContext offscreen(nullptr, 10, 10, Back);
    offscreen.setFrameColor(YellowColor);
    // The outline includes its right and bottom edges: a rectangle to 4 colours pixel 4, and 5 is
    // the first one outside.
    offscreen.drawRect({0, 0, 4, 4});
    EXPECT_EQ(offscreenPixel(offscreen, 0, 0), toColorRef(YellowColor));
    EXPECT_EQ(offscreenPixel(offscreen, 4, 4), toColorRef(YellowColor));
    EXPECT_EQ(offscreenPixel(offscreen, 5, 5), toColorRef(Back));
}

// copyTo(ctx, {10, 10, 30, 20}, {0, 0}) maps off-screen 0..19 x 0..9 onto 10..29 x 10..19 plus
// the destination's offset, and nothing else.
TEST(OffscreenContext, CopyToMapsTheStatedBlock) {
    for (const Point offset : {Point{0, 0}, Point{3, 2}}) {
        OffscreenContext offscreen(nullptr, 40, 30, Back);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Each pixel gets its own colour, so a shifted copy cannot pass. The largest
                // values, 39 * 6 = 234 and 29 * 8 = 232, still fit in a byte.
                offscreen.setFrameColor({std::uint8_t(x * 6), std::uint8_t(y * 8), 200, 0});
                offscreen.moveTo({x, y});
                offscreen.lineTo({x + 1, y});
            }
        }
        PaintTarget target(50, 40);
        DrawContext context(nullptr, target.device(), target.window());
        context.setOffset(offset);
        offscreen.copyTo(&context, {10, 10, 30, 20}, {0, 0});
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 50; ++x) {
                // Goes back from target to source: with offset {3, 2}, target (13, 12) comes from
                // (0, 0) and (32, 21) from (19, 9).
                const int sx = x - 10 - offset.h;
                const int sy = y - 10 - offset.v;
                if (sx >= 0 && sx < 20 && sy >= 0 && sy < 10) {
                    ASSERT_EQ(target.pixel(x, y), offscreenPixel(offscreen, sx, sy));
                } else {
                    ASSERT_TRUE(target.isBackground(x, y)) << x << "," << y;
                }
            }
        }
    }
}

TEST(OffscreenContext, CopyToHonoursTheSourceOffset) {
    OffscreenContext offscreen(nullptr, 10, 10, Back);
    offscreen.setFillColor(RedColor);
    offscreen.fillRect({4, 4, 9, 9}); // pixels 5..8
    PaintTarget target(20, 20);
    DrawContext context(nullptr, target.device(), target.window());
    // Target (0, 0) shows source (5, 5) and (3, 3) shows (8, 8), the two ends of the red block.
    offscreen.copyTo(&context, {0, 0, 4, 4}, {5, 5});
    EXPECT_EQ(target.pixel(0, 0), toColorRef(RedColor));
    EXPECT_EQ(target.pixel(3, 3), toColorRef(RedColor));
    EXPECT_TRUE(target.isBackground(4, 4));
}

TEST(OffscreenContext, EmptyOneIsValidAndCopiesNothing) {
    OffscreenContext offscreen(nullptr, 0, 0, Back);
    EXPECT_EQ(offscreen.getWidth(), 0);
    offscreen.drawRect({0, 0, 5, 5});
    PaintTarget target(20, 20);
    DrawContext context(nullptr, target.device(), target.window());
    offscreen.copyTo(&context, {0, 0, 10, 10}, {0, 0});
    EXPECT_EQ(target.paintedCount(), 0);
}

} // namespace
} // namespace gravelmor::gui
