// The parameter display: its text, the conversions, the setters' dirty rules, and what it paints
// (background, flat and 3D frames, shadow). The drawings reach the backend only through
// TestWindow.h, so that they run on the raster device and on the Windows device alike.
#include "gui/controls/ParamDisplay.h"

#include "TestWindow.h"
#include "gui/Bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gravelmor::gui {
namespace {

using test::PaintTarget;

// Compiled into the test as a bitmap resource: pattern(16, 12) of the bitmap tests, each pixel
// naming its position, white where (x + y) % 4 == 0.
constexpr int PatternId = 3003;
// Red comes from the column and green from the row, so a misplaced pixel shows where it came from.
// (2, 0) gives red 16, green 0, blue 0x40, while (3, 1) sums to 4 and is white. Within 16 x 12 the
// largest values are 120 and 88, so neither product overflows its byte.
platform::ColorRef patternPixel(int x, int y) {
    if ((x + y) % 4 == 0) {
        return toColorRef(WhiteColor);
    }
    return platform::makeColorRef(std::uint8_t(x * 8), std::uint8_t(y * 8), 0x40);
}

// Writes the text given as data; the way to draw an exact string through a display.
void writeData(float, char* text, void* data) {
    // The copy includes the terminator and no size is passed in, so the test strings must stay
    // short enough for the buffer the display supplies.
    std::strcpy(text, static_cast<const char*>(data));
}

class ParamDisplayTest : public ::testing::Test {
protected:
    // The display drawn alone into a fresh black target.
    std::unique_ptr<PaintTarget> draw(ParamDisplay& display) {
        // The target is larger than any rectangle the tests draw here, which leaves black margins
        // where stray painting shows up. The context is destroyed on return, before the caller
        // reads a pixel.
        auto target = std::make_unique<PaintTarget>(140, 60, BlackColor);
        DrawContext context(nullptr, target->device(), target->window());
        display.draw(&context);
        return target;
    }
    // The bounding box of pixels that pass the test, right and bottom exclusive.
    static platform::DeviceRect box(PaintTarget& target,
                                    const std::function<bool(platform::ColorRef)>& test) {
        // Starts inverted so that the first match sets all four sides: a lone match at (5, 7)
        // gives {5, 7, 6, 8}. With no match right and bottom stay 0, which callers use as the sign
        // for "nothing found", as a match makes them at least 1.
        platform::DeviceRect b{target.width(), target.height(), 0, 0};
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                if (test(target.pixel(x, y))) {
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x + 1);
                    b.bottom = std::max(b.bottom, y + 1);
                }
            }
        }
        return b;
    }
    // Red sits in the lowest byte, green and blue in the next two: 0x400810 splits into red 0x10,
    // green 0x08 and blue 0x40.
    static std::uint8_t red(platform::ColorRef p) { return p & 0xFF; }
    static std::uint8_t green(platform::ColorRef p) { return p >> 8 & 0xFF; }
    static std::uint8_t blue(platform::ColorRef p) { return p >> 16 & 0xFF; }
};

struct FormatCase {
    float value;
    const char* text;
};

TEST_F(ParamDisplayTest, WithoutConversionTheValueIsShownInTwoDecimals) {
    // The text is checked by its pixels: two displays of equal geometry are drawn, one formatting
    // its value, the other painting the expected string through writeData. Any difference between
    // the snapshots then comes from the text.
    ParamDisplay shown({10, 10, 90, 30});
    ParamDisplay reference({10, 10, 90, 30});
    // The float nearest to 12.345 lies slightly above it, so two decimals round up to 12.35 and
    // the case is no tie.
    for (const FormatCase& c : {FormatCase{0.5f, "0.50"}, FormatCase{12.345f, "12.35"},
                                FormatCase{-1.0f, "-1.00"}, FormatCase{100.0f, "100.00"}}) {
        shown.setValue(c.value);
        // The cast only satisfies the void pointer parameter; writeData reads the string and never
        // writes to it.
        reference.setStringConvert(writeData, const_cast<char*>(c.text));
        EXPECT_EQ(draw(shown)->snapshot(), draw(reference)->snapshot()) << c.text;
    }
    // The comparison can fail: another text paints differently.
    reference.setStringConvert(writeData, const_cast<char*>("0.5"));
    // The loop left 100.00 in this display, so the value is set back to compare "0.50" with "0.5".
    shown.setValue(0.5f);
    EXPECT_NE(draw(shown)->snapshot(), draw(reference)->snapshot());
}

struct Heard {
    std::string which;
    float value;
    void* data;
};
// Shared by both converters because plainConvert receives no data pointer through which it could
// reach a log of its own. It outlives a test, so it has to be cleared before the draws that are to
// be counted.
std::vector<Heard> conversions;
void plainConvert(float value, char* text) {
    conversions.push_back({"plain", value, nullptr});
    std::strcpy(text, "p");
}
void dataConvert(float value, char* text, void* data) {
    conversions.push_back({"data", value, data});
    std::strcpy(text, "d");
}

