/*
 * Checks that a bitmap loaded by resource id draws its pixels either opaquely or with one colour
 * left out, and that its surfaces are freed by reference counting. The tests draw through a
 * DrawContext onto a PaintTarget, then count the painted pixels or compare them with the image
 * that pattern() computes. A bitmap starts with one reference, so each new needs a matching
 * forget(). The mask for transparent drawing is made at the first such draw and then kept.
 */
#include "gui/Bitmap.h"

#include "TestWindow.h"
#include "platform/raster/Image.h"

#include <gtest/gtest.h>

namespace gravelmor::gui {
namespace {

using test::PaintTarget;

// Compiled into the test as bitmap resources: white and black 8 x 6, and pattern(16, 12).
constexpr int WhiteId = 3001;
constexpr int BlackId = 3002;
constexpr int PatternId = 3003;
constexpr int MissingId = 3999;

// Each pixel names its own position, with white holes on a diagonal.
platform::raster::Image pattern(int w, int h) {
    platform::raster::Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The result has to equal the compiled resource pixel for pixel, since the tests
            // compare the two. The blue part 0x40 keeps the other pixels from being white: (1, 0)
            // is 0x080040, while (0, 0), (4, 0) and (1, 3) are holes.
            image.at(x, y) = (x + y) % 4 == 0
                                 ? 0xFFFFFFu
                                 : std::uint32_t(x * 8) << 16 | std::uint32_t(y * 8) << 8 | 0x40u;
        }
    }
    return image;
}

class BitmapTest : public ::testing::Test {};

TEST_F(BitmapTest, LoadsByIdWithItsSize) {
    Bitmap* b = new Bitmap(PatternId);
    EXPECT_EQ(b->getWidth(), 16);
    EXPECT_EQ(b->getHeight(), 12);
    EXPECT_EQ(b->getReferenceCount(), 1);
    EXPECT_TRUE(b->getTransparentColor().sameRgb(TransparentColor));
    b->forget();
    // Only the low 16 bits of the id name the resource.
    Bitmap* high = new Bitmap(PatternId | 0x30000);
    EXPECT_EQ(high->getWidth(), 16);
    high->forget();
}

TEST_F(BitmapTest, ReferenceCountingFreesTheImageAtTheLastForget) {
    const int before = test::liveSurfaceCount();
    Bitmap* b = new Bitmap(BlackId);
    EXPECT_EQ(test::liveSurfaceCount(), before + 1);
    b->remember();
    EXPECT_EQ(b->getReferenceCount(), 2);
    b->forget();
    EXPECT_EQ(b->getReferenceCount(), 1);
    // Still drawable after the first forget.
    PaintTarget target(20, 20);
    DrawContext context(nullptr, target.device(), target.window());
    b->draw(&context, {2, 2, 10, 8});
    EXPECT_EQ(target.paintedCount(), 8 * 6);
    b->drawTransparent(&context, {0, 0, 8, 6}); // builds the mask
    // One surface holds the image and one the mask; the last forget releases both.
    EXPECT_EQ(test::liveSurfaceCount(), before + 2);
    b->forget();
    EXPECT_EQ(test::liveSurfaceCount(), before);
}

TEST_F(BitmapTest, MissingResourceIsEmptyAndDrawsNothing) {
    Bitmap* b = new Bitmap(MissingId);
    EXPECT_EQ(b->getWidth(), 0);
    EXPECT_EQ(b->getHeight(), 0);
    EXPECT_FALSE(b->isLoaded());
    PaintTarget target(10, 10);
    DrawContext context(nullptr, target.device(), target.window());
    // With no image both draws leave the target untouched, but the object still holds its first
    // reference and has to be forgotten.
    b->draw(&context, {0, 0, 10, 10});
    b->drawTransparent(&context, {0, 0, 10, 10});
    EXPECT_EQ(target.paintedCount(), 0);
    b->forget();
}

