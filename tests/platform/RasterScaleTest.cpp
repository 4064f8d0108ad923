// The raster device at a scale: everything is drawn at the scaled size in device pixels while
// every coordinate stays in panel pixels.
#include "platform/Resources.h"
#include "platform/raster/Raster.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace gravelmor::platform::raster {
namespace {

constexpr std::uint32_t White = 0xFFFFFF;
constexpr std::uint32_t Red = 0xFF0000;

// Device rows of an image as '#' (the colour) and '.' (anything else).
std::vector<std::string> picture(const Image& image, std::uint32_t colour) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            row += image.at(x, y) == colour ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(RasterScale, DeviceCoordinatesRoundToTheNearestPixelAndStayInRange) {
    struct Case {
        std::int64_t panel;
        double scale;
        int device;
    } cases[] = {
        {0, 1.5, 0},   {1, 1.5, 2},   {2, 1.5, 3},     {3, 1.25, 4},
        {-3, 2.0, -6}, {7, 1.75, 12}, {311, 2.0, 622}, {std::int64_t(1) << 40, 3.0, 1 << 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(deviceCoordinate(c.panel, c.scale), c.device) << c.panel << " at " << c.scale;
    }
}

TEST(RasterScale, FillsAndLinesCoverTheDeviceCellsOfTheirPanelPixels) {
    Image image(8, 6, White);
    RasterDevice device(&image, 2.0);
    Brush red = createSolidBrush(0x0000FF); // ColorRef: red in the low byte
    device.fillRect({1, 0, 3, 1}, red);
    Pen pen = createPen(PenStyle::Solid, 1, 0x0000FF);
    device.selectPen(pen);
    device.moveTo(0, 2);
    device.lineTo(3, 2); // the end point stays unpainted, as at scale 1
    EXPECT_EQ(picture(image, Red), (std::vector<std::string>{
                                       "..####..",
                                       "..####..",
                                       "........",
                                       "........",
                                       "######..",
                                       "######..",
                                   }));
    EXPECT_EQ(device.pixel(1, 0), 0x0000FFu);
    EXPECT_EQ(device.pixel(0, 0), 0xFFFFFFu);
    deleteBrush(red);
    device.selectPen(nullPen());
    deletePen(pen);
}

TEST(RasterScale, SlantedLinesAreDrawnAtTheDeviceResolution) {
    Image image(8, 8, White);
    RasterDevice device(&image, 2.0);
    Pen pen = createPen(PenStyle::Solid, 1, 0x0000FF);
    device.selectPen(pen);
    device.moveTo(0, 0);
    device.lineTo(4, 4);
    // A diagonal of two-pixel squares one device pixel apart, not a staircase of 2 x 2 blocks.
    const std::vector<std::string> rows = picture(image, Red);
    EXPECT_EQ(rows[0], "##......");
    EXPECT_EQ(rows[1], "###.....");
    EXPECT_EQ(rows[2], ".###....");
    device.selectPen(nullPen());
    deletePen(pen);
}

TEST(RasterScale, TextIsRenderedAtTheScaledSize) {
    Font font = createFont([] {
        FontDescription d;
        d.face = "Arial";
        d.height = -9;
        return d;
    }());
    auto inkWidth = [&](double scale) {
        Image image(deviceCoordinate(60, scale), deviceCoordinate(12, scale), White);
        RasterDevice device(&image, scale);
        device.selectFont(font);
        device.setBackgroundMode(BackgroundMode::Transparent);
        device.drawText("Drive", {0, 0, 60, 12}, TextLeft);
        int left = image.width, right = -1;
        int shades = 0;
        std::vector<bool> seen(256);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::uint32_t p = image.at(x, y);
                if (p != White) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    if (!seen[p & 0xFF]) {
                        seen[p & 0xFF] = true;
                        ++shades;
                    }
                }
            }
        }
        return std::pair{right - left + 1, shades};
    };
    const auto [one, oneShades] = inkWidth(1.0);
    const auto [two, twoShades] = inkWidth(2.0);
    EXPECT_NEAR(two, 2 * one, 3);
    // Anti-aliased glyph edges, not the 1x glyphs' pixels doubled.
    EXPECT_GT(twoShades, 2);
    EXPECT_GT(oneShades, 2);
    deleteFont(font);
}

TEST(RasterScale, SurfacesOfAScaledDeviceHoldItsScaleAndCopyPixelForPixel) {
    Image window(20, 20, White);
    RasterDevice screen(&window, 2.0);
    Surface surface = createSurface(&screen, 5, 3);
    int width = 0, height = 0;
    surfaceSize(surface, width, height);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    ASSERT_EQ(surface->image.width, 10);
    ASSERT_EQ(surface->image.height, 6);
    for (int i = 0; i < 60; ++i) {
        surface->image.pixels[std::size_t(i)] = std::uint32_t(i);
    }
    {
        RasterDevice memory;
        memory.selectSurface(surface);
        EXPECT_EQ(memory.scale(), 2.0);
        screen.copyFrom(1, 2, 4, 2, memory, 1, 1);
    }
    // Panel block (1, 1) of size 4 x 2 is device block (2, 2) of size 8 x 4, put at (2, 4).
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(window.at(2 + x, 4 + y), std::uint32_t((2 + y) * 10 + 2 + x));
        }
    }
    EXPECT_EQ(window.at(1, 4), White);
    EXPECT_EQ(window.at(10, 4), White);
    deleteSurface(surface);
}

