#pragma once

#include "platform/Drawing.h"
#include "platform/raster/Image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The software device shared by the Linux backends.
namespace gravelmor::platform {

struct PenObject {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    ColorRef color = 0;
};

struct BrushObject {
    ColorRef color = 0;
};

// The image holds device pixels: at a scale other than 1 it is the surface's panel size times
// the scale (rounded).
struct SurfaceObject {
    raster::Image image;
    bool monochrome = false;
    double scale = 1.0;
    int width = 0; // in panel pixels
    int height = 0;
    SurfaceObject();
    explicit SurfaceObject(raster::Image img, bool mono = false);
    SurfaceObject(raster::Image img, bool mono, double scale, int width, int height);
    ~SurfaceObject();
    SurfaceObject(const SurfaceObject&) = delete;
    SurfaceObject& operator=(const SurfaceObject&) = delete;
};

namespace raster {

struct FaceEntry;

// A device over an image: a window's pixels, or (memory device) the selected surface.
class RasterDevice : public Device {
public:
    // A device that draws into target, which the caller keeps alive, at scale device pixels per
    // panel pixel (the target's size is in device pixels).
    explicit RasterDevice(Image* target, double scale = 1.0);
    // A memory device; a 1 x 1 surface is selected until another one is.
    RasterDevice();
    ~RasterDevice() override;

    Image* target() { return target_; }

    Pen currentPen() override { return pen_; }
    Brush currentBrush() override { return brush_; }
    Font currentFont() override { return font_; }
    Pen selectPen(Pen pen) override;
    Brush selectBrush(Brush brush) override;
    Font selectFont(Font font) override;
    Surface selectSurface(Surface surface) override;

    void setBackgroundMode(BackgroundMode mode) override { mode_ = mode; }
    BackgroundMode backgroundMode() override { return mode_; }
    void setBackgroundColor(ColorRef color) override { background_ = color; }
    ColorRef backgroundColor() override { return background_; }
    void setTextColor(ColorRef color) override { text_ = color; }
    ColorRef textColor() override { return text_; }

    void moveTo(int x, int y) override;
    void lineTo(int x, int y) override;
    void polyline(const DevicePoint* points, int count) override;
    void fillRect(const DeviceRect& rect, Brush brush) override;
    void drawText(const char* text, const DeviceRect& rect, unsigned format) override;
    void copyFrom(int x, int y, int width, int height, Device& source, int sx, int sy) override;
    ColorRef pixel(int x, int y) override;
    double scale() override { return scale_; }
    void setScale(double scale) { scale_ = scale; }

private:
    // The device pixel where the panel coordinate begins; only used at scales other than 1.
    int toDevice(std::int64_t v) const;
    // The line at a scale other than 1: axis-parallel lines fill the device cells of their
    // panel pixels, slanted ones are drawn at the device's resolution with a pen as wide as a
    // panel pixel.
    int scaledLine(int x0, int y0, int x1, int y1, int phase);
    void fillCell(int x, int y, int phase);
    // The block (sx, sy, width, height) of the image to (x, y), all in device pixels, clipped to
    // both images; overlapping blocks of one image are copied through a copy.
    void copyPixels(int x, int y, int width, int height, const Image& from, int sx, int sy);
    void drawDeviceText(FaceEntry& face, const std::string& visible, const DeviceRect& rect,
                        unsigned format);
    // Draws the line with the dot pattern at phase (0 .. 5) at its first pixel; returns the
    // phase that follows its last.
    int line(int x0, int y0, int x1, int y1, int phase);
    void plot(int x, int y, int phase);

    Image* target_ = nullptr;
    double scale_ = 1.0;
    std::unique_ptr<SurfaceObject> defaultSurface_;
    Surface surface_ = nullptr;
    Pen pen_;
    Brush brush_;
    Font font_;
    BackgroundMode mode_ = BackgroundMode::Opaque;
    ColorRef background_ = 0xFFFFFF;
    ColorRef text_ = 0;
    DevicePoint position_;
};

// The device pixel where a panel coordinate begins at a scale: the nearest one.
int deviceCoordinate(std::int64_t v, double scale);

// The image resized to width x height device pixels: an area-weighted average when it shrinks,
// the nearest pixel when it grows. Pixels of the key colour stay transparent: an output pixel
// is the key where the key covers more than half of it, else the average of what is not the
// key (moved off the key if it lands on it).
Image resample(const Image& image, int width, int height, std::uint32_t key);

// Size of a text in the font, as drawText lays it out.
struct TextExtent {
    int width = 0;
    int height = 0;
};
TextExtent measureText(Font font, const char* text);

// The font file a description resolves to, through fontconfig.
struct ResolvedFace {
    std::string file;
    std::string family;
    int index = 0;
};
ResolvedFace resolveFace(const FontDescription& description);

// Number of surfaces alive, so that tests can see images being freed.
int liveSurfaceCount();

// Bitmap resources. The module's art registers its embedded BMP files at start-up; the data
// must outlive the process's use of it. Tests may register decoded images.
// A scale other than 1 registers the same bitmap painted at that many device pixels per panel
// pixel, beside the one of scale 1.
void registerBitmapResource(int id, const unsigned char* bmp, std::size_t size, int scale = 1);
void registerBitmapImage(int id, Image image, int scale = 1);
void unregisterBitmapResource(int id);
// "BINARY" resources: the module's embedded files (gravelmor_embed_binary) register their bytes
// at start-up, tests may register their own.
void registerBinaryResource(int id, const unsigned char* bytes, std::size_t size);
void unregisterBinaryResource(int id);

} // namespace raster
} // namespace gravelmor::platform