TEST_F(BitmapTest, OpaqueDrawCopiesTheSourceBlockToTheTranslatedDestination) {
    Bitmap* b = new Bitmap(PatternId);
    PaintTarget target(30, 30);
    {
        DrawContext context(nullptr, target.device(), target.window());
        context.setOffset({1, 2});
        // The offset (1, 2) moves the 4 x 3 rectangle to columns 11 to 14 and rows 12 to 14. Its
        // first pixel takes source (2, 1), and holes are copied too: source (2, 2) arrives white
        // at (11, 13).
        b->draw(&context, {10, 10, 14, 13}, {2, 1});
    }
    const platform::raster::Image source = pattern(16, 12);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 11 && x < 15 && y >= 12 && y < 15;
            if (inside) {
                EXPECT_EQ(target.pixel(x, y),
                          platform::raster::toColorRef(source.at(x - 11 + 2, y - 12 + 1)));
            } else {
                EXPECT_TRUE(target.isBackground(x, y)) << x << "," << y;
            }
        }
    }
    b->forget();
}

TEST_F(BitmapTest, TransparentDrawSkipsTheTransparentColour) {
    struct Case {
        int id;
        int painted;
    };
    for (const Case c : {Case{WhiteId, 0}, Case{BlackId, 48}}) {
        Bitmap* b = new Bitmap(c.id);
        PaintTarget target(20, 20);
        {
            DrawContext context(nullptr, target.device(), target.window());
            b->drawTransparent(&context, {3, 3, 11, 9});
        }
        EXPECT_EQ(target.paintedCount(), c.painted) << c.id;
        // The white image paints nothing, so it has no box or black pixel to check.
        if (c.painted) {
            EXPECT_EQ(target.paintedBox().left, 3);
            EXPECT_EQ(target.pixel(3, 3), 0u);
        }
        b->forget();
    }
}

TEST_F(BitmapTest, TransparentDrawKeepsTheDestinationUnderHolesAndLeavesTheImageAlone) {
    Bitmap* b = new Bitmap(PatternId);
    const platform::raster::Image source = pattern(16, 12);
    PaintTarget target(16, 12);
    {
        DrawContext context(nullptr, target.device(), target.window());
        b->drawTransparent(&context, {0, 0, 16, 12});
    }
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            if ((x + y) % 4 == 0) {
                EXPECT_TRUE(target.isBackground(x, y));
            } else {
                EXPECT_EQ(target.pixel(x, y), platform::raster::toColorRef(source.at(x, y)));
            }
        }
    }
    // An opaque draw on a second target shows whether masking altered the stored image.
    PaintTarget again(16, 12);
    {
        DrawContext context(nullptr, again.device(), again.window());
        b->draw(&context, {0, 0, 16, 12});
    }
    EXPECT_EQ(again.pixel(0, 0), 0xFFFFFFu); // the hole is still white in the image
    EXPECT_EQ(again.pixel(1, 0), platform::raster::toColorRef(source.at(1, 0)));
    b->forget();
}

// The mask is built at the first transparent draw: a colour chosen before it counts, one
// chosen after it does not.
TEST_F(BitmapTest, TransparentColourCountsOnlyUntilTheFirstTransparentDraw) {
    // Uses a fresh target for every call, so the count belongs to one draw alone: 48 for the whole
    // 8 x 6 image, 0 when black is masked out.
    auto paintedByTransparentDraw = [](Bitmap* b) {
        PaintTarget target(10, 10);
        {
            DrawContext context(nullptr, target.device(), target.window());
            b->drawTransparent(&context, {0, 0, 8, 6});
        }
        return target.paintedCount();
    };
    Bitmap* before = new Bitmap(BlackId);
    before->setTransparentColor(BlackColor);
    EXPECT_EQ(paintedByTransparentDraw(before), 0);
    before->forget();

    Bitmap* after = new Bitmap(BlackId);
    EXPECT_EQ(paintedByTransparentDraw(after), 48);
    // The getter reports the new colour at once, but the mask made by the draw above still follows
    // the old one, so all 48 black pixels are painted again.
    after->setTransparentColor(BlackColor);
    EXPECT_TRUE(after->getTransparentColor().sameRgb(BlackColor));
    EXPECT_EQ(paintedByTransparentDraw(after), 48);
    after->forget();
}

} // namespace
} // namespace gravelmor::gui
