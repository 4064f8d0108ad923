#include "platform/win32/Gdi.h"
#include "platform/win32/Win32.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace gravelmor::platform {

using win32::GdiDevice;
using win32::native;
using win32::ScreenDc;

namespace {

std::atomic<int> liveSurfaces{0};

HDC deviceContext(Device* device) {
    return device != nullptr ? static_cast<GdiDevice*>(device)->dc() : nullptr;
}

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

// Narrows a block copy to the part whose source lies inside a source of the given size, as a
// copy between two images does; the destination moves along with the source.
bool clipToSource(int& x, int& y, int& width, int& height, int& sx, int& sy, int sourceWidth,
                  int sourceHeight) {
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

GdiDevice::GdiDevice(HDC dc, Kind kind) : dc_(dc), kind_(kind) {}

GdiDevice::~GdiDevice() {
    if (kind_ == Kind::Memory && dc_ != nullptr) {
        DeleteDC(dc_);
    }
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
    HGDIOBJ previous = SelectObject(dc_, native(surface));
    if (previous == nullptr || previous == HGDI_ERROR) {
        return nullptr;
    }
    // What comes back first is the device's own stock bitmap, which the caller may put back.
    surface_ = surface;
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
    LineTo(dc_, x, y);
}

void GdiDevice::polyline(const DevicePoint* points, int count) {
    if (points == nullptr || count < 2) {
        return;
    }
    // One Polyline call, so that a dotted pen's pattern runs on over the corners.
    constexpr int StackPoints = 64;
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
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    FillRect(dc_, &r, native(brush));
}

void GdiDevice::drawText(const char* text, const DeviceRect& rect, unsigned format) {
    if (text == nullptr) {
        return;
    }
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    DrawTextA(dc_, text, -1, &r, textFormat(format));
}

void GdiDevice::copyFrom(int x, int y, int width, int height, Device& source, int sx, int sy) {
    auto& from = static_cast<GdiDevice&>(source);
    if (from.isMemory()) {
        // Only the surface that was put in is there to copy from.
        int sourceWidth = 0;
        int sourceHeight = 0;
        bitmapSize(native(from.selectedSurface()), sourceWidth, sourceHeight);
        if (!clipToSource(x, y, width, height, sx, sy, sourceWidth, sourceHeight)) {
            return;
        }
    } else if (width <= 0 || height <= 0) {
        return;
    }
    BitBlt(dc_, x, y, width, height, from.dc(), sx, sy, SRCCOPY);
}

ColorRef GdiDevice::pixel(int x, int y) {
    return GetPixel(dc_, x, y);
}

} // namespace win32

Pen createPen(PenStyle style, int width, ColorRef color) {
    const LOGPEN description{static_cast<UINT>(penStyle(style)), POINT{width, 0}, color};
    return win32::toPen(CreatePenIndirect(&description));
}

void deletePen(Pen pen) {
    if (pen != nullptr) {
        DeleteObject(native(pen));
    }
}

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
    d.clipPrecision = (f.lfClipPrecision & CLIP_STROKE_PRECIS) ? FontClipPrecision::Stroke
                                                               : FontClipPrecision::Default;
    d.quality = quality(f.lfQuality);
    d.pitch = pitch(f.lfPitchAndFamily);
    d.family = family(f.lfPitchAndFamily);
    d.face.assign(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE));
    return d;
}

std::unique_ptr<Device> createMemoryDevice(Device* compatibleWith) {
    HDC dc = CreateCompatibleDC(deviceContext(compatibleWith));
    if (dc == nullptr) {
        return nullptr;
    }
    return std::make_unique<GdiDevice>(dc, GdiDevice::Kind::Memory);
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
    HBITMAP bitmap = CreateCompatibleBitmap(reference, width, height);
    if (bitmap == nullptr) {
        return nullptr;
    }
    win32::countSurfaceCreated();
    return win32::toSurface(bitmap);
}

void deleteSurface(Surface surface) {
    if (surface != nullptr) {
        DeleteObject(native(surface));
        win32::countSurfaceDeleted();
    }
}

void surfaceSize(Surface surface, int& width, int& height) {
    bitmapSize(native(surface), width, height);
}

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
        HGDIOBJ previousImage = SelectObject(imageDc, native(image));
        int width = 0;
        int height = 0;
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
        }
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

void maskedCopy(Device& destination, int x, int y, int width, int height, Surface image,
                Surface mask, int sx, int sy) {
    if (image == nullptr) {
        return;
    }
    int imageWidth = 0;
    int imageHeight = 0;
    bitmapSize(native(image), imageWidth, imageHeight);
    if (!clipToSource(x, y, width, height, sx, sy, imageWidth, imageHeight)) {
        return;
    }
    HDC target = deviceContext(&destination);
    HDC imageDc = CreateCompatibleDC(target);
    HDC maskDc = CreateCompatibleDC(target);
    HDC workDc = CreateCompatibleDC(target);
    HDC blockDc = CreateCompatibleDC(target);
    HBITMAP work = CreateCompatibleBitmap(target, width, height);
    HBITMAP block = CreateCompatibleBitmap(target, width, height);
    if (imageDc && maskDc && workDc && blockDc && work && block) {
        HGDIOBJ previousImage = SelectObject(imageDc, native(image));
        HGDIOBJ previousMask = mask != nullptr ? SelectObject(maskDc, native(mask)) : nullptr;
        HGDIOBJ previousWork = SelectObject(workDc, work);
        HGDIOBJ previousBlock = SelectObject(blockDc, block);

        // The image block goes through a copy, so the image itself stays as it was.
        BitBlt(blockDc, 0, 0, width, height, imageDc, sx, sy, SRCCOPY);
        BitBlt(workDc, 0, 0, width, height, target, x, y, SRCCOPY);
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
            BitBlt(workDc, 0, 0, width, height, blockDc, 0, 0, SRCPAINT);
        } else {
            BitBlt(workDc, 0, 0, width, height, blockDc, 0, 0, SRCCOPY);
        }
        BitBlt(target, x, y, width, height, workDc, 0, 0, SRCCOPY);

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

} // namespace gravelmor::platform