TEST_F(ParamDisplayTest, TheConversionWithDataIsPreferredAndGetsItsData) {
    ParamDisplay display({10, 10, 90, 30});
    display.setValue(0.25f);
    conversions.clear();
    display.setStringConvert(plainConvert);
    draw(display);
    int marker = 0;
    display.setStringConvert(dataConvert, &marker);
    draw(display);
    // Two entries for two draws mean that each draw converts once and that the second calls only
    // the conversion with data, though the plain one was set before it. The assertion stops the
    // test here because the lines below index both entries.
    ASSERT_EQ(conversions.size(), 2u);
    EXPECT_EQ(conversions[0].which, "plain");
    EXPECT_EQ(conversions[0].value, 0.25f);
    EXPECT_EQ(conversions[1].which, "data");
    EXPECT_EQ(conversions[1].data, &marker);
    // The spare value is only kept.
    display.setSpareValue(&marker);
    EXPECT_EQ(display.getSpareValue(), &marker);
}

struct SetterCase {
    const char* name;
    std::function<void(ParamDisplay&)> change;
    bool dirty;
};

TEST_F(ParamDisplayTest, SettersMarkDirtyOnlyWhenWhatIsShownChanges) {
    using D = ParamDisplay;
    // The "same" entries repeat the constructor's defaults, which StartsWithItsDefaults pins down;
    // changing a default means changing its entry here too. The last three entries do set
    // something new and still expect a clean flag, so these setters do not request a redraw
    // through it.
    const std::vector<SetterCase> cases = {
        {"font colour, fourth byte only",
         [](D& d) {
             d.setFontColor({255, 255, 255, 9});
         },
         false},
        {"font colour",
         [](D& d) {
             d.setFontColor({255, 254, 255, 0});
         },
         true},
        {"back colour, same", [](D& d) { d.setBackColor(BlackColor); }, false},
        {"back colour", [](D& d) { d.setBackColor(BlueColor); }, true},
        {"frame colour, fourth byte",
         [](D& d) {
             d.setFrameColor({0, 0, 0, 1});
         },
         false},
        {"frame colour", [](D& d) { d.setFrameColor(RedColor); }, true},
        {"shadow colour, same", [](D& d) { d.setShadowColor(RedColor); }, false},
        {"shadow colour", [](D& d) { d.setShadowColor(GreenColor); }, true},
        {"font, same", [](D& d) { d.setFont(FontNormal); }, false},
        {"font", [](D& d) { d.setFont(FontBig); }, true},
        {"alignment, same", [](D& d) { d.setHoriAlign(AlignCenter); }, false},
        {"alignment", [](D& d) { d.setHoriAlign(AlignLeft); }, true},
        {"style, same", [](D& d) { d.setStyle(0); }, false},
        {"style", [](D& d) { d.setStyle(ShadowTextStyle); }, true},
        {"font style, same", [](D& d) { d.setFontStyle(0); }, false},
        {"font style", [](D& d) { d.setFontStyle(StyleBold); }, true},
        {"background offset",
         [](D& d) {
             d.setBackOffset({3, 4});
         },
         false},
        {"text transparency", [](D& d) { d.setTextTransparency(false); }, false},
        {"conversion", [](D& d) { d.setStringConvert(plainConvert); }, false},
    };
    for (const SetterCase& c : cases) {
        ParamDisplay display({0, 0, 10, 10});
        // A new display is already dirty, so the flag is cleared first; otherwise every case would
        // read as dirty whatever the setter did.
        display.setDirty(false);
        c.change(display);
        EXPECT_EQ(display.isDirty(), c.dirty) << c.name;
    }
}

TEST_F(ParamDisplayTest, StartsWithItsDefaults) {
    ParamDisplay display({0, 0, 10, 10}, nullptr, ShadowTextStyle);
    EXPECT_EQ(display.getHoriAlign(), AlignCenter);
    EXPECT_EQ(display.getFont(), FontNormal);
    EXPECT_EQ(display.getFontStyle(), 0);
    EXPECT_TRUE(display.getFontColor().sameRgb(WhiteColor));
    EXPECT_TRUE(display.getBackColor().sameRgb(BlackColor));
    EXPECT_TRUE(display.getFrameColor().sameRgb(BlackColor));
    EXPECT_TRUE(display.getShadowColor().sameRgb(RedColor));
    EXPECT_TRUE(display.getTextTransparency());
    EXPECT_EQ(display.getStyle(), ShadowTextStyle);
    EXPECT_EQ(display.getTag(), 0);
    EXPECT_EQ(display.getListener(), nullptr);
    EXPECT_TRUE(display.isDirty());
}