// At 1.5 a panel pixel is one or two device pixels: a block two device pixels wide here whose
// source block is one wide repeats the source's column, and one narrower takes what fits.
TEST(RasterScale, BlocksOfOneFractionalScaleThatDifferByAPixelAreFilledFromTheSource) {
    Image window(6, 6, White);
    RasterDevice screen(&window, 1.5);
    Surface surface = createSurface(&screen, 4, 4);
    ASSERT_EQ(surface->image.width, 6);
    for (int i = 0; i < 36; ++i) {
        surface->image.pixels[std::size_t(i)] = std::uint32_t(i);
    }
    {
        RasterDevice memory;
        memory.selectSurface(surface);
        // Device block (0, 0, 2, 2) from the source's (2, 2, 1, 1).
        screen.copyFrom(0, 0, 1, 1, memory, 1, 1);
        // Device block (2, 2, 1, 1) from the source's (0, 0, 2, 2): its first pixel.
        screen.copyFrom(1, 1, 1, 1, memory, 0, 0);
    }
    const std::uint32_t s22 = 2 * 6 + 2;
    EXPECT_EQ(window.at(0, 0), s22);
    EXPECT_EQ(window.at(1, 0), s22);
    EXPECT_EQ(window.at(0, 1), s22);
    EXPECT_EQ(window.at(1, 1), s22);
    EXPECT_EQ(window.at(2, 2), 0u);
    EXPECT_EQ(window.at(3, 2), White);
    EXPECT_EQ(window.at(2, 3), White);
    deleteSurface(surface);
}

class RasterScaleArt : public ::testing::Test {
protected:
    static constexpr int Id = 7101;
    void TearDown() override { unregisterBitmapResource(Id); }
};

TEST_F(RasterScaleArt, TheArtForTheScaleIsChosenElseTheNextLargerFilteredDown) {
    registerBitmapImage(Id, Image(4, 2, 0x101010));
    // Without larger art the 1x art is enlarged to the device size.
    Surface enlarged = loadBitmapResource(Id, 2.0);
    ASSERT_NE(enlarged, nullptr);
    EXPECT_EQ(enlarged->image.width, 8);
    EXPECT_EQ(enlarged->image.height, 4);
    EXPECT_EQ(enlarged->width, 4);
    EXPECT_EQ(enlarged->height, 2);
    EXPECT_EQ(enlarged->image.at(7, 3), 0x101010u);
    deleteSurface(enlarged);

    registerBitmapImage(Id, Image(8, 4, 0x202020), 2);
    registerBitmapImage(Id, Image(12, 6, 0x303030), 3);
    struct Case {
        double scale;
        int width, height;
        std::uint32_t colour;
    } cases[] = {{1.0, 4, 2, 0x101010},  {1.5, 6, 3, 0x202020},  {2.0, 8, 4, 0x202020},
                 {2.5, 10, 5, 0x303030}, {3.0, 12, 6, 0x303030}, {4.0, 16, 8, 0x303030}};
    for (const Case& c : cases) {
        Surface s = loadBitmapResource(Id, c.scale);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->image.width, c.width) << c.scale;
        EXPECT_EQ(s->image.height, c.height) << c.scale;
        EXPECT_EQ(s->image.at(c.width - 1, c.height - 1), c.colour) << c.scale;
        int w = 0, h = 0;
        surfaceSize(s, w, h);
        EXPECT_EQ(w, 4);
        EXPECT_EQ(h, 2);
        deleteSurface(s);
    }
}

TEST(RasterScaleResample, AveragesTheBoxAndKeepsTheKeyWhereItCoversMost) {
    // Two output pixels from four columns and two rows.
    Image big(4, 2, 0);
    const std::uint32_t top[] = {White, White, White, 0xC8C8C8};
    const std::uint32_t bottom[] = {White, 0x646464, 0x0000C8, 0x0000C8};
    for (int x = 0; x < 4; ++x) {
        big.at(x, 0) = top[x];
        big.at(x, 1) = bottom[x];
    }
    const Image half = resample(big, 2, 1, White);
    ASSERT_EQ(half.width, 2);
    // Three quarters key: the key.
    EXPECT_EQ(half.at(0, 0), White);
    // One quarter key: the other three averaged without it.
    EXPECT_EQ(half.at(1, 0), 0x4343C8u);
    // An average that lands on the key is moved off it.
    Image pale(2, 1, 0);
    pale.at(0, 0) = 0xFFFFFE;
    pale.at(1, 0) = 0xFFFFFC;
    EXPECT_EQ(resample(pale, 1, 1, 0xFFFFFD).at(0, 0), 0xFEFEFCu);
}

} // namespace
} // namespace gravelmor::platform::raster
