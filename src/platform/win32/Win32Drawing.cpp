/*
 * Draws through GDI and makes and frees the pens, brushes, fonts and bitmaps used for it. Callers
 * work in panel pixels: a device at a scale other than 1 carries a world transform, while slanted
 * lines and scaled masked copies are worked out in device pixels with the transform put aside. A
 * bitmap made at such a scale is listed with its panel size in a table shared behind a mutex, and
 * a memory device takes on the scale of the surface selected into it. Surfaces have to be freed
 * through deleteSurface, which also drops the table entry.
 */
#include "platform/win32/Gdi.h"
#include "platform/win32/Win32.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace gravelmor::platform {

using win32::GdiDevice;
using win32::native;
using win32::ScreenDc;

namespace {

// Atomic, so that surfaces can be made and freed on several threads without a lock around the
// count.
std::atomic<int> liveSurfaces{0};

// Dots and gaps of a dotted pen, in panel pixels, as the Windows device draws them.
constexpr int DotLength = 3;

// A 100 by 50 surface made at scale 1.5 is a 150 by 75 bitmap; its entry holds 1.5, 100 and 50.
struct ScaledSurface {
    double scale = 1.0;
    int width = 0;
    int height = 0;
};

// The bitmaps of scaled devices; a bitmap not listed is at scale 1.
struct ScaledSurfaces {
    // Held for each lookup, insertion and removal; readers copy the entry out before letting go,
    // so no reference into the table outlives the lock.
    std::mutex mutex;
    std::unordered_map<HBITMAP, ScaledSurface> table;
};

// Built on the first call, which the language guards against two threads arriving at once.
ScaledSurfaces& scaledSurfaces() {
    static ScaledSurfaces surfaces;
    return surfaces;
}

// A bitmap at scale 1 has no entry, and erasing it does nothing.
void forgetScaledSurface(HBITMAP bitmap) {
    ScaledSurfaces& surfaces = scaledSurfaces();
    std::lock_guard<std::mutex> lock(surfaces.mutex);
    surfaces.table.erase(bitmap);
}

// No device stands for the screen at scale 1, matching the null context that deviceContext gives
// for it.
double deviceScale(Device* device) {
    return device != nullptr ? device->scale() : 1.0;
}

// The cast is unchecked: a device passed to this backend has to be a GdiDevice. Null stays null,
// which CreateCompatibleDC takes as the screen.
HDC deviceContext(Device* device) {
    return device != nullptr ? static_cast<GdiDevice*>(device)->dc() : nullptr;
}

// Solid leaves the switch, so it shares the return below with a value outside the enumeration.
int penStyle(PenStyle style) {
    switch (style) {
    case PenStyle::Dotted:
        return PS_DOT;
    case PenStyle::Null:
        return PS_NULL;
    case PenStyle::Solid:
        break;
    }
    return PS_SOLID;
}

BYTE charset(FontCharset c) {
    switch (c) {
    case FontCharset::Default:
        return DEFAULT_CHARSET;
    case FontCharset::Symbol:
        return SYMBOL_CHARSET;
    case FontCharset::Ansi:
        break;
    }
    return ANSI_CHARSET;
}

// The way back loses detail: a character set other than the default and symbol ones reads as Ansi,
// so a font described and made again may change its set.
FontCharset charset(BYTE c) {
    switch (c) {
    case DEFAULT_CHARSET:
        return FontCharset::Default;
    case SYMBOL_CHARSET:
        return FontCharset::Symbol;
    default:
        return FontCharset::Ansi;
    }
}

BYTE quality(FontQuality q) {
    switch (q) {
    case FontQuality::Antialiased:
        return ANTIALIASED_QUALITY;
    case FontQuality::NonAntialiased:
        return NONANTIALIASED_QUALITY;
    case FontQuality::Default:
        break;
    }
    return DEFAULT_QUALITY;
}

// Also lossy: a quality with no counterpart here, such as ClearType, reads as Default.
FontQuality quality(BYTE q) {
    switch (q) {
    case ANTIALIASED_QUALITY:
        return FontQuality::Antialiased;
    case NONANTIALIASED_QUALITY:
        return FontQuality::NonAntialiased;
    default:
        return FontQuality::Default;
    }
}

// GDI packs both into one byte, the pitch in the low two bits and the family in the high four, so
// the two halves can be joined with OR.
BYTE pitchAndFamily(FontPitch pitch, FontFamily family) {
    BYTE p = DEFAULT_PITCH;
    if (pitch == FontPitch::Fixed) {
        p = FIXED_PITCH;
    } else if (pitch == FontPitch::Variable) {
        p = VARIABLE_PITCH;
    }
    BYTE f = FF_DONTCARE;
    switch (family) {
    case FontFamily::Roman:
        f = FF_ROMAN;
        break;
    case FontFamily::Swiss:
        f = FF_SWISS;
        break;
    case FontFamily::Modern:
        f = FF_MODERN;
        break;
    case FontFamily::Script:
        f = FF_SCRIPT;
        break;
    case FontFamily::Decorative:
        f = FF_DECORATIVE;
        break;
    case FontFamily::DontCare:
        break;
    }
    return static_cast<BYTE>(p | f);
}

// The mask drops the family and the bits between, which would otherwise keep a fixed font from
// matching FIXED_PITCH.
FontPitch pitch(BYTE pitchAndFamily) {
    switch (pitchAndFamily & 0x03) {
    case FIXED_PITCH:
        return FontPitch::Fixed;
    case VARIABLE_PITCH:
        return FontPitch::Variable;
    default:
        return FontPitch::Default;
    }
}

FontFamily family(BYTE pitchAndFamily) {
    switch (pitchAndFamily & 0xF0) {
    case FF_ROMAN:
        return FontFamily::Roman;
    case FF_SWISS:
        return FontFamily::Swiss;
    case FF_MODERN:
        return FontFamily::Modern;
    case FF_SCRIPT:
        return FontFamily::Script;
    case FF_DECORATIVE:
        return FontFamily::Decorative;
    default:
        return FontFamily::DontCare;
    }
}

// DT_LEFT is zero, so the other flags can be added to it. Centring wins when both it and right
// alignment are asked for. DT_VCENTER has an effect only together with DT_SINGLELINE.
UINT textFormat(unsigned format) {
    UINT flags = DT_LEFT;
    if (format & TextCenter) {
        flags |= DT_CENTER;
    } else if (format & TextRight) {
        flags |= DT_RIGHT;
    }
    if (format & TextVerticalCenter) {
        flags |= DT_VCENTER;
    }
    if (format & TextSingleLine) {
        flags |= DT_SINGLELINE;
    }
    if (format & TextNoPrefix) {
        flags |= DT_NOPREFIX;
    }
    return flags;
}

// A null or unreadable bitmap measures 0 by 0, which makes clipToSource refuse a copy from it.
bool bitmapSize(HBITMAP bitmap, int& width, int& height) {
    BITMAP description{};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof description, &description) == 0) {
        width = 0;
        height = 0;
        return false;
    }
    width = description.bmWidth;
    height = description.bmHeight;
    return true;
}

