#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The drawing device of the seam. It follows the Windows device model on purpose: a device has a
// current pen, brush and font that are selected into it (the previous one is handed back), a
// text colour, a background colour and mode; objects are created and deleted by whoever uses
// them. Lines leave their end point unpainted, rectangle fills exclude the right and bottom
// edges. The toolkit above keeps all the state rules; a backend only has to behave like the
// Windows device.
//
// Every coordinate and size of the seam is in panel pixels. A device may draw at a scale: a
// window on a high-density screen has scale() device pixels per panel pixel, and its device
// draws every line, fill, text and bitmap at that size (text at the scaled font size, bitmaps
// from art painted for the scale where there is some), so that the toolkit above never sees
// the scale. Surfaces made compatible with such a device hold its scale too.
namespace gravelmor::platform {

// red | green << 8 | blue << 16, the colour value of the Windows device.
using ColorRef = std::uint32_t;

constexpr ColorRef makeColorRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return ColorRef(red) | ColorRef(green) << 8 | ColorRef(blue) << 16;
}

struct DevicePoint {
    int x = 0;
    int y = 0;
};

// Device rectangles are half-open: right and bottom are outside.
struct DeviceRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

enum class PenStyle { Solid, Dotted, Null };
enum class BackgroundMode { Transparent, Opaque };

enum class FontCharset { Ansi, Default, Symbol };
enum class FontOutPrecision { Default, String };
enum class FontClipPrecision { Default, Stroke };
enum class FontQuality { Default, Antialiased, NonAntialiased };
enum class FontPitch { Default, Fixed, Variable };
enum class FontFamily { DontCare, Roman, Swiss, Modern, Script, Decorative };

// A logical font, as the Windows device describes one.
struct FontDescription {
    int height = 0; // negative: character height in pixels; positive: cell height
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400; // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    FontCharset charset = FontCharset::Ansi;
    FontOutPrecision outPrecision = FontOutPrecision::Default;
    FontClipPrecision clipPrecision = FontClipPrecision::Default;
    FontQuality quality = FontQuality::Default;
    FontPitch pitch = FontPitch::Default;
    FontFamily family = FontFamily::DontCare;
    std::string face;
};

// Text format bits of drawText.
enum TextFormat : unsigned {
    TextLeft = 0,
    TextCenter = 1,
    TextRight = 2,
    TextVerticalCenter = 4,
    TextSingleLine = 32,
    TextNoPrefix = 2048,
};

// Opaque objects; each backend defines them (a backend may also cast its native handles to
// these pointer types, as long as it does so consistently).
struct PenObject;
struct BrushObject;
struct FontObject;
struct SurfaceObject;
using Pen = PenObject*;
using Brush = BrushObject*;
using Font = FontObject*;
using Surface = SurfaceObject*; // a bitmap: resource image, off-screen surface or mask

Pen createPen(PenStyle style, int width, ColorRef color);
void deletePen(Pen pen);
// The stock null pen; never deleted.
Pen nullPen();

// Null when the brush cannot be created.
Brush createSolidBrush(ColorRef color);
void deleteBrush(Brush brush);

Font createFont(const FontDescription& description);
void deleteFont(Font font);
FontDescription describeFont(Font font);

class Device {
public:
    virtual ~Device() = default;

    virtual Pen currentPen() = 0;
    virtual Brush currentBrush() = 0;
    virtual Font currentFont() = 0;
    // Each select returns the object selected before.
    virtual Pen selectPen(Pen pen) = 0;
    virtual Brush selectBrush(Brush brush) = 0;
    virtual Font selectFont(Font font) = 0;
    // Memory devices only: the surface drawing goes to.
    virtual Surface selectSurface(Surface surface) = 0;

    virtual void setBackgroundMode(BackgroundMode mode) = 0;
    virtual BackgroundMode backgroundMode() = 0;
    virtual void setBackgroundColor(ColorRef color) = 0;
    virtual ColorRef backgroundColor() = 0;
    virtual void setTextColor(ColorRef color) = 0;
    virtual ColorRef textColor() = 0;

    virtual void moveTo(int x, int y) = 0;
    // From the current position to (x, y), which becomes the current position; (x, y) itself
    // is not painted.
    virtual void lineTo(int x, int y) = 0;
    // Connected lines through the points; the last point is not painted, the current position
    // is neither used nor changed.
    virtual void polyline(const DevicePoint* points, int count) = 0;
    // Fills [left, right) x [top, bottom) with the brush; the pen is not used. A reversed span
    // (right < left, or bottom < top) fills (right, left] instead, as the Windows device does.
    virtual void fillRect(const DeviceRect& rect, Brush brush) = 0;
    // Text of the selected font in the text colour, clipped to the rectangle; in opaque mode the
    // text's cell box is filled with the background colour first.
    virtual void drawText(const char* text, const DeviceRect& rect, unsigned format) = 0;
    // Opaque copy of the block (sx, sy, width, height) of the source device's surface to (x, y).
    virtual void copyFrom(int x, int y, int width, int height, Device& source, int sx, int sy) = 0;

    // Reads one pixel back, for tests and for tools that look at what was drawn; on a scaled
    // device, the top-left device pixel of the panel pixel.
    virtual ColorRef pixel(int x, int y) = 0;

    // Device pixels per panel pixel; 1 unless the device draws at a scale.
    virtual double scale() { return 1.0; }
};

// A memory device able to hold surfaces compatible with the given device (the screen when null).
std::unique_ptr<Device> createMemoryDevice(Device* compatibleWith);

// A surface of the given size in the format and at the scale of the device (the screen when
// null).
Surface createSurface(Device* compatibleWith, int width, int height);
void deleteSurface(Surface surface);
// Width and height in panel pixels; zeros for a null surface.
void surfaceSize(Surface surface, int& width, int& height);

// A one-bit mask of the image: set where the image pixel equals the transparent colour.
Surface createMask(Device* compatibleWith, Surface image, ColorRef transparent);
// Copies the block (sx, sy, width, height) of the image to (x, y) of the destination, leaving the
// destination unchanged where the mask is set.
void maskedCopy(Device& destination, int x, int y, int width, int height, Surface image,
                Surface mask, int sx, int sy);

} // namespace gravelmor::platform
