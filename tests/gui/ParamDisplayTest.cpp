// The parameter display: its text, the conversions, the setters' dirty rules, and what it paints
// (background, flat and 3D frames, shadow) in the frame's window.
#include "gui/controls/ParamDisplay.h"

#include "TextControlsFixture.h"
#include "gui/Bitmap.h"

#include <cstring>
#include <functional>
#include <string>

namespace gravelmor::gui {
namespace {

using test::TextControlsTest;

// Writes the text given as data; the way to draw an exact string through a display.
void writeData(float, char* text, void* data) {
    std::strcpy(text, static_cast<const char*>(data));
}

class ParamDisplayTest : public TextControlsTest {
protected:
    // The display drawn alone into a cleared window; answers the window's pixels.
    std::vector<std::uint32_t> drawn(ParamDisplay* display) {
        std::fill(image().pixels.begin(), image().pixels.end(), 0x000000u);
        frame->redraw(display);
        return image().pixels;
    }
    // The bounding box of pixels that pass the test, right and bottom exclusive.
    platform::DeviceRect box(const std::function<bool(std::uint32_t)>& test) {
        platform::DeviceRect b{image().width, image().height, 0, 0};
        for (int y = 0; y < image().height; ++y) {
            for (int x = 0; x < image().width; ++x) {
                if (test(pixel(x, y))) {
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x + 1);
                    b.bottom = std::max(b.bottom, y + 1);
                }
            }
        }
        return b;
    }
};

struct FormatCase {
    float value;
    const char* text;
};

TEST_F(ParamDisplayTest, WithoutConversionTheValueIsShownInTwoDecimals) {
    auto* shown = add(new ParamDisplay({10, 10, 90, 30}));
    auto* reference = add(new ParamDisplay({10, 10, 90, 30}));
    for (const FormatCase& c : {FormatCase{0.5f, "0.50"}, FormatCase{12.345f, "12.35"},
                                FormatCase{-1.0f, "-1.00"}, FormatCase{100.0f, "100.00"}}) {
        shown->setValue(c.value);
        reference->setStringConvert(writeData, const_cast<char*>(c.text));
        EXPECT_EQ(drawn(shown), drawn(reference)) << c.text;
    }
    // The comparison can fail: another text paints differently.
    reference->setStringConvert(writeData, const_cast<char*>("0.5"));
    shown->setValue(0.5f);
    EXPECT_NE(drawn(shown), drawn(reference));
}

struct Heard {
    std::string which;
    float value;
    void* data;
};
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
    auto* display = add(new ParamDisplay({10, 10, 90, 30}));
    display->setValue(0.25f);
    conversions.clear();
    display->setStringConvert(plainConvert);
    drawn(display);
    int marker = 0;
    display->setStringConvert(dataConvert, &marker);
    drawn(display);
    ASSERT_EQ(conversions.size(), 2u);
    EXPECT_EQ(conversions[0].which, "plain");
    EXPECT_EQ(conversions[0].value, 0.25f);
    EXPECT_EQ(conversions[1].which, "data");
    EXPECT_EQ(conversions[1].data, &marker);
    // The spare value is only kept.
    display->setSpareValue(&marker);
    EXPECT_EQ(display->getSpareValue(), &marker);
}

struct SetterCase {
    const char* name;
    std::function<void(ParamDisplay&)> change;
    bool dirty;
};