// The size in panel pixels: the bitmap's own, or the panel size it was made for at a scale.
bool panelSize(HBITMAP bitmap, int& width, int& height) {
    // The scale is only a place for surfaceScale to write to. For an unlisted bitmap that call
    // leaves width and height alone, and the bitmap's own size fills them.
    double scale = 1.0;
    if (win32::surfaceScale(win32::toSurface(bitmap), scale, width, height)) {
        return true;
    }
    return bitmapSize(bitmap, width, height);
}

// Narrows a block copy to the part whose source lies inside a source of the given size, as a
// copy between two images does; the destination moves along with the source.
bool clipToSource(int& x, int& y, int& width, int& height, int& sx, int& sy, int sourceWidth,
                  int sourceHeight) {
    // With sx = -5, x = 10 and width = 20, the five missing source columns are skipped: x becomes
    // 15, width 15 and sx 0.
    if (sx < 0) {
        x -= sx;
        width += sx;
        sx = 0;
    }
    if (sy < 0) {
        y -= sy;
        height += sy;
        sy = 0;
    }
    // From a source 100 wide, 20 columns starting at 90 are cut to 10. A start past the end gives
    // a negative width, which the result reports as nothing to copy.
    width = std::min(width, sourceWidth - sx);
    height = std::min(height, sourceHeight - sy);
    return width > 0 && height > 0;
}

} // namespace

