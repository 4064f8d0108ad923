#include "platform/Resources.h"
#include "platform/raster/Bmp.h"
#include "platform/raster/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace gravelmor::platform::raster {
namespace {

struct ArtFile {
    int id;
    const char* name;
    int width, height, bits;
};

const ArtFile Files[] = {
    {1000, "1000-panel.bmp", 311, 214, 8},
    {1001, "1001-about.bmp", 311, 214, 8},
    {1002, "1002-slider-handle.bmp", 13, 27, 24},
    {1003, "1003-speaker-switch.bmp", 11, 22, 8},
    {1004, "1004-menu-button.bmp", 11, 22, 8},
    {1005, "1005-knob-strip.bmp", 32, 2016, 8},
    {1006, "1006-knob-field.bmp", 41, 11, 8},
    {1007, "1007-slider-field.bmp", 35, 11, 8},
    {1008, "1008-menu-field.bmp", 76, 11, 8},
    {1009, "1009-display.bmp", 186, 76, 8},
    // The layout-driven module's.
    {1010, "1010-layout-panel.bmp", 311, 214, 24},
    {1011, "1011-meter-on.bmp", 45, 11, 8},
    {1012, "1012-meter-off.bmp", 45, 11, 8},
    {1013, "1013-meter-face.bmp", 41, 20, 8},
    {1014, "1014-movie-strip.bmp", 24, 744, 8},
    {1015, "1015-knob-handle.bmp", 5, 5, 8},
    {1016, "1016-hslider-handle.bmp", 7, 9, 8},
    {1017, "1017-button-on.bmp", 11, 11, 8},
    {1018, "1018-lamp-on.bmp", 11, 11, 8},
    {1019, "1019-kick-on.bmp", 11, 11, 8},
};

// Compared exactly, so a pixel one step off white already counts as opaque.
constexpr std::uint32_t Transparent = 0xFFFFFF;

// The loops treat right and bottom as exclusive: {13, 145, 53, 156} covers 40 by 11 pixels, one
// column less than its 41-pixel image.
struct Rect {
    int left, top, right, bottom;
};

// The depth and palette size are taken from the raw header, because the decoded image is compared
// only by its size and pixels.
struct Loaded {
    int bits = 0;
    std::uint32_t paletteSize = 0;
    Image image;
};

// The art painted at a scale of 1, 2 or 3: NAME.bmp, NAME@2x.bmp, NAME@3x.bmp.
Loaded load(int id, int scale = 1) {
    const ArtFile& f = *std::find_if(std::begin(Files), std::end(Files),
                                     [id](const ArtFile& a) { return a.id == id; });
    std::string name = f.name;
    if (scale != 1) {
        name.insert(name.rfind('.'), "@" + std::to_string(scale) + "x");
    }
    std::ifstream in(std::string(GRAVELMOR_PANEL_ART_DIR) + "/" + name, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    Loaded out;
    if (bytes.size() < 54) {
        ADD_FAILURE() << name << " is missing or truncated";
        return out;
    }
    out.bits = bytes[28] | bytes[29] << 8;
    out.paletteSize = std::uint32_t(bytes[46]) | std::uint32_t(bytes[47]) << 8 |
                      std::uint32_t(bytes[48]) << 16 | std::uint32_t(bytes[49]) << 24;
    std::optional<Image> image = decodeBmp(bytes.data(), bytes.size());
    if (!image) {
        ADD_FAILURE() << name << " does not decode";
        return out;
    }
    out.image = std::move(*image);
    return out;
}

// Pixels are 0xRRGGBB: 0x336699 gives 51, 102 and 153. The channels come back as int so that
// differences between them can be negative.
int red(std::uint32_t p) {
    return int(p >> 16 & 0xFF);
}
int green(std::uint32_t p) {
    return int(p >> 8 & 0xFF);
}
int blue(std::uint32_t p) {
    return int(p & 0xFF);
}
// An upper limit on this value limits all three channels at once.
int brightest(std::uint32_t p) {
    return std::max({red(p), green(p), blue(p)});
}
// Channels 200, 190, 180 spread by 20 and count as grey; 200, 180, 170 spread by 30 and do not.
bool grey(std::uint32_t p) {
    return brightest(p) - std::min({red(p), green(p), blue(p)}) < 24;
}

// googletest finds this by argument lookup, so it has to stay in the namespace of ArtFile.
void PrintTo(const ArtFile& f, std::ostream* out) {
    *out << f.name;
}

class PanelArtFile : public testing::TestWithParam<ArtFile> {};

TEST_P(PanelArtFile, DecodesAtItsSizeAndDepth) {
    const ArtFile& f = GetParam();
    const Loaded art = load(f.id);
    EXPECT_EQ(art.image.width, f.width);
    EXPECT_EQ(art.image.height, f.height);
    EXPECT_EQ(art.bits, f.bits);
    if (f.bits == 8) {
        EXPECT_GE(art.paletteSize, 1u);
        EXPECT_LE(art.paletteSize, 256u);
    }
}

// Every bitmap is painted for high-density screens too, at the same depth, the film strips
// with the same number of frames.
TEST_P(PanelArtFile, IsPaintedAtTwiceAndThreeTimesItsSize) {
    const ArtFile& f = GetParam();
    for (const int scale : {2, 3}) {
        const Loaded art = load(f.id, scale);
        EXPECT_EQ(art.image.width, f.width * scale) << scale;
        EXPECT_EQ(art.image.height, f.height * scale) << scale;
        EXPECT_EQ(art.bits, f.bits) << scale;
    }
}

TEST_P(PanelArtFile, LoadsAsAnEmbeddedResourceById) {
    const ArtFile& f = GetParam();
    Surface bitmap = loadBitmapResource(f.id);
    ASSERT_NE(bitmap, nullptr);
    int width = 0, height = 0;
    surfaceSize(bitmap, width, height);
    // The size is already copied out, so the surface can go before the checks.
    deleteSurface(bitmap);
    EXPECT_EQ(width, f.width);
    EXPECT_EQ(height, f.height);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, PanelArtFile, testing::ValuesIn(Files),
                         [](const testing::TestParamInfo<ArtFile>& p) {
                             // The id becomes the end of the test name, which must be unique
                             // within the suite.
                             return std::to_string(p.param.id);
                         });

// The knob is drawn transparently: the same pixels must be transparent in every frame (or a
// turn would leave traces), and the ring must light from the lower left, clockwise.
TEST(PanelArt, KnobStripLightsItsRingClockwiseFromTheLowerLeft) {
    const Image strip = load(1005).image;
    ASSERT_EQ(strip.height, 63 * 32);
    for (int frame = 0; frame < 63; ++frame) {
        const int top = frame * 32;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Measured from the pixel's centre to the middle of the frame: the corner pixel is
                // about 21.9 away.
                const double r = std::hypot(x + 0.5 - 16, y + 0.5 - 16);
                const bool transparent = strip.at(x, top + y) == Transparent;
                ASSERT_EQ(transparent, strip.at(x, y) == Transparent)
                    << "frame " << frame << " at " << x << "," << y;
                // Between 15 and 17 lies the rim, where a pixel may be either, as long as it
                // agrees with the first frame.
                if (r > 17) {
                    ASSERT_TRUE(transparent) << "frame " << frame << " at " << x << "," << y;
                } else if (r < 15) {
                    ASSERT_FALSE(transparent) << "frame " << frame << " at " << x << "," << y;
                }
            }
        }
    }
    // Points on the ring, by their share of the sweep from the lower left over the top.
    auto lit = [&](int frame, double share) {
        // With y growing downwards, a growing angle turns clockwise: share 0 is 135 degrees, lower
        // left; 0.5 is 270, the top; 1 is 405, lower right.
        const double a = 0.75 * M_PI + 1.5 * M_PI * share; // clockwise on screen
        const int x = int(16 + 12.9 * std::cos(a)), y = int(16 + 12.9 * std::sin(a));
        const std::uint32_t p = strip.at(x, frame * 32 + y);
        return blue(p) > 200 && blue(p) - red(p) > 30;
    };
    for (const double share : {0.05, 0.3, 0.5, 0.7, 0.95}) {
        // Frame 62 is the full sweep. Share 0.3 gives 18.6, rounded to 19, so the point must be
        // dark in frame 16 and lit in frame 22. The outermost shares give 3 and 59, which just
        // keeps the margin of three inside frames 0 to 62.
        const int reached = int(std::lround(62 * share));
        EXPECT_FALSE(lit(0, share)) << share;
        EXPECT_FALSE(lit(reached - 3, share)) << share;
        EXPECT_TRUE(lit(reached + 3, share)) << share;
        EXPECT_TRUE(lit(62, share)) << share;
    }
}

