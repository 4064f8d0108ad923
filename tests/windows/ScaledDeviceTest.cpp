// The GDI device at a scale: every coordinate in panel pixels, everything drawn at the scaled
// size on the device pixels of its panel pixels.
#include "platform/Resources.h"
#include "platform/win32/Gdi.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace gravelmor::platform::win32 {
namespace {

constexpr int PatternId = 3003; // 16 x 12, every pixel its own colour
// Red sits in the low byte, as in a Windows COLORREF, so these values compare directly with what
// GetPixel returns.
constexpr ColorRef Red = 0x0000FF;
constexpr ColorRef White = 0xFFFFFF;

// A memory context over a white bitmap of the size in device pixels.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height) {
        ScreenDc screen;
        dc_ = CreateCompatibleDC(screen.get());
        // Made compatible with the screen and not with dc_: a new memory context holds a
        // monochrome bitmap, and one made to match it would lose the colours.
        bitmap_ = CreateCompatibleBitmap(screen.get(), width, height);
        // The context's first bitmap is kept because the destructor has to put it back.
        previous_ = SelectObject(dc_, bitmap_);
        const RECT all{0, 0, width, height};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        // A bitmap can't be deleted while a context has it selected, so the old one goes back in
        // first.
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would own the same handles and delete them a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    // Device rows as '#' (the colour) and '.' (anything else).
    std::vector<std::string> picture(ColorRef colour) const {
        std::vector<std::string> rows;
        for (int y = 0; y < height_; ++y) {
            std::string row;
            for (int x = 0; x < width_; ++x) {
                row += GetPixel(dc_, x, y) == colour ? '#' : '.';
            }
            rows.push_back(row);
        }
        return rows;
    }
    // GetPixel goes through the context's transform: with a device at scale 2 still in place, (3,
    // 1) would read device pixel (6, 2).
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

TEST(ScaledGdiDevice, FillsAndLinesCoverTheDeviceCellsOfTheirPanelPixels) {
    Canvas canvas(12, 8);
    {
        // The inner block ends the device before the picture is read, while the canvas that owns
        // the context lives on.
        GdiDevice device(canvas.dc(), GdiDevice::Kind::Borrowed, 2.0);
        Brush red = createSolidBrush(Red);
        // Right and bottom are exclusive: panel pixels 1 and 2 of row 0, which are device columns
        // 2 to 5 of rows 0 and 1.
        device.fillRect({1, 0, 3, 1}, red);
        // Panel pixel 6 would start at device column 12, past the canvas, so only pixel 5 shows in
        // the picture, as columns 10 and 11.
        device.fillRect({6, 1, 4, 0}, red); // reversed: panel pixels 5 and 6
        Pen pen = createPen(PenStyle::Solid, 1, Red);
        Pen previous = device.selectPen(pen);
        device.moveTo(0, 2);
        device.lineTo(3, 2); // the end point stays unpainted, as at scale 1
        device.moveTo(5, 3);
        device.lineTo(5, 1);
        // The device reads in panel pixels too: (1, 0) lies in the filled cell that starts at
        // device column 2.
        EXPECT_EQ(device.pixel(1, 0), Red);
        EXPECT_EQ(device.pixel(0, 0), White);
        device.selectPen(previous);
        deletePen(pen);
        deleteBrush(red);
    }
    // The reversed fill covers panel pixels 5 and 6 of row 1; the vertical line rows 3 and 2.
    EXPECT_EQ(canvas.picture(Red), (std::vector<std::string>{
                                       "..####......",
                                       "..####......",
                                       "..........##",
                                       "..........##",
                                       "######....##",
                                       "######....##",
                                       "..........##",
                                       "..........##",
                                   }));
}

TEST(ScaledGdiDevice, DotsKeepTheirLengthInPanelPixels) {
    Canvas canvas(24, 2);
    {
        GdiDevice device(canvas.dc(), GdiDevice::Kind::Borrowed, 2.0);
        Pen pen = createPen(PenStyle::Dotted, 1, Red);
        Pen previous = device.selectPen(pen);
        device.moveTo(0, 0);
        device.lineTo(12, 0);
        device.selectPen(previous);
        deletePen(pen);
    }
    // Three panel pixels painted and three left out, each run doubled to six device pixels.
    EXPECT_EQ(canvas.picture(Red)[0], "######......######......");
}

TEST(ScaledGdiDevice, TextIsTheFontAtTheScaledSize) {
    auto draw = [](double scale, int height) {
        Canvas canvas(120, 40);
        {
            GdiDevice device(canvas.dc(), GdiDevice::Kind::Borrowed, scale);
            FontDescription description;
            description.height = height;
            description.face = "Arial";
            // Smoothed glyph edges would be blends of red and white, which picture() counts as
            // unpainted; without them each pixel is plainly text or not.
            description.quality = FontQuality::NonAntialiased;
            Font font = createFont(description);
            Font previous = device.selectFont(font);
            device.setBackgroundMode(BackgroundMode::Transparent);
            device.setTextColor(Red);
            // The rectangle is divided by the scale so that both runs lay out in the same 120 by
            // 40 device pixels: at scale 2 it is 60 by 20.
            device.drawText("Drive 42", {0, 0, int(120 / scale), int(40 / scale)},
                            TextLeft | TextSingleLine);
            device.selectFont(previous);
            deleteFont(font);
        }
        // Read with the device gone: its transform would pick panel pixels.
        return canvas.picture(Red);
    };
    const std::vector<std::string> scaled = draw(2.0, -11);
    EXPECT_EQ(scaled, draw(1.0, -22));
    // Keeps the equality above from passing on empty pictures or on a scale that is ignored, since
    // either would make these two equal as well.
    EXPECT_NE(scaled, draw(1.0, -11));
}

TEST(ScaledGdiDevice, SurfacesHoldTheScaleAndCopyPixelForPixel) {
    Canvas canvas(12, 8);
    // Held by pointer so that it can be ended by hand before the canvas is read, yet after the
    // surface and memory device made from it are done.
    auto window = std::make_unique<GdiDevice>(canvas.dc(), GdiDevice::Kind::Borrowed, 2.0);
    Surface surface = createSurface(window.get(), 5, 3);
    ASSERT_NE(surface, nullptr);
    int width = 0;
    int height = 0;
    surfaceSize(surface, width, height);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    BITMAP description{};
    // Asks GDI for the bitmap itself: surfaceSize answers in panel pixels, while the storage is
    // twice that each way.
    ASSERT_NE(GetObjectA(native(surface), sizeof description, &description), 0);
    EXPECT_EQ(description.bmWidth, 10);
    EXPECT_EQ(description.bmHeight, 6);
    {
        std::unique_ptr<Device> memory = createMemoryDevice(window.get());
        ASSERT_NE(memory, nullptr);
        // The surface selected before is kept and put back at the end of the block, so that the
        // test's own is free to be deleted.
        Surface stock = memory->selectSurface(surface);
        EXPECT_EQ(memory->scale(), 2.0);
        // One device pixel of its own in the surface, below what a panel pixel covers.
        auto* gdi = static_cast<GdiDevice*>(memory.get());
        Brush white = createSolidBrush(White);
        memory->fillRect({0, 0, 5, 3}, white);
        deleteBrush(white);
        XFORM identity{1, 0, 0, 1, 0, 0};
        XFORM saved{};
        GetWorldTransform(gdi->dc(), &saved);
        // With the identity in place SetPixel takes device coordinates; under the scale (3, 1)
        // would mean a panel pixel. The saved transform must return before copyFrom, which counts
        // in panel pixels.
        SetWorldTransform(gdi->dc(), &identity);
        SetPixel(gdi->dc(), 3, 1, Red);
        SetWorldTransform(gdi->dc(), &saved);
        // Source panel (1, 0) starts at device (2, 0), so the red pixel lies one right and one
        // down from it; the target (2, 1) starts at device (4, 2), which gives (5, 3).
        window->copyFrom(2, 1, 3, 2, *memory, 1, 0);
        memory->selectSurface(stock);
    }
    deleteSurface(surface);
    window.reset();
    // Device pixel (3, 1) of the surface is panel (1, 0): it lands at device (5, 3).
    std::vector<std::string> picture = canvas.picture(Red);
    EXPECT_EQ(picture[3], ".....#......");
    // A copy that went by whole panel pixels could not keep one half of a cell red and leave the
    // row above it blank.
    EXPECT_EQ(picture[2], "............");
}

TEST(ScaledGdiDevice, ArtWithoutALargerPaintingIsEnlargedAndCopiedThroughItsMask) {
    Surface image = loadBitmapResource(PatternId, 2.0);
    ASSERT_NE(image, nullptr);
    int width = 0;
    int height = 0;
    // Even when loaded for scale 2 the image gives its size in panel pixels, so callers use the
    // same numbers at each scale.
    surfaceSize(image, width, height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 12);
    Surface plain = loadBitmapResource(PatternId);
    ASSERT_NE(plain, nullptr);
    Canvas reference(16, 12);
    {
        GdiDevice device(reference.dc(), GdiDevice::Kind::Borrowed);
        // No mask here: the unscaled picture in full is the reference for each colour below.
        maskedCopy(device, 0, 0, 16, 12, plain, nullptr, 0, 0);
    }
    // No other pixel of the pattern has this colour, so the mask leaves out exactly one panel
    // pixel.
    const COLORREF key = reference.at(3, 2);
    Canvas canvas(40, 30);
    {
        GdiDevice device(canvas.dc(), GdiDevice::Kind::Borrowed, 2.0);
        Surface mask = createMask(&device, image, key);
        ASSERT_NE(mask, nullptr);
        maskedCopy(device, 2, 1, 16, 12, image, mask, 0, 0);
        deleteSurface(mask);
    }
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            // At the key pixel the canvas's white has to show through.
            const COLORREF expected = x == 3 && y == 2 ? White : reference.at(x, y);
            for (int d = 0; d < 4; ++d) {
                // The copy starts at panel (2, 1), device (4, 2), and d walks the two by two block
                // of each pixel: panel (3, 2) is checked at columns 10 and 11 of rows 6 and 7.
                ASSERT_EQ(canvas.at(4 + 2 * x + d % 2, 2 + 2 * y + d / 2), expected)
                    << "panel pixel " << x << ", " << y;
            }
        }
    }
    deleteSurface(plain);
    deleteSurface(image);
}

} // namespace
} // namespace gravelmor::platform::win32