namespace win32 {

void countSurfaceCreated() {
    ++liveSurfaces;
}
void countSurfaceDeleted() {
    --liveSurfaces;
}
int liveSurfaceCount() {
    return liveSurfaces;
}

// Rounds to the nearest device pixel, halves upwards on both sides of zero: at scale 1.5, 3 gives
// 5 and -3 gives -4. The clamp to 2 to the power of 30 either way comes before the conversion, so
// the value fits an int.
int deviceCoordinate(long long panel, double scale) {
    if (scale == 1.0) {
        return int(std::clamp(panel, -1073741824LL, 1073741824LL));
    }
    return int(std::clamp(std::floor(double(panel) * scale + 0.5), -1073741824.0, 1073741824.0));
}

// On a miss only the scale is set, to 1; width and height keep what the caller had in them. On a
// hit all three are filled.
bool surfaceScale(Surface surface, double& scale, int& width, int& height) {
    ScaledSurfaces& surfaces = scaledSurfaces();
    std::lock_guard<std::mutex> lock(surfaces.mutex);
    auto it = surfaces.table.find(native(surface));
    if (surface == nullptr || it == surfaces.table.end()) {
        scale = 1.0;
        return false;
    }
    scale = it->second.scale;
    width = it->second.width;
    height = it->second.height;
    return true;
}

// Scale 1 is not stored, because a missing entry already means it. An entry left under the same
// handle is overwritten.
void registerScaledSurface(Surface surface, double scale, int width, int height) {
    if (surface == nullptr || scale == 1.0) {
        return;
    }
    ScaledSurfaces& surfaces = scaledSurfaces();
    std::lock_guard<std::mutex> lock(surfaces.mutex);
    surfaces.table[native(surface)] = ScaledSurface{scale, width, height};
}

// A scale of zero or below is treated like 1: the context stays without a transform.
GdiDevice::GdiDevice(HDC dc, Kind kind, double scale) : dc_(dc), kind_(kind) {
    if (scale > 0.0 && scale != 1.0) {
        applyScale(scale);
    }
}

GdiDevice::~GdiDevice() {
    if (dc_ == nullptr) {
        return;
    }
    // Only a memory context belongs to the device and is deleted with it. The surface in it is not
    // deleted here; its owner still has to do that.
    if (kind_ == Kind::Memory) {
        DeleteDC(dc_);
    } else {
        // A borrowed context goes back as it came.
        applyScale(1.0);
    }
}

void GdiDevice::applyScale(double scale) {
    // scale_ mirrors what is set on the context, so an unchanged scale needs no GDI call.
    if (scale == scale_) {
        return;
    }
    if (scale != 1.0) {
        // The advanced mode has to come first: SetWorldTransform fails in the compatible mode.
        SetGraphicsMode(dc_, GM_ADVANCED);
        const FLOAT s = FLOAT(scale);
        const XFORM transform{s, 0.0f, 0.0f, s, 0.0f, 0.0f};
        SetWorldTransform(dc_, &transform);
        // Blocks of another scale are resampled by their nearest pixels: a transparent colour
        // stays exact.
        SetStretchBltMode(dc_, COLORONCOLOR);
    } else {
        // The reverse order on the way back: GDI refuses to leave the advanced mode while a
        // transform other than the identity is set.
        ModifyWorldTransform(dc_, nullptr, MWT_IDENTITY);
        SetGraphicsMode(dc_, GM_COMPATIBLE);
    }
    scale_ = scale;
}

Pen GdiDevice::currentPen() {
    return toPen(GetCurrentObject(dc_, OBJ_PEN));
}
Brush GdiDevice::currentBrush() {
    return toBrush(GetCurrentObject(dc_, OBJ_BRUSH));
}
Font GdiDevice::currentFont() {
    return toFont(GetCurrentObject(dc_, OBJ_FONT));
}
// The pen that was selected comes back, so the caller can restore it; a pen must be out of the
// context before it is deleted. Brushes and fonts work the same way.
Pen GdiDevice::selectPen(Pen pen) {
    return toPen(SelectObject(dc_, native(pen)));
}
Brush GdiDevice::selectBrush(Brush brush) {
    return toBrush(SelectObject(dc_, native(brush)));
}
Font GdiDevice::selectFont(Font font) {
    return toFont(SelectObject(dc_, native(font)));
}

Surface GdiDevice::selectSurface(Surface surface) {
    if (kind_ != Kind::Memory || surface == nullptr) {
        return nullptr; // only memory devices hold surfaces
    }
    // This fails, for instance, when the bitmap is selected into another context. The device then
    // keeps its surface and its scale.
    HGDIOBJ previous = SelectObject(dc_, native(surface));
    if (previous == nullptr || previous == HGDI_ERROR) {
        return nullptr;
    }
    // What comes back first is the device's own stock bitmap, which the caller may put back.
    surface_ = surface;
    // The device draws at the scale of the surface it holds.
    double scale = 1.0;
    int width = 0;
    int height = 0;
    surfaceScale(surface, scale, width, height);
    // An unlisted surface, such as the stock bitmap put back, brings the device to scale 1 even if
    // it was created at another one.
    applyScale(scale);
    return toSurface(previous);
}

void GdiDevice::setBackgroundMode(BackgroundMode mode) {
    SetBkMode(dc_, mode == BackgroundMode::Opaque ? OPAQUE : TRANSPARENT);
}
BackgroundMode GdiDevice::backgroundMode() {
    return GetBkMode(dc_) == OPAQUE ? BackgroundMode::Opaque : BackgroundMode::Transparent;
}
void GdiDevice::setBackgroundColor(ColorRef color) {
    SetBkColor(dc_, color);
}
ColorRef GdiDevice::backgroundColor() {
    return GetBkColor(dc_);
}
void GdiDevice::setTextColor(ColorRef color) {
    SetTextColor(dc_, color);
}
ColorRef GdiDevice::textColor() {
    return GetTextColor(dc_);
}

void GdiDevice::moveTo(int x, int y) {
    MoveToEx(dc_, x, y, nullptr);
}

void GdiDevice::lineTo(int x, int y) {
    // At a scale the line is built from filled cells, which do not move the context's current
    // position, so it is moved by hand as LineTo would. Each call starts its dots afresh at phase
    // 0.
    if (scale_ != 1.0) {
        POINT from{};
        GetCurrentPositionEx(dc_, &from);
        scaledLine(from.x, from.y, x, y, 0);
        MoveToEx(dc_, x, y, nullptr);
        return;
    }
    LineTo(dc_, x, y);
}

void GdiDevice::polyline(const DevicePoint* points, int count) {
    if (points == nullptr || count < 2) {
        return;
    }
    if (scale_ != 1.0) {
        // The dots run on over the corners.
        int phase = 0;
        // Each segment takes over the phase the last one ended with. Segments 4 and 5 long with a
        // period of 6 end at phase 4 and then at (4 + 5) % 6 = 3.
        for (int i = 1; i < count; ++i) {
            phase = scaledLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, phase);
        }
        return;
    }
    // One Polyline call, so that a dotted pen's pattern runs on over the corners.
    constexpr int StackPoints = 64;
    // Up to 64 points are converted without an allocation. A longer line uses the vector, and if
    // that cannot be had nothing is drawn.
    POINT stack[StackPoints];
    std::vector<POINT> heap;
    POINT* converted = stack;
    if (count > StackPoints) {
        try {
            heap.resize(static_cast<std::size_t>(count));
        } catch (const std::bad_alloc&) {
            return;
        }
        converted = heap.data();
    }
    for (int i = 0; i < count; ++i) {
        converted[i] = POINT{points[i].x, points[i].y};
    }
    Polyline(dc_, converted, count);
}