// The display's outline: left, top, right and bottom edges, a corner of each kind and the
// interior, for the frame styles.
struct FrameCase {
    const char* name;
    int style;
    bool transparent; // the view's transparency: nothing filled
    Color left, top, right, bottom, bottomLeft, topRight, interior;
};

TEST_F(ParamDisplayTest, FramesAndFillFollowTheStyle) {
    // Fill, frame and untouched target have three different colours, so one pixel tells which of
    // them it belongs to. The third must match the black that draw() starts from.
    constexpr Color back = BlueColor;
    constexpr Color edge = YellowColor;
    constexpr Color none = BlackColor; // the target as it was
    // Sunken paints left and top in the back colour and right and bottom in the frame colour;
    // raised swaps them. In both, the bottom-left corner goes with the left edge and the top-right
    // corner with the top edge.
    const std::vector<FrameCase> cases = {
        {"flat", 0, false, edge, edge, edge, edge, edge, edge, back},
        {"sunken", Frame3DInStyle, false, back, back, edge, edge, back, back, back},
        {"raised", Frame3DOutStyle, false, edge, edge, back, back, edge, edge, back},
        {"both: sunken wins", Frame3DInStyle | Frame3DOutStyle, false, back, back, edge, edge, back,
         back, back},
        {"transparent, flat: nothing", 0, true, none, none, none, none, none, none, none},
        {"transparent, raised: lines only", Frame3DOutStyle, true, edge, edge, back, back, edge,
         edge, none},
    };
    const Rect r{10, 10, 60, 30};
    for (const FrameCase& c : cases) {
        // Text is switched off so that no ink can land on the interior pixel sampled at (30, 20).
        ParamDisplay display(r, nullptr, c.style | NoTextStyle);
        display.setBackColor(back);
        display.setFrameColor(edge);
        display.setTransparency(c.transparent);
        auto target = draw(display);
        EXPECT_EQ(target->pixel(r.left, 20), toColorRef(c.left)) << c.name;
        EXPECT_EQ(target->pixel(30, r.top), toColorRef(c.top)) << c.name;
        EXPECT_EQ(target->pixel(r.right, 20), toColorRef(c.right)) << c.name;
        EXPECT_EQ(target->pixel(30, r.bottom), toColorRef(c.bottom)) << c.name;
        EXPECT_EQ(target->pixel(r.left, r.bottom), toColorRef(c.bottomLeft)) << c.name;
        EXPECT_EQ(target->pixel(r.right, r.top), toColorRef(c.topRight)) << c.name;
        EXPECT_EQ(target->pixel(30, 20), toColorRef(c.interior)) << c.name;
        // Nothing outside the outline.
        const platform::DeviceRect painted = target->paintedBox();
        // The transparent flat case paints nothing and so has no box to compare.
        if (painted.right > 0) {
            EXPECT_GE(painted.left, r.left) << c.name;
            EXPECT_GE(painted.top, r.top) << c.name;
            // The outline includes the row and column at r.right and r.bottom, unlike a half-open
            // rectangle: the last painted column is 60, so the exclusive edge is 61.
            EXPECT_EQ(painted.right, r.right + 1) << c.name;
            EXPECT_EQ(painted.bottom, r.bottom + 1) << c.name;
        }
        EXPECT_FALSE(display.isDirty()) << c.name;
    }
}

TEST_F(ParamDisplayTest, BackgroundBitmapIsDrawnAtItsOffsetInsteadOfTheFill) {
    Bitmap* bitmap = new Bitmap(PatternId);
    ASSERT_EQ(bitmap->getWidth(), 16);
    // The rectangle is 14 x 12, just what remains of the 16 x 12 bitmap after an offset of 2
    // columns. Its last pixel (33, 31) therefore shows bitmap pixel (15, 11).
    const Rect r{20, 20, 34, 32};
    ParamDisplay display(r, bitmap, NoTextStyle);
    // The test gives up its reference before drawing, so the display has to hold one of its own
    // for the bitmap to last.
    bitmap->forget();
    display.setBackOffset({2, 0});
    display.setBackColor(BlueColor);
    {
        auto target = draw(display);
        EXPECT_EQ(target->pixel(20, 20), patternPixel(2, 0));
        EXPECT_EQ(target->pixel(21, 21), patternPixel(3, 1));
        EXPECT_EQ(target->pixel(22, 20), toColorRef(WhiteColor)) << "opaque: the white is drawn";
        EXPECT_EQ(target->pixel(33, 31), patternPixel(15, 11));
        // Column 34 is r.right, where a flat frame would have drawn its edge.
        EXPECT_TRUE(target->isBackground(34, 25)) << "no fill and no frame beside the bitmap";
    }
    display.setTransparency(true);
    {
        auto target = draw(display);
        EXPECT_EQ(target->pixel(20, 20), patternPixel(2, 0));
        EXPECT_TRUE(target->isBackground(22, 20)) << "the transparent colour leaves it as it was";
    }
}