// The strip's anti-aliased rim is blended with one piece of panel, so the panel under the four
// knobs must look the same.
TEST(PanelArt, PanelIsTheSameUnderEveryKnob) {
    const Image panel = load(1000).image;
    const int lefts[] = {19, 69, 119, 169};
    int worst = 0;
    for (const int left : lefts) {
        for (int y = 162; y < 194; ++y) {
            for (int x = 0; x < 32; ++x) {
                const std::uint32_t a = panel.at(lefts[0] + x, y), b = panel.at(left + x, y);
                // Keeps the largest difference in any channel over all knobs; the first knob is
                // compared with itself and adds 0.
                worst = std::max({worst, std::abs(red(a) - red(b)), std::abs(green(a) - green(b)),
                                  std::abs(blue(a) - blue(b))});
            }
        }
    }
    EXPECT_LE(worst, 6);
}

TEST(PanelArt, SliderHandleIsARoundedCapWithADarkCentreLine) {
    const Image handle = load(1002).image;
    ASSERT_EQ(handle.width, 13);
    for (const auto& [x, y] : {std::pair{0, 0}, {12, 0}, {0, 26}, {12, 26}}) {
        EXPECT_EQ(handle.at(x, y), Transparent) << x << "," << y;
    }
    for (int y = 0; y < 27; ++y) {
        // Column 6 is the middle of 13, and it must be opaque from top to bottom.
        EXPECT_NE(handle.at(6, y), Transparent) << y;
    }
    EXPECT_LT(brightest(handle.at(6, 13)), 60);
    EXPECT_TRUE(grey(handle.at(6, 3)));
    EXPECT_GT(brightest(handle.at(6, 3)), 170);
}