void GdiDevice::fillRect(const DeviceRect& rect, Brush brush) {
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    if (scale_ != 1.0) {
        // A reversed span covers its ends shifted by one, in whole panel pixels.
        auto order = [](LONG& from, LONG& to) {
            // A span from 10 to 4 becomes 5 to 11, so the cells 5 to 10 are filled, since FillRect
            // leaves out the far edge.
            if (to < from) {
                std::swap(from, to);
                ++from;
                ++to;
            }
        };
        order(r.left, r.right);
        order(r.top, r.bottom);
    }
    FillRect(dc_, &r, native(brush));
}

// Phases 0 to 2 are a dot and 3 to 5 a gap. A gap takes the background colour in opaque mode and
// is left as it is in transparent mode. Under the transform the one-unit cell covers a whole panel
// pixel.
void GdiDevice::fillCell(int x, int y, const LOGPEN& pen, int phase) {
    COLORREF color = pen.lopnColor;
    if (pen.lopnStyle == PS_DOT && phase / DotLength % 2 != 0) {
        if (GetBkMode(dc_) != OPAQUE) {
            return;
        }
        color = GetBkColor(dc_);
    }
    HBRUSH brush = CreateSolidBrush(color);
    if (brush != nullptr) {
        const RECT cell{x, y, x + 1, y + 1};
        FillRect(dc_, &cell, brush);
        DeleteObject(brush);
    }
}

