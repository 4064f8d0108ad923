// The slider, meter, movie and splash families drawn at a few values, read back at the pixels
// that matter: where the handle is, how much of a meter is lit, where the needle ends, which
// film-strip frame shows. The file reaches the backend only through TestWindow.h, so the same
// cases run on raster windows and on GDI.
#include "SliderMeterArt.h"
#include "TestWindow.h"
#include "gui/Bitmap.h"
#include "gui/Frame.h"
#include "gui/controls/MeterAnalog.h"
#include "gui/controls/MeterLED.h"
#include "gui/controls/MovieBitmap.h"
#include "gui/controls/Slider.h"
#include "gui/controls/Splash.h"

#include <gtest/gtest.h>
#include <string>

namespace gravelmor::gui {
namespace {

using test::PaintTarget;

platform::ColorRef ref(Color c) {
    return toColorRef(c);
}

// A frame without a window holds the views, so that the sliders get their off-screen surface;
// the views draw into a test window of the frame's size.
class Pixels : public ::testing::Test {
protected:
    ~Pixels() override {
        frame->forget();
        for (Bitmap* b : {handle, track, ledOn, ledOff, strip, picture, face}) {
            b->forget();
        }
    }
    template <typename V> V* add(V* view) {
        frame->addView(view);
        return view;
    }

    Frame* frame = new Frame({0, 0, 200, 150}, 0, nullptr);
    PaintTarget target{200, 150};
    DrawContext context{frame, target.device(), target.window()};
    Bitmap* handle = new Bitmap(test::HandleId);
    Bitmap* track = new Bitmap(test::TrackId);
    Bitmap* ledOn = new Bitmap(test::LedOnId);
    Bitmap* ledOff = new Bitmap(test::LedOffId);
    Bitmap* strip = new Bitmap(test::StripId);
    Bitmap* picture = new Bitmap(test::PictureId);
    Bitmap* face = new Bitmap(test::FaceId);
};

// Sliders ------------------------------------------------------------------------------------

struct VerticalCase {
    int style;
    int minPosition; // frame coordinates; the slider's top is 20
    float value;
    int handleTop; // control coordinates
};

// Track 100 from y = 20 (90 from y = 30), handle 10 x 10.
const VerticalCase verticalCases[] = {
    {BottomStyle, 20, 0.25f, 75},
    {TopStyle, 20, 0.25f, 25},
    {BottomStyle, 20, 0.0f, 100},
    {BottomStyle, 20, 1.0f, 0},
    {TopStyle, 20, 1.0f, 100},
    {TopStyle, 20, 0.333f, 33},
    {0, 20, 0.25f, 75}, // neither end named: from the far end
    // The track starts 10 below the top: value 0 with TopStyle is held at the track's start.
    {TopStyle, 30, 0.0f, 10},
    {TopStyle, 30, 1.0f, 90},
};

TEST_F(Pixels, VerticalSliderHandleSitsWhereTheValueSays) {
    for (const VerticalCase& c : verticalCases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + " min " + std::to_string(c.minPosition) +
                     " value " + std::to_string(c.value));
        auto* slider = add(new VerticalSlider({10, 20, 30, 130}, nullptr, 1, c.minPosition, 120,
                                              handle, nullptr, {}, c.style));
        slider->setValue(c.value);
        slider->draw(&context);
        const int top = 20 + c.handleTop;
        EXPECT_EQ(target.pixel(15, top), ref(test::HandleColor));
        EXPECT_EQ(target.pixel(19, top + 9), ref(test::HandleColor));
        EXPECT_EQ(target.pixel(20, top + 5), ref(BlackColor)) << "right of the handle";
        if (c.handleTop > 0) {
            EXPECT_EQ(target.pixel(15, top - 1), ref(BlackColor)) << "above the handle";
        }
        if (c.handleTop < 100) {
            EXPECT_EQ(target.pixel(15, top + 10), ref(BlackColor)) << "below the handle";
        }
        // The transparent corner shows what is behind.
        EXPECT_EQ(target.pixel(10, top), ref(BlackColor));
        EXPECT_FALSE(slider->isDirty());
        frame->removeView(slider, true);
    }
}

struct HorizontalCase {
    int style;
    float value;
    int handleLeft;
};

const HorizontalCase horizontalCases[] = {
    {LeftStyle, 0.4f, 40},  {RightStyle, 0.4f, 60}, {LeftStyle, 0.0f, 0},
    {LeftStyle, 1.0f, 100}, {RightStyle, 1.0f, 0},
};

TEST_F(Pixels, HorizontalSliderHandleSitsWhereTheValueSays) {
    for (const HorizontalCase& c : horizontalCases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + " value " + std::to_string(c.value));
        auto* slider = add(new HorizontalSlider({10, 60, 130, 80}, nullptr, 1, 10, 110, handle,
                                                nullptr, {}, c.style));
        slider->setOffsetHandle({0, 5});
        slider->setValue(c.value);
        slider->draw(&context);
        const int left = 10 + c.handleLeft;
        EXPECT_EQ(target.pixel(left + 1, 65), ref(test::HandleColor));
        EXPECT_EQ(target.pixel(left + 9, 74), ref(test::HandleColor));
        EXPECT_EQ(target.pixel(left + 5, 64), ref(BlackColor)) << "the handle offset";
        EXPECT_EQ(target.pixel(left + 5, 75), ref(BlackColor));
        if (c.handleLeft > 0) {
            EXPECT_EQ(target.pixel(left - 1, 70), ref(BlackColor));
        }
        frame->removeView(slider, true);
    }
}