TEST_F(ParamDisplayTest, SettersMarkDirtyOnlyWhenWhatIsShownChanges) {
    const std::vector<SetterCase> cases = {
        {"font colour, fourth byte only",
         [](ParamDisplay& d) {
             d.setFontColor({255, 255, 255, 9});
         },
         false},
        {"font colour",
         [](ParamDisplay& d) {
             d.setFontColor({255, 254, 255, 0});
         },
         true},
        {"back colour, same", [](ParamDisplay& d) { d.setBackColor(BlackColor); }, false},
        {"back colour", [](ParamDisplay& d) { d.setBackColor(BlueColor); }, true},
        {"frame colour, fourth byte",
         [](ParamDisplay& d) {
             d.setFrameColor({0, 0, 0, 1});
         },
         false},
        {"frame colour", [](ParamDisplay& d) { d.setFrameColor(RedColor); }, true},
        {"shadow colour, same", [](ParamDisplay& d) { d.setShadowColor(RedColor); }, false},
        {"shadow colour", [](ParamDisplay& d) { d.setShadowColor(GreenColor); }, true},
        {"font, same", [](ParamDisplay& d) { d.setFont(FontNormal); }, false},
        {"font", [](ParamDisplay& d) { d.setFont(FontBig); }, true},
        {"alignment, same", [](ParamDisplay& d) { d.setHoriAlign(AlignCenter); }, false},
        {"alignment", [](ParamDisplay& d) { d.setHoriAlign(AlignLeft); }, true},
        {"style, same", [](ParamDisplay& d) { d.setStyle(0); }, false},
        {"style", [](ParamDisplay& d) { d.setStyle(ShadowTextStyle); }, true},
        {"font style, same", [](ParamDisplay& d) { d.setFontStyle(0); }, false},
        {"font style", [](ParamDisplay& d) { d.setFontStyle(StyleBold); }, true},
        {"background offset",
         [](ParamDisplay& d) {
             d.setBackOffset({3, 4});
         },
         false},
        {"text transparency", [](ParamDisplay& d) { d.setTextTransparency(false); }, false},
        {"conversion", [](ParamDisplay& d) { d.setStringConvert(plainConvert); }, false},
    };
    for (const SetterCase& c : cases) {
        ParamDisplay display({0, 0, 10, 10});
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

// The display's outline in the window: left, top, right and bottom edges, a corner of each
// kind and the interior, for the frame styles.
struct FrameCase {
    const char* name;
    int style;
    bool transparent; // the view's transparency: nothing filled
    Color left, top, right, bottom, bottomLeft, topRight, interior;
};

TEST_F(ParamDisplayTest, FramesAndFillFollowTheStyle) {
    constexpr Color back = BlueColor;
    constexpr Color edge = YellowColor;
    constexpr Color none = {0, 0, 0, 0}; // the cleared window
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
        auto* display = add(new ParamDisplay(r, nullptr, c.style | NoTextStyle));
        display->setBackColor(back);
        display->setFrameColor(edge);
        display->setTransparency(c.transparent);
        drawn(display);
        EXPECT_EQ(pixel(r.left, 20), rgb(c.left)) << c.name;
        EXPECT_EQ(pixel(30, r.top), rgb(c.top)) << c.name;
        EXPECT_EQ(pixel(r.right, 20), rgb(c.right)) << c.name;
        EXPECT_EQ(pixel(30, r.bottom), rgb(c.bottom)) << c.name;
        EXPECT_EQ(pixel(r.left, r.bottom), rgb(c.bottomLeft)) << c.name;
        EXPECT_EQ(pixel(r.right, r.top), rgb(c.topRight)) << c.name;
        EXPECT_EQ(pixel(30, 20), rgb(c.interior)) << c.name;
        // Nothing outside the outline.
        EXPECT_EQ(pixel(r.right + 1, r.top), 0u) << c.name;
        EXPECT_EQ(pixel(r.left - 1, r.bottom + 1), 0u) << c.name;
        EXPECT_FALSE(display->isDirty()) << c.name;
        frame->removeView(display, true);
    }
}

TEST_F(ParamDisplayTest, BackgroundBitmapIsDrawnAtItsOffsetInsteadOfTheFill) {
    platform::raster::Image art(40, 20, 0x00FF00);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 10; ++x) {
            art.at(x, y) = 0xFFFFFF; // the transparent colour
        }
        art.at(12, y) = 0xFF00FF;
    }
    platform::headless::registerBitmap(4701, art);
    Bitmap* bitmap = new Bitmap(4701);
    auto* display = add(new ParamDisplay({20, 20, 40, 30}, bitmap, NoTextStyle));
    bitmap->forget();
    display->setBackOffset({2, 0});
    drawn(display);
    EXPECT_EQ(pixel(20, 25), 0xFFFFFFu) << "opaque: the white of the source column 2";
    EXPECT_EQ(pixel(30, 25), 0xFF00FFu) << "source column 12 at destination column 30";
    EXPECT_EQ(pixel(19, 25), 0u);

    display->setTransparency(true);
    drawn(display);
    EXPECT_EQ(pixel(20, 25), 0u) << "the transparent colour leaves the window as it was";
    EXPECT_EQ(pixel(30, 25), 0xFF00FFu);
    platform::headless::unregisterBitmap(4701);
}