// Draws one segment without its last point, as LineTo does, and returns the dot phase at which a
// following segment goes on.
int GdiDevice::scaledLine(int x0, int y0, int x1, int y1, int phase) {
    const int period = 2 * DotLength;
    // Widened before subtracting, since the distance between two ints may not fit an int.
    const long long dx = static_cast<long long>(x1) - x0;
    const long long dy = static_cast<long long>(y1) - y0;
    const unsigned long long major =
        static_cast<unsigned long long>(std::max(std::llabs(dx), std::llabs(dy)));
    // Found before the early returns, so the pattern advances by the full length even when the pen
    // is null or the line lies outside the clip box.
    const int endPhase = int((static_cast<unsigned long long>(phase) + major) % period);
    LOGPEN pen{};
    if (major == 0 || GetObjectA(GetCurrentObject(dc_, OBJ_PEN), sizeof pen, &pen) == 0 ||
        pen.lopnStyle == PS_NULL) {
        return endPhase;
    }
    RECT clip{};
    if (dx == 0 || dy == 0) {
        // Whole cells, in panel pixels under the transform; only those inside the clip box.
        const bool horizontal = dy == 0;
        const int step = (horizontal ? dx : dy) < 0 ? -1 : 1;
        const long long start = horizontal ? x0 : y0;
        GetClipBox(dc_, &clip);
        // One cell of margin on both sides of the clip box; GetClipBox answers in panel pixels
        // here because the transform is still set.
        const long long low = (horizontal ? clip.left : clip.top) - 1;
        const long long high = (horizontal ? clip.right : clip.bottom) + 1;
        const long long length = static_cast<long long>(major);
        // Skips straight to the first cell that can show. From 0 to 1000 with a clip box from 100
        // to 200, low is 99 and high 201, so k runs from 99 to 201 and not over all 1000 cells.
        const long long first = step > 0 ? std::max(0LL, low - start) : std::max(0LL, start - high);
        const long long end =
            step > 0 ? std::min(length, high - start + 1) : std::min(length, start - low + 1);
        for (long long k = first; k < end; ++k) {
            const long long m = start + step * k;
            // Counted from the start of the line, not from the first visible cell, so the dots do
            // not shift when the clip box changes.
            const int p = int((static_cast<unsigned long long>(phase) + k) % period);
            fillCell(horizontal ? int(m) : x0, horizontal ? y0 : int(m), pen, p);
        }
        return endPhase;
    }
    // Slanted: device-resolution steps from the first cell's corner towards the last one's,
    // each a square of one panel pixel; the dots keep their length in panel pixels.
    const double scale = scale_;
    // The clip box has to be read after this, to come out in device pixels. scale_ is 1 from here
    // on, so the conversions use the saved scale.
    applyScale(1.0);
    GetClipBox(dc_, &clip);
    const long long sx = deviceCoordinate(x0, scale);
    const long long sy = deviceCoordinate(y0, scale);
    const long long ddx = deviceCoordinate(x1, scale) - sx;
    const long long ddy = deviceCoordinate(y1, scale) - sy;
    const bool xMajor = std::llabs(ddx) >= std::llabs(ddy);
    // At a scale below 1 both ends may round to the same pixel. The steps are then 0 and the loop
    // does not run, so the slope goes unused.
    const long long steps = std::max(std::llabs(ddx), std::llabs(ddy));
    // The side is a panel pixel in whole device pixels, at least one: scale 1.5 gives 2, scale 0.4
    // gives 1.
    const int size = std::max(1, int(std::lround(scale)));
    // The change across per step along the longer axis. From (0, 0) to (4, 2) at scale 2 there are
    // 8 steps with slope 0.5, and step 3 lands on (3, 2).
    const double slope = double(xMajor ? ddy : ddx) / double(steps);
    const int majorStep = (xMajor ? ddx : ddy) < 0 ? -1 : 1;
    HBRUSH ink = CreateSolidBrush(pen.lopnColor);
    HBRUSH back = CreateSolidBrush(GetBkColor(dc_));
    const bool opaque = GetBkMode(dc_) == OPAQUE;
    // Only the steps whose squares can reach the clip box are walked.
    const long long majorStart = xMajor ? sx : sy;
    // A square starting up to its own size before the clip box still reaches into it, so the lower
    // bound moves out by that size; past the far edge nothing can show.
    const long long low = (xMajor ? clip.left : clip.top) - size;
    const long long high = xMajor ? clip.right : clip.bottom;
    const long long first =
        majorStep > 0 ? std::max(0LL, low - majorStart) : std::max(0LL, majorStart - high);
    const long long end = majorStep > 0 ? std::min(steps, high - majorStart + 1)
                                        : std::min(steps, majorStart - low + 1);
    // If either brush could not be made the loop draws nothing, and the cleanup and the return to
    // the old scale still follow.
    for (long long k = first; k < end && ink != nullptr && back != nullptr; ++k) {
        HBRUSH brush = ink;
        if (pen.lopnStyle == PS_DOT) {
            // Dividing by the scale turns the step back into panel pixels: at scale 2 the steps 0
            // to 5 are the first dot and 6 to 11 the first gap, when the phase starts at 0.
            const int p = int((static_cast<unsigned long long>(phase) +
                               static_cast<unsigned long long>(double(k) / scale)) %
                              period);
            if (p / DotLength % 2 != 0) {
                if (!opaque) {
                    continue;
                }
                brush = back;
            }
        }
        const long long m = majorStart + majorStep * k;
        const long long n =
            (xMajor ? sy : sx) + static_cast<long long>(std::floor(double(k) * slope + 0.5));
        const long long px = xMajor ? m : n;
        const long long py = xMajor ? n : m;
        // The loop bounds limit only the longer axis; this drops squares that miss the clip box on
        // the other one.
        if (px + size <= clip.left || px >= clip.right || py + size <= clip.top ||
            py >= clip.bottom) {
            continue;
        }
        const RECT square{LONG(px), LONG(py), LONG(px + size), LONG(py + size)};
        FillRect(dc_, &square, brush);
    }
    for (HBRUSH brush : {ink, back}) {
        if (brush != nullptr) {
            DeleteObject(brush);
        }
    }
    // Restores the transform for the next call. No path returns between setting the scale to 1 and
    // this line.
    applyScale(scale);
    return endPhase;
}

void GdiDevice::drawText(const char* text, const DeviceRect& rect, unsigned format) {
    if (text == nullptr) {
        return;
    }
    // DrawTextA takes a rectangle it may write to, so it gets a copy. The length of -1 makes it
    // read up to the terminating zero.
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    DrawTextA(dc_, text, -1, &r, textFormat(format));
}

void GdiDevice::copyFrom(int x, int y, int width, int height, Device& source, int sx, int sy) {
    auto& from = static_cast<GdiDevice&>(source);
    if (from.isMemory()) {
        // Only the surface that was put in is there to copy from.
        int sourceWidth = 0;
        int sourceHeight = 0;
        // Sizes and offsets are both in panel pixels, whatever scale the source has. A null
        // surface measures 0 by 0 and ends the copy.
        panelSize(native(from.selectedSurface()), sourceWidth, sourceHeight);
        if (!clipToSource(x, y, width, height, sx, sy, sourceWidth, sourceHeight)) {
            return;
        }
    } else if (width <= 0 || height <= 0) {
        return;
    }
    // Each context applies its own transform to its coordinates, so source and destination may be
    // at different scales.
    BitBlt(dc_, x, y, width, height, from.dc(), sx, sy, SRCCOPY);
}

// Outside the clip region GetPixel answers CLR_INVALID, which is passed on as it is.
ColorRef GdiDevice::pixel(int x, int y) {
    return GetPixel(dc_, x, y);
}

} // namespace win32

Pen createPen(PenStyle style, int width, ColorRef color) {
    const LOGPEN description{static_cast<UINT>(penStyle(style)), POINT{width, 0}, color};
    return win32::toPen(CreatePenIndirect(&description));
}