// The whole control comes from the off-screen surface in one copy: background (with its source
// offset), handle, and nothing outside the control's rectangle.
TEST_F(Pixels, SliderCopiesBackgroundAndHandleInOneBlock) {
    auto* slider = add(new VerticalSlider({10, 20, 30, 130}, nullptr, 1, 20, 120, handle, track,
                                          {0, 10}, TopStyle));
    slider->setValue(0.5f);
    slider->draw(&context);
    EXPECT_EQ(target.pixel(15, 20 + 10), ref(test::trackColor(20)));
    EXPECT_EQ(target.pixel(25, 20 + 55), ref(test::trackColor(65))) << "beside the handle";
    EXPECT_EQ(target.pixel(15, 20 + 55), ref(test::HandleColor));
    EXPECT_EQ(target.pixel(10, 20 + 50), ref(test::trackColor(60))) << "transparent corner";
    EXPECT_EQ(target.paintedBox().left, 10);
    EXPECT_EQ(target.paintedBox().top, 20);
    EXPECT_EQ(target.paintedBox().right, 30);
    EXPECT_EQ(target.paintedBox().bottom, 130);

    // Opaque handle: the white corner is painted.
    slider->setDrawTransparentHandle(false);
    slider->draw(&context);
    EXPECT_EQ(target.pixel(10, 20 + 50), ref(WhiteColor));
}

TEST_F(Pixels, SliderDrawsOnlyWhileAttached) {
    auto* slider = new HorizontalSlider({10, 60, 130, 80}, nullptr, 1, 10, 110, handle, nullptr, {},
                                        LeftStyle);
    slider->draw(&context);
    EXPECT_EQ(target.paintedCount(), 0);
    EXPECT_EQ(slider->getOffscreen(), nullptr);
    frame->addView(slider);
    ASSERT_NE(slider->getOffscreen(), nullptr);
    EXPECT_EQ(slider->getOffscreen()->getWidth(), 120);
    EXPECT_EQ(slider->getOffscreen()->getHeight(), 20);
    frame->removeView(slider, false);
    EXPECT_EQ(slider->getOffscreen(), nullptr);
    slider->draw(&context);
    EXPECT_EQ(target.paintedCount(), 0);
    slider->forget();
}

// LED meter ----------------------------------------------------------------------------------

struct LedCase {
    int style;
    float value;
    int lit; // pixels of the lit bitmap, from the left (horizontal) or the bottom (vertical)
};

// Ten LEDs over 100 x 10 bitmaps: a horizontal meter lights 10 pixels per LED, a vertical one
// 1 row per LED.
const LedCase ledCases[] = {
    {MeterLED::Horizontal, 0.46f, 50}, {MeterLED::Horizontal, 0.0f, 0},
    {MeterLED::Horizontal, 0.04f, 0},  {MeterLED::Horizontal, 0.05f, 10},
    {MeterLED::Horizontal, 1.0f, 100}, {MeterLED::Horizontal, 1.5f, 100},
    {MeterLED::Vertical, 0.46f, 5},    {MeterLED::Vertical, 0.0f, 0},
    {MeterLED::Vertical, 1.0f, 10},    {MeterLED::Vertical, 0.96f, 10},
};