// Off above on, each 11 pixels square.
TEST(PanelArt, ButtonsShowTheirTwoStates) {
    struct Case {
        int id;
        bool (*on)(std::uint32_t);
        bool triangle;
    };
    const Case cases[] = {
        {1003, [](std::uint32_t p) { return green(p) - red(p) > 60 && blue(p) - red(p) > 60; },
         false},
        {1004, [](std::uint32_t p) { return blue(p) - red(p) > 40 && blue(p) > 180; }, true},
    };
    for (const Case& c : cases) {
        const Image b = load(c.id).image;
        ASSERT_EQ(b.height, 22) << c.id;
        // The same spot in both states, away from the centre where the menu button has its dark
        // triangle.
        const std::uint32_t off = b.at(3, 8), on = b.at(3, 11 + 8);
        EXPECT_TRUE(grey(off) && brightest(off) > 120) << c.id;
        EXPECT_TRUE(c.on(on)) << c.id;
        EXPECT_FALSE(c.on(off)) << c.id;
        if (c.triangle) {
            EXPECT_LT(brightest(b.at(5, 5)), 40);
            EXPECT_LT(brightest(b.at(5, 11 + 5)), 40);
        }
    }
}

// A control that draws a bitmap as its background must show what the panel has there.
TEST(PanelArt, ControlBackgroundsMatchThePanelAtTheirRectangles) {
    struct Case {
        int id;
        std::vector<Rect> rects;
    };
    const Case cases[] = {
        {1006,
         {{13, 145, 53, 156}, {63, 145, 103, 156}, {113, 145, 153, 156}, {163, 145, 203, 156}}},
        {1007, {{219, 31, 253, 42}, {259, 31, 293, 42}}},
        {1008, {{113, 116, 188, 126}}},
        {1009, {{15, 31, 200, 106}}},
        // Buttons are drawn 10 pixels square from 11-pixel images: the panel holds the off
        // image whole, so its last row and column line up in either state.
        {1003, {{16, 118, 27, 129}}},
        {1004, {{193, 117, 204, 128}}},
    };
    const Image panel = load(1000).image;
    for (const Case& c : cases) {
        const Image art = load(c.id).image;
        for (const Rect& r : c.rects) {
            for (int y = 0; y < r.bottom - r.top; ++y) {
                for (int x = 0; x < r.right - r.left; ++x) {
                    ASSERT_EQ(art.at(x, y), panel.at(r.left + x, r.top + y))
                        << c.id << " at " << x << "," << y << " for " << r.left << "," << r.top;
                }
            }
        }
        // Relies on the numbering: the fields and the display start at 1006, and the buttons below
        // it are not dark blue in the middle.
        if (c.id >= 1006) {
            const std::uint32_t middle = art.at(art.width / 2, art.height / 2);
            EXPECT_LT(brightest(middle), 80) << c.id;
            EXPECT_GT(blue(middle), red(middle) + 15) << c.id;
        }
    }
}