// The pen must not be selected into a device any more, or DeleteObject fails and the pen stays
// alive.
void deletePen(Pen pen) {
    if (pen != nullptr) {
        DeleteObject(native(pen));
    }
}

// A stock object belongs to the system and needs no deletion; passing it to deletePen does no
// harm.
Pen nullPen() {
    return win32::toPen(GetStockObject(NULL_PEN));
}

Brush createSolidBrush(ColorRef color) {
    const LOGBRUSH description{BS_SOLID, color, 0};
    return win32::toBrush(CreateBrushIndirect(&description));
}

void deleteBrush(Brush brush) {
    if (brush != nullptr) {
        DeleteObject(native(brush));
    }
}

Font createFont(const FontDescription& d) {
    // Cleared first, because the copy of the face name leaves the last byte untouched and relies
    // on it being zero.
    LOGFONTA font{};
    font.lfHeight = d.height;
    font.lfWidth = d.width;
    font.lfEscapement = d.escapement;
    font.lfOrientation = d.orientation;
    font.lfWeight = d.weight;
    font.lfItalic = d.italic ? TRUE : FALSE;
    font.lfUnderline = d.underline ? TRUE : FALSE;
    font.lfStrikeOut = d.strikeOut ? TRUE : FALSE;
    font.lfCharSet = charset(d.charset);
    font.lfOutPrecision =
        d.outPrecision == FontOutPrecision::String ? OUT_STRING_PRECIS : OUT_DEFAULT_PRECIS;
    font.lfClipPrecision =
        d.clipPrecision == FontClipPrecision::Stroke ? CLIP_STROKE_PRECIS : CLIP_DEFAULT_PRECIS;
    font.lfQuality = quality(d.quality);
    font.lfPitchAndFamily = pitchAndFamily(d.pitch, d.family);
    // Face names longer than the field are cut, keeping the terminator.
    std::strncpy(font.lfFaceName, d.face.c_str(), LF_FACESIZE - 1);
    return win32::toFont(CreateFontIndirectA(&font));
}

void deleteFont(Font font) {
    if (font != nullptr) {
        DeleteObject(native(font));
    }
}

// A null or unreadable font gives a default description. This is the inverse of createFont for the
// values the enumerations can name.
FontDescription describeFont(Font font) {
    FontDescription d;
    LOGFONTA f{};
    if (font == nullptr || GetObjectA(native(font), sizeof f, &f) == 0) {
        return d;
    }
    d.height = f.lfHeight;
    d.width = f.lfWidth;
    d.escapement = f.lfEscapement;
    d.orientation = f.lfOrientation;
    d.weight = f.lfWeight;
    d.italic = f.lfItalic != 0;
    d.underline = f.lfUnderline != 0;
    d.strikeOut = f.lfStrikeOut != 0;
    d.charset = charset(f.lfCharSet);
    d.outPrecision = f.lfOutPrecision == OUT_STRING_PRECIS ? FontOutPrecision::String
                                                           : FontOutPrecision::Default;
    // Tested as a bit, since this field can carry further flags beside the precision.
    d.clipPrecision = (f.lfClipPrecision & CLIP_STROKE_PRECIS) ? FontClipPrecision::Stroke
                                                               : FontClipPrecision::Default;
    d.quality = quality(f.lfQuality);
    d.pitch = pitch(f.lfPitchAndFamily);
    d.family = family(f.lfPitchAndFamily);
    // The length is bounded by the field, so a name that fills it without a terminator is not read
    // past its end.
    d.face.assign(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE));
    return d;
}

std::unique_ptr<Device> createMemoryDevice(Device* compatibleWith) {
    HDC dc = CreateCompatibleDC(deviceContext(compatibleWith));
    if (dc == nullptr) {
        return nullptr;
    }
    // Starts at the model's scale, and changes to that of a surface once one is selected. Being of
    // the memory kind, the device deletes the context when it goes.
    return std::make_unique<GdiDevice>(dc, GdiDevice::Kind::Memory, deviceScale(compatibleWith));
}

Surface createSurface(Device* compatibleWith, int width, int height) {
    // GDI has no empty bitmap (it hands out a one-pixel monochrome one instead): an empty
    // surface is none, and a device without one has nothing to copy from.
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    // Compatible with a window's or the screen's device: a memory device would give a
    // one-bit bitmap until a colour one is selected into it.
    ScreenDc screen;
    HDC reference = compatibleWith != nullptr ? deviceContext(compatibleWith) : screen.get();
    // At a scale, a bitmap of the device size.
    const double scale = deviceScale(compatibleWith);
    // 101 by 50 at scale 1.5 makes a bitmap of 152 by 75. The panel size is registered below
    // because 152 / 1.5 would not give 101 back.
    HBITMAP bitmap = CreateCompatibleBitmap(reference, win32::deviceCoordinate(width, scale),
                                            win32::deviceCoordinate(height, scale));
    if (bitmap == nullptr) {
        return nullptr;
    }
    win32::countSurfaceCreated();
    win32::registerScaledSurface(win32::toSurface(bitmap), scale, width, height);
    return win32::toSurface(bitmap);
}

