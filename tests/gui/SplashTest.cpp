// The splash and the about box on a frame: a click shows the picture as the frame's modal view,
// clicks outside it are ignored while it is shown, a click inside puts the panel back.
#include "gui/controls/Splash.h"

#include "SliderMeterArt.h"
#include "SliderMeterHarness.h"
#include "gui/Bitmap.h"
#include "platform/raster/Image.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace gravelmor::gui {
namespace {

using test::held;
using test::released;

constexpr int PanelId = 3190;
constexpr std::uint32_t PanelColor = 0x112233;
// The two rectangles do not overlap: a click at (20, 20) hits the small splash but misses the
// shown picture, and (60, 50) does the reverse. The tests depend on this to tell the two states
// apart.
constexpr Rect SplashSize{10, 10, 30, 30};
constexpr Rect Shown{50, 40, 90, 70};

bool same(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Puts a 200 x 150 one-colour panel behind the views, so a pixel of PanelColor means that nothing
// covers the panel there.
class SplashTest : public test::ControlHarness {
protected:
    SplashTest() {
        platform::headless::registerBitmap(PanelId, platform::raster::Image(200, 150, PanelColor));
        Bitmap* panel = new Bitmap(PanelId);
        frame->setBackground(panel);
        // Drops only the fixture's reference; the background is still painted later, so the frame
        // has to hold its own.
        panel->forget();
    }
    // This runs before the harness base is destroyed, so a splash still on the frame must hold its
    // own reference to the picture.
    ~SplashTest() override { picture->forget(); }

    void click(int x, int y) { press({held(x, y), released(x, y)}); }

    Bitmap* picture = new Bitmap(test::PictureId);
};

TEST_F(SplashTest, ClickShowsThePictureAndTheNextClickInsideItRestoresThePanel) {
    auto* splash = add(new Splash(SplashSize, &listener, 4, picture, Shown, {0, 0}));
    paintOnce();
    // The point lies inside Shown, so the panel's colour here proves the picture is hidden before
    // the first click.
    EXPECT_EQ(pixel(60, 50), PanelColor);

    click(20, 20);
    EXPECT_EQ(frame->getModalView(), splash);
    EXPECT_FLOAT_EQ(splash->getValue(), 1.0f);
    EXPECT_TRUE(same(splash->getViewSize(), Shown));
    EXPECT_TRUE(same(splash->getKeptSize(), SplashSize));
    EXPECT_EQ(pixel(50, 40), rgb(test::PictureColor));
    // Right and bottom are exclusive: (89, 69) is the last pixel of the picture and (90, 70) the
    // first one past its corner.
    EXPECT_EQ(pixel(89, 69), rgb(test::PictureColor));
    EXPECT_EQ(pixel(90, 70), PanelColor);
    EXPECT_EQ(listener.values, std::vector<float>{1.0f});
    // The picture is already on the window, yet the view stays dirty until the idle call further
    // down.
    EXPECT_TRUE(splash->isDirty());
    EXPECT_TRUE(hostLog.empty()) << "no parameter edit";

    // Outside the picture, also where the splash itself sat: nothing.
    click(20, 20);
    // The first point is inside SplashSize and this one is in neither rectangle; the listener's
    // list must not grow for either.
    click(150, 120);
    EXPECT_EQ(frame->getModalView(), splash);
    EXPECT_EQ(listener.values, std::vector<float>{1.0f});

    // Updates go only to the shown picture.
    EXPECT_TRUE(frame->idle());
    EXPECT_FALSE(splash->isDirty());

    click(70, 55);
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_FLOAT_EQ(splash->getValue(), 0.0f);
    EXPECT_TRUE(same(splash->getViewSize(), SplashSize));
    EXPECT_EQ(pixel(60, 50), PanelColor) << "the full draw paints over the picture";
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));

    // And it shows again.
    click(20, 20);
    EXPECT_EQ(frame->getModalView(), splash);
    frame->setModalView(nullptr);
}

TEST_F(SplashTest, PressWithoutTheLeftButtonOrWhenDisabledDoesNothing) {
    auto* splash = add(new Splash(SplashSize, &listener, 4, picture, Shown, {0, 0}));
    press({test::at(20, 20, {.right = true}), released(20, 20)});
    EXPECT_EQ(frame->getModalView(), nullptr);
    splash->setMouseEnabled(false);
    Point where{20, 20};
    display->setInput(held(20, 20));
    // The context has neither device nor window, since a disabled splash is expected to return
    // without drawing.
    DrawContext context(frame, nullptr, nullptr);
    splash->mouse(&context, where);
    EXPECT_FLOAT_EQ(splash->getValue(), 0.0f);
    EXPECT_TRUE(listener.values.empty());
}