TEST_F(Pixels, LedMeterLightsWholeSteps) {
    for (const LedCase& c : ledCases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + " value " + std::to_string(c.value));
        MeterLED meter({10, 20, 110, 30}, ledOn, ledOff, 10, c.style);
        meter.setValue(c.value);
        meter.draw(&context);
        int lit = 0;
        int unlit = 0;
        if (c.style == MeterLED::Horizontal) {
            for (int x = 10; x < 110; ++x) {
                const platform::ColorRef p = target.pixel(x, 25);
                lit += p == ref(test::LedOnColor);
                unlit += p == ref(test::LedOffColor);
                // Lit from the left edge.
                ASSERT_EQ(p == ref(test::LedOnColor), x < 10 + c.lit) << x;
            }
            EXPECT_EQ(lit, c.lit);
            EXPECT_EQ(unlit, 100 - c.lit);
        } else {
            for (int y = 20; y < 30; ++y) {
                ASSERT_EQ(target.pixel(50, y) == ref(test::LedOnColor), y >= 30 - c.lit) << y;
                ASSERT_EQ(target.pixel(50, y) == ref(test::LedOffColor), y < 30 - c.lit) << y;
            }
        }
        EXPECT_TRUE(meter.isDirty()) << "the meter never marks itself clean";
    }
}

// Needle meter -------------------------------------------------------------------------------

struct NeedleCase {
    float value;
    Point tip; // control coordinates
};

// The panel's meter, 186 x 76: pivot (92, 132), needle 112.625 long, sweep 1.535 rad.
const NeedleCase needleCases[] = {
    {0.0f, {14, 51}},  {0.2f, {42, 32}},  {0.5f, {92, 20}},
    {0.8f, {142, 32}}, {1.0f, {170, 51}}, {1.5f, {170, 51}},
};

TEST_F(Pixels, NeedleEndsOnTheArc) {
    for (const NeedleCase& c : needleCases) {
        SCOPED_TRACE("value " + std::to_string(c.value));
        PaintTarget wide(200, 90);
        DrawContext onWide(nullptr, wide.device(), wide.window());
        MeterAnalog meter({6, 4, 192, 80}, nullptr);
        meter.setNeedleColor(WhiteColor);
        // Enough redraws for the needle to get there from any side.
        for (int i = 0; i < 25; ++i) {
            meter.setValue(c.value);
            meter.draw(&onWide);
        }
        EXPECT_EQ(meter.getTip().h, c.tip.h);
        EXPECT_EQ(meter.getTip().v, c.tip.v);
        const int x = 6 + c.tip.h;
        const int y = 4 + c.tip.v;
        EXPECT_EQ(wide.pixel(x, y), ref(WhiteColor)) << "the tip is painted";
        // Nothing beyond the tip: the pixel one further out along the needle is still black.
        const int outX = c.tip.h < 92 ? x - 1 : (c.tip.h > 92 ? x + 1 : x);
        EXPECT_EQ(wide.pixel(outX, y - 1), ref(BlackColor));
        // The copy covers the control, black where there is no needle.
        EXPECT_EQ(wide.pixel(6, 4), ref(BlackColor));
        EXPECT_EQ(wide.pixel(191, 79), ref(BlackColor));
        EXPECT_TRUE(wide.isBackground(5, 4));
        EXPECT_TRUE(wide.isBackground(192, 79));
        EXPECT_TRUE(wide.isBackground(6, 80));
    }
}

TEST_F(Pixels, NeedleIsDrawnOverTheBackground) {
    MeterAnalog meter({10, 10, 50, 30}, face);
    meter.setNeedleColor(YellowColor);
    meter.setValue(0.5f);
    for (int i = 0; i < 3; ++i) {
        meter.draw(&context);
    }
    // 40 x 20: pivot (19, 25), needle 21.25 long, straight up at 0.5.
    EXPECT_EQ(meter.getPivot().h, 19);
    EXPECT_EQ(meter.getPivot().v, 25);
    EXPECT_EQ(meter.getTip().h, 19);
    EXPECT_EQ(meter.getTip().v, 4);
    EXPECT_EQ(target.pixel(10 + 19, 10 + 4), ref(YellowColor));
    EXPECT_EQ(target.pixel(10 + 19, 10 + 19), ref(YellowColor));
    EXPECT_EQ(target.pixel(10 + 19, 10 + 3), ref(test::FaceColor));
    EXPECT_EQ(target.pixel(10, 10), ref(test::FaceColor));
    EXPECT_EQ(target.pixel(49, 29), ref(test::FaceColor));
}

