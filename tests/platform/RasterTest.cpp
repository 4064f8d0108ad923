/*
 * Checks the software rasteriser by drawing into small in-memory images and comparing their
 * pixels, with no window or server involved. A typical test creates a pen, brush or font handle,
 * uses it on a device that draws into an image, and then reads the image back. Colours are built
 * with makeColorRef or are plain white, while images hold 0xRRGGBB words, so inputs and expected
 * values can look different. The last test writes an image to disk and reads it back through
 * libpng.
 */
#include "platform/raster/Raster.h"

#include "platform/headless/Headless.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <png.h>
#include <string>
#include <tuple>
#include <vector>

namespace gravelmor::platform::raster {
namespace {

// A negative height asks for a character height and not a cell height, as in Windows font
// descriptions, so the measured cell may be taller than the number given.
FontDescription font(const char* face, int height, int weight = 400) {
    FontDescription d;
    d.face = face;
    d.height = height;
    d.weight = weight;
    return d;
}

TEST(RasterFonts, ArialResolvesToAMetricCompatibleSansFace) {
    const ResolvedFace regular = resolveFace(font("Arial", -12));
    EXPECT_EQ(regular.family, "Liberation Sans");
    const ResolvedFace bold = resolveFace(font("Arial", -12, 700));
    EXPECT_EQ(bold.family, "Liberation Sans");
    EXPECT_NE(bold.file, regular.file); // the bold face, not the regular one
}

TEST(RasterFonts, SymbolResolvesToASymbolFaceOrTheSansFace) {
    const ResolvedFace symbol = resolveFace(font("Symbol", -13));
    const bool symbolFace = symbol.family.find("Symbol") != std::string::npos ||
                            symbol.family.find("symbol") != std::string::npos;
    // Installed fonts vary between machines, so a family with symbol in its name passes as it is;
    // otherwise the answer must be the very file that Arial gives at the same height.
    if (!symbolFace) {
        EXPECT_EQ(symbol.file, resolveFace(font("Arial", -13)).file);
    }
}

TEST(RasterFonts, TextExtentGrowsWithTextAndSize) {
    Font small = createFont(font("Arial", -9));
    Font big = createFont(font("Arial", -18));
    const TextExtent a = measureText(small, "Mid");
    const TextExtent b = measureText(small, "Mid Mid");
    const TextExtent c = measureText(big, "Mid");
    EXPECT_GT(a.width, 0);
    EXPECT_GT(b.width, a.width);
    EXPECT_GT(c.width, a.width);
    EXPECT_GT(c.height, a.height);
    // The cell is at least the requested character height.
    EXPECT_GE(a.height, 9);
    EXPECT_GE(c.height, 18);
    EXPECT_EQ(measureText(small, "").width, 0);
    deleteFont(small);
    deleteFont(big);
}

TEST(RasterFonts, BoldTextIsWiderOrHeavier) {
    Image normalImage(80, 20, 0);
    Image boldImage(80, 20, 0);
    for (auto [image, weight] : {std::pair{&normalImage, 400}, std::pair{&boldImage, 700}}) {
        RasterDevice device(image);
        Font f = createFont(font("Arial", -12, weight));
        device.selectFont(f);
        device.setTextColor(0xFFFFFF);
        device.setBackgroundMode(BackgroundMode::Transparent);
        device.drawText("Gain", {0, 0, 80, 20}, TextSingleLine);
        deleteFont(f);
    }
    // White text on black makes the low byte of a pixel its share of ink, so the sums compare
    // stroke weight even where the widths are equal.
    long normalInk = 0;
    long boldInk = 0;
    for (std::size_t i = 0; i < normalImage.pixels.size(); ++i) {
        normalInk += normalImage.pixels[i] & 0xFF;
        boldInk += boldImage.pixels[i] & 0xFF;
    }
    EXPECT_GT(normalInk, 0);
    EXPECT_GT(boldInk, normalInk);
}

// Dotted pens paint their gaps with the background colour in opaque mode, as the Windows
// device does; off-screen devices start out opaque.
TEST(RasterDevice, DottedGapsFollowTheBackgroundMode) {
    for (BackgroundMode mode : {BackgroundMode::Transparent, BackgroundMode::Opaque}) {
        Image image(24, 1, 0x0000FF);
        RasterDevice device(&image);
        Pen pen = createPen(PenStyle::Dotted, 1, makeColorRef(255, 0, 0));
        device.selectPen(pen);
        device.setBackgroundMode(mode);
        device.setBackgroundColor(makeColorRef(0, 255, 0));
        device.moveTo(0, 0);
        device.lineTo(24, 0);
        int red = 0;
        int green = 0;
        int untouched = 0;
        for (std::uint32_t p : image.pixels) {
            red += p == 0xFF0000 ? 1 : 0;
            green += p == 0x00FF00 ? 1 : 0;
            untouched += p == 0x0000FF ? 1 : 0;
        }
        // The 24 pixels divide into 12 for the dots and 12 for the gaps. The image starts blue, so
        // a gap counted as blue was left alone and one counted as green was painted.
        EXPECT_EQ(red, 12);
        EXPECT_EQ(mode == BackgroundMode::Opaque ? green : untouched, 12);
        device.selectPen(nullPen());
        deletePen(pen);
    }
}

TEST(RasterDevice, DrawingOutsideTheSurfaceIsClipped) {
    Image image(10, 10, 0);
    RasterDevice device(&image);
    Brush brush = createSolidBrush(0xFFFFFF);
    device.fillRect({-5, -5, 3, 2}, brush);
    device.fillRect({8, 8, 100, 100}, brush);
    Pen pen = createPen(PenStyle::Solid, 1, 0xFFFFFF);
    device.selectPen(pen);
    device.moveTo(-20, 5);
    device.lineTo(30, 5);
    device.selectPen(nullPen());
    deletePen(pen);
    deleteBrush(brush);
    int painted = 0;
    for (std::uint32_t p : image.pixels) {
        painted += p ? 1 : 0;
    }
    // Right and bottom edges are exclusive. The first fill keeps columns 0 to 2 of rows 0 and 1,
    // the second a 2 by 2 corner, and the line the whole of row 5: 6 + 4 + 10 = 20, with no pixel
    // shared.
    EXPECT_EQ(painted, 3 * 2 + 2 * 2 + 10);
    EXPECT_EQ(device.pixel(-1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(device.pixel(10, 0), 0xFFFFFFFFu);
}

// A line towards or from a point far off the surface paints what a line of the same direction
// just across the surface paints, whatever the distance, down to the ends of the integer range.
TEST(RasterDevice, FarAwayLineEndsPaintOnlyTheVisiblePart) {
    struct FarCase {
        DevicePoint farFrom, farTo, nearFrom, nearTo;
    };
    constexpr int Min = std::numeric_limits<int>::min();
    constexpr int Max = std::numeric_limits<int>::max();
    // Both lines of a case have one slope, such as 2^30 over 2^29 beside 64 over 32. Between Min
    // and Max the difference is 2^32 - 1, which does not fit an int, so a plain int subtraction
    // would overflow.
    const std::vector<FarCase> cases = {
        {{2, 3}, {2 + (1 << 30), 3 + (1 << 29)}, {2, 3}, {66, 35}},
        {{-(1 << 30), -(1 << 29)}, {20, 10}, {-40, -20}, {20, 10}},
        {{Min, Min}, {Max, Max}, {-10, -10}, {50, 50}},
        {{Max, 7}, {Min, 7}, {50, 7}, {-10, 7}},
        {{30, 5}, {30, Max}, {30, 5}, {30, 60}},
    };
    for (const FarCase& c : cases) {
        Image far(40, 40, 0x0000FF);
        Image near(40, 40, 0x0000FF);
        for (auto [image, from, to] :
             {std::tuple{&far, c.farFrom, c.farTo}, std::tuple{&near, c.nearFrom, c.nearTo}}) {
            RasterDevice device(image);
            Pen pen = createPen(PenStyle::Solid, 1, 0xFFFFFF);
            device.selectPen(pen);
            device.moveTo(from.x, from.y);
            device.lineTo(to.x, to.y);
            device.selectPen(nullPen());
            deletePen(pen);
        }
        EXPECT_EQ(far.pixels, near.pixels)
            << c.farFrom.x << "," << c.farFrom.y << " to " << c.farTo.x << "," << c.farTo.y;
        // Two blank images would also be equal, so something must have been painted.
        EXPECT_NE(std::count(far.pixels.begin(), far.pixels.end(), 0xFFFFFFu), 0);
    }
}

TEST(RasterDevice, CopiesClipToBothSurfacesAndHandleOverlap) {
    Image image(8, 1);
    for (int x = 0; x < 8; ++x) {
        image.at(x, 0) = std::uint32_t(x + 1);
    }
    auto memory = createMemoryDevice(nullptr);
    Surface surface = new SurfaceObject(image);
    Surface previous = memory->selectSurface(surface);
    // Overlapping copy within one surface, to the right and back to the left.
    memory->copyFrom(2, 0, 5, 1, *memory, 0, 0);
    // Pixels 0 to 4 land on 2 to 6. Copied in place from left to right, the third read would
    // already see a written pixel and the row would end as 1 2 1 2 1 2 1 8.
    EXPECT_EQ(surface->image.pixels, (std::vector<std::uint32_t>{1, 2, 1, 2, 3, 4, 5, 8}));
    memory->copyFrom(0, 0, 6, 1, *memory, 2, 0);
    EXPECT_EQ(surface->image.pixels, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 8, 5, 8}));

    // A block hanging over the source's edges copies only what exists.
    Image target(4, 1, 0xABCDEF);
    RasterDevice window(&target);
    window.copyFrom(-1, 0, 6, 1, *memory, 5, 0);
    // Column -1 would take source column 5 and is dropped; columns 0 and 1 take 6 and 7, and the
    // rest have no source, so they keep their colour.
    EXPECT_EQ(target.pixels, (std::vector<std::uint32_t>{5, 8, 0xABCDEF, 0xABCDEF}));
    memory->selectSurface(previous);
    deleteSurface(surface);
}

TEST(RasterDevice, SurfacesAreCountedUntilDeleted) {
    const int before = liveSurfaceCount();
    Surface a = createSurface(nullptr, 3, 3);
    Surface empty = createSurface(nullptr, 0, 0);
    ASSERT_NE(empty, nullptr);
    // A surface of zero size is a real object and is counted, while a negative size gives null and
    // leaves the count alone.
    EXPECT_EQ(createSurface(nullptr, -1, 3), nullptr);
    EXPECT_EQ(liveSurfaceCount(), before + 2);
    deleteSurface(a);
    deleteSurface(empty);
    EXPECT_EQ(liveSurfaceCount(), before);
}

TEST(HeadlessPng, WritesTheImageAsRgb) {
    Image image(3, 2);
    image.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
    const std::string path =
        (std::filesystem::temp_directory_path() / "gravelmor-headless-png-test.png").string();
    ASSERT_TRUE(headless::writePng(image, path));
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str()));
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    // Pixel 3 opens the second row, so its bytes start at 3 * 3 = 9; three different values there
    // show the channel order.
    EXPECT_EQ(rgb[9], 0x12);
    EXPECT_EQ(rgb[10], 0x34);
    EXPECT_EQ(rgb[11], 0x56);
    EXPECT_EQ(rgb[2], 0x00);
    std::remove(path.c_str());
    EXPECT_FALSE(headless::writePng(Image(), path));
}

} // namespace
} // namespace gravelmor::platform::raster