TEST_F(ParamDisplayTest, NoDrawStyleStartsCleanAndDrawOnlyCleans) {
    auto* display = add(new ParamDisplay({10, 10, 60, 30}, nullptr, NoDrawStyle));
    EXPECT_FALSE(display->isDirty());
    display->setValue(0.7f);
    EXPECT_TRUE(display->isDirty());
    const std::vector<std::uint32_t> pixels = drawn(display);
    EXPECT_FALSE(display->isDirty());
    EXPECT_EQ(pixels, std::vector<std::uint32_t>(pixels.size(), 0u));
}

TEST_F(ParamDisplayTest, TextIsInkOfTheFontColourWithinTheSizeUnlessNoText) {
    const Rect r{10, 10, 110, 40};
    for (bool noText : {false, true}) {
        auto* display = add(new ParamDisplay(r, nullptr, noText ? NoTextStyle : 0));
        display->setValue(42.0f);
        display->setBackColor(BlueColor);
        display->setFontColor(WhiteColor);
        display->setFont(FontBig);
        drawn(display);
        const platform::DeviceRect ink = box([](std::uint32_t p) { return p == 0xFFFFFFu; });
        if (noText) {
            EXPECT_EQ(ink.right, 0) << "no ink at all";
        } else {
            ASSERT_GT(ink.right, ink.left);
            EXPECT_GT(ink.left, r.left);
            EXPECT_LT(ink.right, r.right);
            // Centred both ways.
            EXPECT_LE(std::abs((ink.left + ink.right) - (r.left + r.right)), 3);
            EXPECT_LE(std::abs((ink.top + ink.bottom) - (r.top + r.bottom)), 3);
        }
        frame->removeView(display, true);
    }
}

TEST_F(ParamDisplayTest, ShadowIsTheTextMovedOnePixelRightAndDown) {
    for (bool shadow : {false, true}) {
        auto* display =
            add(new ParamDisplay({10, 10, 110, 40}, nullptr, shadow ? ShadowTextStyle : 0));
        display->setValue(8.0f);
        display->setFont(FontVeryBig);
        drawn(display);
        // The text is white on black; the shadow shows where the text does not cover it.
        const platform::DeviceRect text = box([](std::uint32_t p) { return (p & 0x00FF00u) != 0; });
        const platform::DeviceRect red =
            box([](std::uint32_t p) { return (p & 0xFF0000u) != 0 && (p & 0x00FFFFu) == 0; });
        ASSERT_GT(text.right, text.left);
        if (!shadow) {
            EXPECT_EQ(red.right, 0) << "no shadow without the style";
        } else {
            EXPECT_EQ(red.right, text.right + 1);
            EXPECT_EQ(red.bottom, text.bottom + 1);
        }
        frame->removeView(display, true);
    }
}

TEST_F(ParamDisplayTest, OpaqueTextFillsItsCellWithTheFillColour) {
    platform::raster::Image art(100, 30, 0x00FF00);
    platform::headless::registerBitmap(4702, art);
    Bitmap* bitmap = new Bitmap(4702);
    const Rect r{10, 10, 110, 40};
    for (bool opaque : {false, true}) {
        auto* display = add(new ParamDisplay(r, bitmap));
        display->setTextTransparency(!opaque);
        display->setValue(3.0f);
        drawn(display);
        // Over a bitmap nothing sets the fill colour: the context's own (black) fills the cell.
        int black = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                black += pixel(x, y) == 0u ? 1 : 0;
            }
        }
        EXPECT_EQ(black > 0, opaque);
        frame->removeView(display, true);
    }
    bitmap->forget();
    platform::headless::unregisterBitmap(4702);
}

} // namespace
} // namespace gravelmor::gui