// Another modal view refuses the splash: it stays hidden with its value, and a later click
// still works.
TEST_F(SplashTest, RefusedAsModalViewItStaysHidden) {
    auto* splash = add(new Splash(SplashSize, &listener, 4, picture, Shown, {0, 0}));
    View other({150, 100, 160, 110});
    // The other view lives on the stack and is not added to the frame, so it must be taken off as
    // modal view before the test returns.
    frame->setModalView(&other);
    Point where{20, 20};
    display->setInput(held(20, 20));
    platform::Device* device = frame->getWindow()->acquireDevice();
    {
        DrawContext context(frame, device, frame->getWindow());
        // The splash is called directly because the frame would not pass it a click while another
        // view is modal.
        splash->mouse(&context, where);
    }
    // The inner block ends first, so the context is gone before its device is released.
    frame->getWindow()->releaseDevice(device);
    EXPECT_EQ(frame->getModalView(), &other);
    EXPECT_FLOAT_EQ(splash->getValue(), 0.0f);
    EXPECT_TRUE(same(splash->getViewSize(), SplashSize));
    EXPECT_TRUE(listener.values.empty());

    frame->setModalView(nullptr);
    click(20, 20);
    EXPECT_EQ(frame->getModalView(), splash);
    click(60, 50);
    EXPECT_TRUE(same(splash->getViewSize(), SplashSize));
}

// A value set from outside was never shown enlarged: the click that clears it keeps the size.
TEST_F(SplashTest, ClearingAValueSetFromOutsideKeepsTheSize) {
    auto* splash = add(new Splash(SplashSize, &listener, 4, picture, Shown, {0, 0}));
    splash->setValue(1.0f);
    // The splash is not modal here and still has its small rectangle, so this click reaches it and
    // toggles 1 to 0. The listener hears only that 0, because setValue itself reports nothing.
    click(20, 20);
    EXPECT_FLOAT_EQ(splash->getValue(), 0.0f);
    EXPECT_TRUE(same(splash->getViewSize(), SplashSize));
    EXPECT_EQ(listener.values, std::vector<float>{0.0f});
    click(20, 20);
    EXPECT_EQ(frame->getModalView(), splash);
    frame->setModalView(nullptr);
}

TEST_F(SplashTest, WithoutAPictureItStillTogglesAndBecomesModal) {
    auto* splash = add(new Splash(SplashSize, &listener, 4, nullptr, Shown, {0, 0}));
    paintOnce();
    click(20, 20);
    EXPECT_EQ(frame->getModalView(), splash);
    EXPECT_EQ(pixel(60, 50), PanelColor);
    // This point hits the splash only because its rectangle grew to Shown, which happens even with
    // no picture to draw.
    click(60, 50);
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(SplashTest, AboutBoxShowsItsLinesAndHidesOnTheNextClick) {
    auto* about = add(new AboutBox(SplashSize, &listener, 4, picture, Shown, {0, 0}));
    about->setFirstText("V 1.0", 50, 40, 90, 55, YellowColor, AlignCenter);
    about->setSecondText("(C)", 50, 55, 90, 70, WhiteColor, AlignLeft);
    paintOnce();
    // Pixels of the rectangle that hold the colour, or (with other) any other colour.
    auto count = [this](const Rect& r, std::uint32_t colour, bool other = false) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                // The comparison with other works as an exclusive or: by default a matching pixel
                // adds 1, with other set a differing one does. Bounds are half open, so all of
                // Shown counts 40 * 30 = 1200.
                n += (pixel(x, y) == colour) != other;
            }
        }
        return n;
    };
    const Rect firstLine{50, 40, 90, 55};
    const Rect secondLine{50, 55, 90, 70};
    EXPECT_EQ(count(Shown, PanelColor), 40 * 30);

    click(20, 20);
    EXPECT_EQ(frame->getModalView(), about);
    // Glyph edges may be smoothed: whatever is not the picture is text.
    const std::uint32_t back = rgb(test::PictureColor);
    EXPECT_GT(count(firstLine, back, true), 0);
    EXPECT_GT(count(secondLine, back, true), 0);
    // Smoothing may blend the edges, so only one pixel of pure yellow is required.
    EXPECT_GT(count(firstLine, 0xFFFF00u), 0) << "the first line's colour";
    EXPECT_EQ(count(Shown, PanelColor), 0);

    click(60, 50);
    EXPECT_EQ(frame->getModalView(), nullptr);
    // All 1200 pixels are the panel's again, so neither picture nor text is left behind.
    EXPECT_EQ(count(Shown, PanelColor), 40 * 30);
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));
}

TEST(AboutBoxText, LinesAreStoredCutAt127Characters) {
    AboutBox about(SplashSize, nullptr, 4, nullptr, Shown, {0, 0});
    EXPECT_FALSE(about.firstLine().present);
    EXPECT_FALSE(about.secondLine().present);
    const std::string longText(200, 'x');
    about.setFirstText(longText.c_str(), 1, 2, 3, 4, RedColor, AlignRight);
    EXPECT_TRUE(about.firstLine().present);
    // Of the 200 characters given, the first 127 are kept and the string is still terminated, or
    // strlen would not stop there.
    EXPECT_EQ(std::strlen(about.firstLine().text), 127u);
    EXPECT_EQ(about.firstLine().rect.left, 1);
    EXPECT_EQ(about.firstLine().rect.bottom, 4);
    EXPECT_TRUE(about.firstLine().colour.sameRgb(RedColor));
    EXPECT_EQ(about.firstLine().alignment, AlignRight);
    EXPECT_FALSE(about.secondLine().present);
    // A text below the limit is stored whole, and an empty rectangle does not prevent storing it.
    about.setSecondText("exactly", 0, 0, 0, 0, BlueColor, AlignLeft);
    EXPECT_STREQ(about.secondLine().text, "exactly");
    about.setSecondText(nullptr, 0, 0, 0, 0, BlueColor, AlignLeft);
    EXPECT_STREQ(about.secondLine().text, "");
}

} // namespace
} // namespace gravelmor::gui