void deleteSurface(Surface surface) {
    if (surface != nullptr) {
        // Forgotten before the handle is freed: Windows may give the same value to a new bitmap,
        // which would then be taken for a scaled one.
        forgetScaledSurface(native(surface));
        DeleteObject(native(surface));
        win32::countSurfaceDeleted();
    }
}

void surfaceSize(Surface surface, int& width, int& height) {
    panelSize(native(surface), width, height);
}

// Makes a one-bit bitmap as large as the image, with set bits where a pixel has exactly the
// transparent colour and clear bits elsewhere. The result is a surface of its own, to be deleted
// apart from the image.
Surface createMask(Device* compatibleWith, Surface image, ColorRef transparent) {
    if (image == nullptr) {
        return nullptr;
    }
    ScreenDc screen;
    HDC reference = compatibleWith != nullptr ? deviceContext(compatibleWith) : screen.get();
    HDC imageDc = CreateCompatibleDC(reference);
    HDC maskDc = CreateCompatibleDC(reference);
    HBITMAP mask = nullptr;
    if (imageDc != nullptr && maskDc != nullptr) {
        // A bitmap can be in only one context at a time, so the image should not be selected into
        // a device during this call.
        HGDIOBJ previousImage = SelectObject(imageDc, native(image));
        int width = 0;
        int height = 0;
        // The bitmap's own size, not the panel size: the mask needs one bit for each stored pixel.
        bitmapSize(native(image), width, height);
        POINT size{width, height};
        DPtoLP(imageDc, &size, 1);
        mask = CreateBitmap(size.x, size.y, 1, 1, nullptr);
        if (mask != nullptr) {
            HGDIOBJ previousMask = SelectObject(maskDc, mask);
            SetMapMode(imageDc, GetMapMode(reference));
            // A colour-to-monochrome copy sets the bits of the background colour's pixels.
            const COLORREF previousBackground = SetBkColor(imageDc, transparent);
            BitBlt(maskDc, 0, 0, size.x, size.y, imageDc, 0, 0, SRCCOPY);
            SetBkColor(imageDc, previousBackground);
            SelectObject(maskDc, previousMask);
            win32::countSurfaceCreated();
            // The mask of a scaled image is at the image's scale.
            double scale = 1.0;
            int panelWidth = 0;
            int panelHeight = 0;
            // An image at scale 1 is not listed, and then neither is its mask.
            if (win32::surfaceScale(image, scale, panelWidth, panelHeight)) {
                win32::registerScaledSurface(win32::toSurface(mask), scale, panelWidth,
                                             panelHeight);
            }
        }
        // Taken out of the context again, so that the caller can select the image elsewhere.
        SelectObject(imageDc, previousImage);
    }
    if (maskDc != nullptr) {
        DeleteDC(maskDc);
    }
    if (imageDc != nullptr) {
        DeleteDC(imageDc);
    }
    return win32::toSurface(mask);
}