TEST(PanelArt, PanelHasSliderSlotsAndTitleWhereTheControlsAre) {
    const Image panel = load(1000).image;
    for (const int centre : {235, 275}) {
        // The handle's centre row runs from 57 (top) to 176 (bottom).
        for (int y = 57; y <= 176; ++y) {
            ASSERT_LT(brightest(panel.at(centre, y)), 40) << centre << "," << y;
        }
        // Five pixels beside the slot the panel must be brighter, so an all-dark panel cannot
        // pass.
        EXPECT_GT(brightest(panel.at(centre - 5, 100)), 80);
    }
    int bright = 0;
    for (int y = 7; y < 24; ++y) {
        for (int x = 11; x < 103; ++x) {
            // The comparison adds 0 or 1, so this counts bright pixels among 17 rows of 92.
            bright += brightest(panel.at(x, y)) > 220;
        }
    }
    EXPECT_GT(bright, 60) << "title art in the about box's click area";
}

TEST(PanelArt, AboutPictureLeavesItsVersionAreaDarkForWhiteText) {
    const Image about = load(1001).image;
    for (int y = 150; y < 165; ++y) {
        for (int x = 125; x < 225; ++x) {
            ASSERT_LT(brightest(about.at(x, y)), 110) << x << "," << y;
        }
    }
}

// The layout panel's plate is the code-built panel outside its display window, which it turns
// into a bay with printed parts.
TEST(LayoutPanelArt, ThePlateIsThePanelOutsideTheBay) {
    const Image panel = load(1000).image;
    const Image plate = load(1010).image;
    const Rect bay{15, 31, 200, 106};
    int bayDiffers = 0;
    for (int y = 0; y < panel.height; ++y) {
        for (int x = 0; x < panel.width; ++x) {
            const bool inBay = x >= bay.left && x < bay.right && y >= bay.top && y < bay.bottom;
            if (!inBay) {
                ASSERT_EQ(plate.at(x, y), panel.at(x, y)) << x << "," << y;
            } else {
                bayDiffers += plate.at(x, y) != panel.at(x, y) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(bayDiffers, 1000) << "the bay's parts are printed";
}

// The bay's opaque bitmaps are painted over the plate where they sit: their corner is the
// plate's, and what they show differs from it (segments lit or dark, a scale, a knob, a lamp).
TEST(LayoutPanelArt, OpaqueBayBitmapsStandOnThePlateWhereTheySit) {
    struct Case {
        int id;
        Rect at;
    };
    const Case cases[] = {
        {1011, {153, 34, 198, 45}}, {1012, {153, 34, 198, 45}},
        {1013, {108, 49, 149, 69}}, {1014, {166, 47, 190, 71}}, // each frame
        {1018, {119, 73, 130, 84}},
    };
    const Image plate = load(1010).image;
    for (const Case& c : cases) {
        const Image art = load(c.id).image;
        const int w = c.at.right - c.at.left, h = c.at.bottom - c.at.top;
        ASSERT_EQ(art.width, w) << c.id;
        ASSERT_EQ(art.height % h, 0) << c.id;
        for (int frame = 0; frame < art.height / h; ++frame) {
            int differs = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    differs += art.at(x, frame * h + y) != plate.at(c.at.left + x, c.at.top + y);
                }
            }
            EXPECT_EQ(art.at(0, frame * h), plate.at(c.at.left, c.at.top)) << c.id << " " << frame;
            EXPECT_GT(differs, w * h / 8) << c.id << " frame " << frame;
        }
    }
    // Lit and dark meters differ; the strip's first and last frames differ.
    EXPECT_NE(load(1011).image.pixels, load(1012).image.pixels);
    const Image strip = load(1014).image;
    const std::ptrdiff_t frame = 24 * 24;
    EXPECT_FALSE(
        std::equal(strip.pixels.begin(), strip.pixels.begin() + frame, strip.pixels.end() - frame));
}

// The small knobs' dot and the horizontal slider's cap are drawn transparently: their corners
// are the key colour, their middle is not.
TEST(LayoutPanelArt, HandlesAreKeyedAroundTheirShape) {
    for (const int id : {1015, 1016}) {
        const Image art = load(id).image;
        EXPECT_EQ(art.at(0, 0), Transparent) << id;
        EXPECT_EQ(art.at(art.width - 1, art.height - 1), Transparent) << id;
        EXPECT_NE(art.at(art.width / 2, art.height / 2), Transparent) << id;
    }
}

} // namespace
} // namespace gravelmor::platform::raster
