#pragma once

#include "platform/Drawing.h"

#include <windows.h>

// The seam's drawing objects are the GDI objects themselves: a Pen is an HPEN, a Surface an
// HBITMAP, and so on; a Device wraps one device context.
//
// A device at a scale other than 1 keeps the context in the advanced graphics mode with a world
// transform of that scale: fills, text (TrueType at the scaled size) and block copies between
// devices of one scale then land on the device pixels of their panel pixels, each edge at the
// nearest device pixel. Lines are drawn by the device itself, as cells of one panel pixel, since
// a pen under the transform grows caps and loses its dots. A surface of a scaled device is a
// bitmap of the device size; the scale and the panel size go with it (surfaceScale).
namespace gravelmor::platform::win32 {

inline HPEN native(Pen pen) {
    return reinterpret_cast<HPEN>(pen);
}
inline HBRUSH native(Brush brush) {
    return reinterpret_cast<HBRUSH>(brush);
}
inline HFONT native(Font font) {
    return reinterpret_cast<HFONT>(font);
}
inline HBITMAP native(Surface surface) {
    return reinterpret_cast<HBITMAP>(surface);
}
inline Pen toPen(HGDIOBJ object) {
    return reinterpret_cast<Pen>(object);
}
inline Brush toBrush(HGDIOBJ object) {
    return reinterpret_cast<Brush>(object);
}
inline Font toFont(HGDIOBJ object) {
    return reinterpret_cast<Font>(object);
}
inline Surface toSurface(HGDIOBJ object) {
    return reinterpret_cast<Surface>(object);
}

class GdiDevice : public Device {
public:
    // A memory device is deleted with the object; any other context belongs to whoever got it
    // (GetDC) and is released by them.
    enum class Kind { Memory, Borrowed };

    GdiDevice(HDC dc, Kind kind, double scale = 1.0);
    ~GdiDevice() override;
    GdiDevice(const GdiDevice&) = delete;
    GdiDevice& operator=(const GdiDevice&) = delete;

    HDC dc() const { return dc_; }
    bool isMemory() const { return kind_ == Kind::Memory; }
    // The surface that selectSurface put in; null while the device's own stock bitmap is in.
    Surface selectedSurface() const { return surface_; }

    Pen currentPen() override;
    Brush currentBrush() override;
    Font currentFont() override;
    Pen selectPen(Pen pen) override;
    Brush selectBrush(Brush brush) override;
    Font selectFont(Font font) override;
    Surface selectSurface(Surface surface) override;

    void setBackgroundMode(BackgroundMode mode) override;
    BackgroundMode backgroundMode() override;
    void setBackgroundColor(ColorRef color) override;
    ColorRef backgroundColor() override;
    void setTextColor(ColorRef color) override;
    ColorRef textColor() override;

    void moveTo(int x, int y) override;
    void lineTo(int x, int y) override;
    void polyline(const DevicePoint* points, int count) override;
    void fillRect(const DeviceRect& rect, Brush brush) override;
    void drawText(const char* text, const DeviceRect& rect, unsigned format) override;
    void copyFrom(int x, int y, int width, int height, Device& source, int sx, int sy) override;
    ColorRef pixel(int x, int y) override;
    double scale() override { return scale_; }

private:
    // Puts the world transform of the scale on the context (identity at 1).
    void applyScale(double scale);
    // A line up to but not including (x1, y1) at a scale; answers the dot phase at its end.
    int scaledLine(int x0, int y0, int x1, int y1, int phase);
    void fillCell(int x, int y, const LOGPEN& pen, int phase);

    HDC dc_;
    Kind kind_;
    double scale_ = 1.0;
    Surface surface_ = nullptr;
};

// The scale a surface was made at (1 for one of no scaled device), and its size in panel
// pixels; false for a surface of scale 1.
bool surfaceScale(Surface surface, double& scale, int& width, int& height);
// Records a bitmap of a scaled device, of the given size in panel pixels.
void registerScaledSurface(Surface surface, double scale, int width, int height);

// A panel coordinate at the scale, rounded to the nearest device pixel as the transform does.
int deviceCoordinate(long long panel, double scale);

// The screen's device context, for surfaces and devices compatible with the screen.
class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() {
        if (dc_ != nullptr) {
            ReleaseDC(nullptr, dc_);
        }
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// Surfaces created and not yet deleted (resources, off-screen surfaces, masks).
void countSurfaceCreated();
void countSurfaceDeleted();

} // namespace gravelmor::platform::win32