TEST_F(ParamDisplayTest, NoDrawStyleStartsCleanAndDrawOnlyCleans) {
    ParamDisplay display({10, 10, 60, 30}, nullptr, NoDrawStyle);
    EXPECT_FALSE(display.isDirty());
    // Even a display that paints nothing is marked dirty by a new value, and draw() must still
    // clear the flag.
    display.setValue(0.7f);
    EXPECT_TRUE(display.isDirty());
    auto target = draw(display);
    EXPECT_FALSE(display.isDirty());
    EXPECT_EQ(target->paintedCount(), 0);
}

TEST_F(ParamDisplayTest, TextIsInkOfTheFontColourWithinTheSizeUnlessNoText) {
    const Rect r{10, 10, 110, 40};
    for (bool noText : {false, true}) {
        ParamDisplay display(r, nullptr, noText ? NoTextStyle : 0);
        display.setValue(42.0f);
        display.setBackColor(BlueColor);
        display.setFontColor(WhiteColor);
        display.setFont(FontBig);
        auto target = draw(display);
        const platform::DeviceRect ink =
            box(*target, [](platform::ColorRef p) { return p == toColorRef(WhiteColor); });
        if (noText) {
            EXPECT_EQ(ink.right, 0) << "no ink at all";
        } else {
            // An empty box is inverted and would make the comparisons below meaningless, so the
            // test stops here if no ink was found.
            ASSERT_GT(ink.right, ink.left);
            EXPECT_GT(ink.left, r.left);
            EXPECT_LT(ink.right, r.right);
            // Centred both ways.
            EXPECT_LE(std::abs((ink.left + ink.right) - (r.left + r.right)), 3);
            // Comparing sums of edges avoids halving: top and bottom of the rectangle add up to
            // 50, so the ink's sum may be 47 to 53, a centre at most 1.5 pixels off.
            EXPECT_LE(std::abs((ink.top + ink.bottom) - (r.top + r.bottom)), 3);
        }
    }
}

TEST_F(ParamDisplayTest, ShadowIsTheTextMovedOnePixelRightAndDown) {
    for (bool shadow : {false, true}) {
        ParamDisplay display({10, 10, 110, 40}, nullptr, shadow ? ShadowTextStyle : 0);
        display.setValue(8.0f);
        display.setFont(FontVeryBig);
        display.setTransparency(true); // text only, on the black target
        auto target = draw(display);
        // The text is white; the red shadow shows where the text does not cover it.
        const platform::DeviceRect text =
            box(*target, [](platform::ColorRef p) { return green(p) != 0; });
        const platform::DeviceRect red = box(*target, [](platform::ColorRef p) {
            // The qualification is needed because the variable being declared is also called red
            // and hides the helper inside its own initializer.
            return ParamDisplayTest::red(p) != 0 && green(p) == 0 && blue(p) == 0;
        });
        ASSERT_GT(text.right, text.left);
        if (!shadow) {
            EXPECT_EQ(red.right, 0) << "no shadow without the style";
        } else {
            // Only the right and bottom edges are compared, since there the shadow sticks out
            // beyond the text that covers the rest of it.
            EXPECT_EQ(red.right, text.right + 1);
            EXPECT_EQ(red.bottom, text.bottom + 1);
        }
    }
}

TEST_F(ParamDisplayTest, OpaqueTextFillsItsCellWithTheFillColour) {
    const Rect r{10, 10, 110, 40};
    for (bool opaque : {false, true}) {
        ParamDisplay display(r, nullptr, 0);
        display.setTransparency(true); // nothing but the text
        display.setTextTransparency(!opaque);
        display.setValue(3.0f);
        // Built by hand instead of through draw(), because the fill colour must be set on the
        // context before the display draws.
        auto target = std::make_unique<PaintTarget>(140, 60, GreenColor);
        {
            DrawContext context(nullptr, target->device(), target->window());
            // Magenta differs from the green target, the white text and the display's black back
            // colour, so finding it proves that the cell was filled from the context.
            context.setFillColor(MagentaColor);
            display.draw(&context);
        }
        const platform::DeviceRect cell =
            box(*target, [](platform::ColorRef p) { return p == toColorRef(MagentaColor); });
        EXPECT_EQ(cell.right > 0, opaque) << "the cell is filled with the context's fill colour";
        // Checked in both passes: the text must stay visible whether or not its cell is filled.
        EXPECT_GT(
            box(*target, [](platform::ColorRef p) { return p == toColorRef(WhiteColor); }).right,
            0);
    }
}

} // namespace
} // namespace gravelmor::gui