namespace {

// The masked copy in the target's device pixels: the block (sx, sy, sourceWidth, sourceHeight)
// of the image (and of its mask) to (x, y, width, height), resampled where the sizes differ.
void maskedBlock(HDC target, int x, int y, int width, int height, Surface image, Surface mask,
                 int sx, int sy, int sourceWidth, int sourceHeight) {
    HDC imageDc = CreateCompatibleDC(target);
    HDC maskDc = CreateCompatibleDC(target);
    HDC workDc = CreateCompatibleDC(target);
    HDC blockDc = CreateCompatibleDC(target);
    HBITMAP work = CreateCompatibleBitmap(target, width, height);
    HBITMAP block = CreateCompatibleBitmap(target, width, height);
    // If any of the six could not be made the target stays untouched, and the loops at the end
    // free those that exist.
    if (imageDc && maskDc && workDc && blockDc && work && block) {
        HGDIOBJ previousImage = SelectObject(imageDc, native(image));
        HGDIOBJ previousMask = mask != nullptr ? SelectObject(maskDc, native(mask)) : nullptr;
        HGDIOBJ previousWork = SelectObject(workDc, work);
        HGDIOBJ previousBlock = SelectObject(blockDc, block);

        // The image block goes through a copy, so the image itself stays as it was.
        const bool resampled = sourceWidth != width || sourceHeight != height;
        if (resampled) {
            // This mode drops or repeats whole pixels and does not blend them, so no mixed colours
            // arise along the edges of the mask.
            SetStretchBltMode(blockDc, COLORONCOLOR);
            StretchBlt(blockDc, 0, 0, width, height, imageDc, sx, sy, sourceWidth, sourceHeight,
                       SRCCOPY);
        } else {
            BitBlt(blockDc, 0, 0, width, height, imageDc, sx, sy, SRCCOPY);
        }
        // The result is put together on a copy of the target and goes back in one step, so no
        // half-finished state shows on a window.
        BitBlt(workDc, 0, 0, width, height, target, x, y, SRCCOPY);
        HBITMAP maskBlock = nullptr;
        HGDIOBJ previousMaskBlock = nullptr;
        if (mask != nullptr && resampled) {
            // The mask resampled alike, into a block of its own at the origin.
            maskBlock = CreateBitmap(width, height, 1, 1, nullptr);
            HDC maskBlockDc = CreateCompatibleDC(target);
            if (maskBlock != nullptr && maskBlockDc != nullptr) {
                HGDIOBJ previous = SelectObject(maskBlockDc, maskBlock);
                SetStretchBltMode(maskBlockDc, COLORONCOLOR);
                StretchBlt(maskBlockDc, 0, 0, width, height, maskDc, sx, sy, sourceWidth,
                           sourceHeight, SRCCOPY);
                SelectObject(maskBlockDc, previous);
                // The resampled mask takes the place of the full one in maskDc. It starts at the
                // origin, hence the zero offsets, and the copies below can treat both cases alike.
                previousMaskBlock = SelectObject(maskDc, maskBlock);
                sx = 0;
                sy = 0;
            }
            if (maskBlockDc != nullptr) {
                DeleteDC(maskBlockDc);
            }
        }
        if (mask != nullptr) {
            // Monochrome sources paint set bits in the background colour, clear ones in the
            // text colour: white where transparent, black where opaque.
            for (HDC dc : {workDc, blockDc}) {
                SetBkColor(dc, RGB(255, 255, 255));
                SetTextColor(dc, RGB(0, 0, 0));
            }
            // Destination kept under transparent pixels, black under opaque ones.
            BitBlt(workDc, 0, 0, width, height, maskDc, sx, sy, SRCAND);
            // Image black under transparent pixels (destination AND NOT mask).
            BitBlt(blockDc, 0, 0, width, height, maskDc, sx, sy, 0x00220326);
            // One side is black at each pixel, so OR keeps the other: under a set mask bit the
            // destination, under a clear one the image.
            BitBlt(workDc, 0, 0, width, height, blockDc, 0, 0, SRCPAINT);
        } else {
            // Without a mask the whole block is opaque and simply replaces the copied destination.
            BitBlt(workDc, 0, 0, width, height, blockDc, 0, 0, SRCCOPY);
        }
        BitBlt(target, x, y, width, height, workDc, 0, 0, SRCCOPY);
        if (previousMaskBlock != nullptr) {
            // The block has to leave the context before it can be deleted.
            SelectObject(maskDc, previousMaskBlock);
        }
        if (maskBlock != nullptr) {
            DeleteObject(maskBlock);
        }

        // The old objects go back in first, since work and block cannot be deleted while selected,
        // and the image and mask belong to the caller.
        SelectObject(blockDc, previousBlock);
        SelectObject(workDc, previousWork);
        if (previousMask != nullptr) {
            SelectObject(maskDc, previousMask);
        }
        SelectObject(imageDc, previousImage);
    }
    for (HBITMAP bitmap : {work, block}) {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
    }
    for (HDC dc : {imageDc, maskDc, workDc, blockDc}) {
        if (dc != nullptr) {
            DeleteDC(dc);
        }
    }
}

} // namespace

void maskedCopy(Device& destination, int x, int y, int width, int height, Surface image,
                Surface mask, int sx, int sy) {
    if (image == nullptr) {
        return;
    }
    int imageWidth = 0;
    int imageHeight = 0;
    panelSize(native(image), imageWidth, imageHeight);
    // Clipped in panel pixels, before either scale is applied, because the offsets and the image
    // size share that unit here.
    if (!clipToSource(x, y, width, height, sx, sy, imageWidth, imageHeight)) {
        return;
    }
    HDC target = deviceContext(&destination);
    double imageScale = 1.0;
    int ignored = 0;
    win32::surfaceScale(image, imageScale, ignored, ignored);
    const double scale = destination.scale();
    // Both sizes are equal in this case, so the block is copied pixel for pixel without
    // resampling.
    if (scale == 1.0 && imageScale == 1.0) {
        maskedBlock(target, x, y, width, height, image, mask, sx, sy, width, height);
        return;
    }
    // In device pixels, with the destination's transform put aside for the copy.
    auto device = [](long long v, double s) { return win32::deviceCoordinate(v, s); };
    // Edges are converted, and sizes follow from their differences, so neighbouring blocks meet
    // without gap or overlap. At scale 1.5, panel columns 0 and 1 cover device pixels 0 to 2 and 2
    // to 3, though each is one panel pixel wide.
    const int left = device(x, scale);
    const int top = device(y, scale);
    const int sourceLeft = device(sx, imageScale);
    const int sourceTop = device(sy, imageScale);
    XFORM transform{};
    GetWorldTransform(target, &transform);
    ModifyWorldTransform(target, nullptr, MWT_IDENTITY);
    // The far edges are added up in 64 bits, since a position plus a width may not fit an int.
    maskedBlock(target, left, top, device(std::int64_t(x) + width, scale) - left,
                device(std::int64_t(y) + height, scale) - top, image, mask, sourceLeft, sourceTop,
                device(std::int64_t(sx) + width, imageScale) - sourceLeft,
                device(std::int64_t(sy) + height, imageScale) - sourceTop);
    // The device object does not know its transform was put aside, so it has to be back before
    // returning, or the context would no longer match the scale the device reports.
    SetWorldTransform(target, &transform);
}

} // namespace gravelmor::platform