// Movie bitmap -------------------------------------------------------------------------------

struct MovieCase {
    float value;
    int frame;
    float stored;
};

// Ten frames of 20 rows: the nearest frame to 9 x value.
const MovieCase movieCases[] = {
    {0.5f, 5, 0.5f}, {0.44f, 4, 0.44f}, {1.7f, 9, 1.0f},   {-0.3f, 0, -0.3f},
    {0.0f, 0, 0.0f}, {1.0f, 9, 1.0f},   {0.06f, 1, 0.06f}, {0.05f, 0, 0.05f},
};

TEST_F(Pixels, MovieShowsTheFrameNearestTheValue) {
    for (const MovieCase& c : movieCases) {
        SCOPED_TRACE("value " + std::to_string(c.value));
        MovieBitmap movie({10, 10, 18, 30}, nullptr, 1, 10, 20, strip, {0, 0});
        movie.setValue(c.value);
        movie.draw(&context);
        EXPECT_EQ(movie.getValue(), c.stored);
        EXPECT_EQ(target.pixel(10, 10), ref(test::stripColor(c.frame)));
        EXPECT_EQ(target.pixel(17, 29), ref(test::stripColor(c.frame)));
        EXPECT_FALSE(movie.isDirty());
    }
    // The source offset moves the whole strip.
    MovieBitmap shifted({10, 10, 18, 30}, nullptr, 1, 10, 20, strip, {0, 20});
    shifted.setValue(0.0f);
    shifted.draw(&context);
    EXPECT_EQ(target.pixel(12, 15), ref(test::stripColor(1)));
}

// Splash and about box -----------------------------------------------------------------------

TEST_F(Pixels, SplashDrawsItsPictureOverTheDisplayRectOnlyWhileSet) {
    Splash splash({10, 10, 20, 20}, nullptr, 1, picture, {50, 40, 90, 70}, {0, 0});
    splash.draw(&context);
    EXPECT_EQ(target.paintedCount(), 0);
    EXPECT_FALSE(splash.isDirty());
    splash.setValue(1.0f);
    splash.draw(&context);
    const platform::DeviceRect box = target.paintedBox();
    EXPECT_EQ(box.left, 50);
    EXPECT_EQ(box.top, 40);
    EXPECT_EQ(box.right, 90);
    EXPECT_EQ(box.bottom, 70);
    EXPECT_EQ(target.pixel(70, 55), ref(test::PictureColor));
}

TEST_F(Pixels, AboutBoxWritesItsLinesOverThePicture) {
    AboutBox about({10, 10, 20, 20}, nullptr, 1, picture, {50, 40, 90, 70}, {0, 0});
    about.setFirstText("V 1.0", 50, 40, 90, 55, YellowColor, AlignLeft);
    about.setSecondText("(C)", 50, 55, 90, 70, WhiteColor, AlignRight);
    about.draw(&context);
    EXPECT_EQ(target.paintedCount(), 0) << "hidden";
    EXPECT_TRUE(about.isDirty()) << "and not marked clean";

    about.setValue(1.0f);
    about.draw(&context);
    // Glyph edges may be smoothed: any pixel that is not the picture's is text.
    int first = 0;
    int second = 0;
    int outside = 0;
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            const platform::ColorRef p = target.pixel(x, y);
            const bool text = p != ref(test::PictureColor);
            const bool inFirst = x >= 50 && x < 90 && y >= 40 && y < 55;
            const bool inSecond = x >= 50 && x < 90 && y >= 55 && y < 70;
            first += text && inFirst;
            second += text && inSecond;
            outside += !(x >= 50 && x < 90 && y >= 40 && y < 70) && !target.isBackground(x, y);
        }
    }
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(target.pixel(50, 40), ref(test::PictureColor)) << "the text is not opaque";
    EXPECT_EQ(context.getFont(), FontNormal);
    EXPECT_EQ(context.getFontSize(), 10);

    // Without texts it draws like a splash.
    PaintTarget plain(200, 150);
    DrawContext onPlain(nullptr, plain.device(), plain.window());
    AboutBox bare({10, 10, 20, 20}, nullptr, 1, picture, {50, 40, 90, 70}, {0, 0});
    bare.setValue(1.0f);
    bare.draw(&onPlain);
    EXPECT_EQ(plain.paintedCount(), 40 * 30);
    EXPECT_FALSE(bare.isDirty());
}

} // namespace
} // namespace gravelmor::gui
