// The painted panel against committed pictures of it (golden/). Outside the text fields every
// pixel must match exactly; inside them glyph edges may differ, because anti-aliased text
// depends on the FreeType and font versions of the machine: there each channel may be off by
// up to GlyphTolerance. Set GRAVELMOR_UPDATE_GOLDEN=1 to write the pictures anew.
#include "PanelSnapshot.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <png.h>
#include <string>

namespace gravelmor::panel {
namespace {

using platform::raster::Image;

// The limit applies to the worst channel of a pixel, on a scale of 0 to 255: a difference of 96
// passes and 97 fails.
constexpr int GlyphTolerance = 96;

// Where the panel draws text: the six value fields, the style menu and the about box's line.
constexpr gui::Rect TextAreas[] = {
    {13, 145, 53, 156}, {63, 145, 103, 156}, {113, 145, 153, 156}, {163, 145, 203, 156},
    {219, 31, 253, 42}, {259, 31, 293, 42},  {113, 116, 188, 126}, {125, 150, 225, 165},
};

// Right and bottom edges are outside, as in the drawing code's rectangles: {13, 145, 53, 156}
// covers columns 13 to 52 and rows 145 to 155.
bool inTextArea(int x, int y) {
    for (const gui::Rect& r : TextAreas) {
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            return true;
        }
    }
    return false;
}

// Answers false when the file cannot be opened or decoded, and then leaves out as it was.
bool readPng(const std::string& path, Image& out) {
    png_image png{};
    // libpng checks this field at the start of the read and refuses a structure without it.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return false;
    }
    // The format must be set after the header is read and before the buffer is sized. It makes
    // libpng deliver three bytes per pixel whatever the file holds, which the loop below counts
    // on.
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    out = Image(int(png.width), int(png.height));
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        // Packs red, green and blue in the image's own order, 0xRRGGBB. Pixel 2, for example,
        // starts at byte 6.
        out.pixels[i] =
            std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    return true;
}

// Takes the largest difference of the three colour channels, not their sum: 0x102030 against
// 0x102835 gives 8. Bits above the 24 colour bits are ignored.
int channelDifference(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16}) {
        const int d = std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

struct GoldenCase {
    const char* name;
    int program;
    float scale = 1.0f;
};

class GoldenImage : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenImage, ThePanelLooksAsCommitted) {
    const GoldenCase& c = GetParam();
    test::PanelHost panel;
    const Image actual = test::snapshot(panel, c.program, c.scale);
    const std::string golden = std::string(GRAVELMOR_GOLDEN_DIR) + "/" + c.name + ".png";
    const std::string written = std::string(GRAVELMOR_ACTUAL_DIR) + "/" + c.name + ".png";
    platform::headless::writePng(actual, written);
    if (const char* update = std::getenv("GRAVELMOR_UPDATE_GOLDEN"); update && *update == '1') {
        ASSERT_TRUE(platform::headless::writePng(actual, golden));
        GTEST_SKIP() << "wrote " << golden;
    }
    Image expected;
    ASSERT_TRUE(readPng(golden, expected)) << "cannot read " << golden;
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    int exactMisses = 0;
    int glyphMisses = 0;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const int d = channelDifference(actual.at(x, y), expected.at(x, y));
            if (d == 0) {
                continue;
            }
            if (!inTextArea(int(x / c.scale), int(y / c.scale))) {
                if (++exactMisses <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                  << actual.at(x, y) << ", committed " << expected.at(x, y);
                }
            } else if (d > GlyphTolerance && ++glyphMisses <= 5) {
                ADD_FAILURE() << "text pixel (" << x << ", " << y << ") differs by " << d;
            }
        }
    }
    EXPECT_EQ(exactMisses, 0) << "the picture drawn is in " << written;
    EXPECT_EQ(glyphMisses, 0) << "the picture drawn is in " << written;
}

// At scale 2 the text and the knobs are drawn at the device's resolution, not enlarged: an
// enlarged picture is made of uniform 2 x 2 blocks, a drawn one has edges inside them.
TEST(GoldenImageAtTwo, TextAndKnobsAreDrawnNotEnlarged) {
    Image doubled;
    {
        test::PanelHost panel;
        doubled = test::snapshot(panel, 4, 2.0f);
    }
    ASSERT_EQ(doubled.width, 622);
    struct Area {
        const char* what;
        gui::Rect rect;
    } areas[] = {{"the Drive field's text", {163, 145, 203, 156}},
                 {"the style menu's text", {113, 116, 188, 126}},
                 {"the Drive knob", {169, 162, 201, 194}}};
    for (const Area& area : areas) {
        int blocks = 0;
        int drawn = 0;
        for (int y = area.rect.top; y < area.rect.bottom; ++y) {
            for (int x = area.rect.left; x < area.rect.right; ++x) {
                const std::uint32_t p = doubled.at(2 * x, 2 * y);
                const bool uniform = doubled.at(2 * x + 1, 2 * y) == p &&
                                     doubled.at(2 * x, 2 * y + 1) == p &&
                                     doubled.at(2 * x + 1, 2 * y + 1) == p;
                ++blocks;
                drawn += uniform ? 0 : 1;
            }
        }
        // Edges run through a good part of the blocks of text and of a knob's rim and pointer.
        EXPECT_GT(drawn * 10, blocks) << area.what << ": " << drawn << " of " << blocks;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, GoldenImage,
                         ::testing::Values(GoldenCase{"default", 0}, GoldenCase{"come-to-papa", 4},
                                           GoldenCase{"default@1.5x", 0, 1.5f},
                                           GoldenCase{"come-to-papa@1.5x", 4, 1.5f},
                                           GoldenCase{"default@2x", 0, 2.0f},
                                           GoldenCase{"come-to-papa@2x", 4, 2.0f}),
                         [](const auto& param) {
                             std::string name = param.param.name;
                             std::erase_if(name, [](char c) { return c == '-' || c == '.'; });
                             std::replace(name.begin(), name.end(), '@', '_');
                             return name;
                         });

} // namespace
} // namespace gravelmor::panel
