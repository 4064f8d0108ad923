/*
 * Loads bitmap and binary resources of the module by the low 16 bits of their number. A plain load
 * returns the bitmap as stored; a scaled load takes the size from that bitmap, looks for larger
 * art and resamples its pick unless it already fits. The scaled path can own three bitmaps at once
 * and hands out one, so the others are deleted before it returns.
 */
#include "platform/Resources.h"
#include "platform/win32/Gdi.h"
#include "platform/win32/Module.h"

#include <cstdio>
#include <initializer_list>

namespace gravelmor::platform {

Surface loadBitmapResource(int id) {
    HBITMAP bitmap =
        LoadBitmapA(win32::moduleInstance(), MAKEINTRESOURCEA(static_cast<WORD>(id & 0xFFFF)));
    if (bitmap == nullptr) {
        return nullptr;
    }
    win32::countSurfaceCreated();
    return win32::toSurface(bitmap);
}

namespace {

// The art painted larger for high-density screens: bitmap resources named "B<id>X<scale>".
HBITMAP loadScaledArt(int id, int scale) {
    char name[32];
    std::snprintf(name, sizeof name, "B%dX%d", id & 0xFFFF, scale);
    return LoadBitmapA(win32::moduleInstance(), name);
}

} // namespace

Surface loadBitmapResource(int id, double scale) {
    // The negated comparison also sends NaN down the unscaled path, along with zero and negative
    // scales.
    if (scale == 1.0 || !(scale > 0.0)) {
        return loadBitmapResource(id);
    }
    Surface base = loadBitmapResource(id);
    if (base == nullptr) {
        return nullptr;
    }
    // The size in panel pixels is the 1x art's.
    int width = 0;
    int height = 0;
    surfaceSize(base, width, height);
    const int deviceWidth = win32::deviceCoordinate(width, scale);
    const int deviceHeight = win32::deviceCoordinate(height, scale);
    // The art painted for the scale, else the smallest painted larger, else the largest.
    HBITMAP art = nullptr;
    // Scale 1.5 stops at 2. Scale 2.5 takes 2, then replaces it with 3, or keeps the 2 if there is
    // no 3. Scale 4 ends with 3.
    for (int painted : {2, 3}) {
        HBITMAP candidate = loadScaledArt(id, painted);
        if (candidate == nullptr) {
            continue;
        }
        if (art != nullptr) {
            DeleteObject(art);
        }
        art = candidate;
        if (painted >= scale) {
            break;
        }
    }
    // The 1x bitmap is the fallback source, so base must live until the copy is done.
    HBITMAP source = art != nullptr ? art : win32::native(base);
    BITMAP description{};
    GetObjectA(source, sizeof description, &description);
    HBITMAP result = nullptr;
    if (art != nullptr && description.bmWidth == deviceWidth &&
        description.bmHeight == deviceHeight) {
        // Ownership moves to result; with art still set, the cleanup below would delete the bitmap
        // being returned.
        result = art;
        art = nullptr;
    } else {
        // Resampled by the nearest pixels, which keeps the transparent colour exact.
        win32::ScreenDc screen;
        HDC from = CreateCompatibleDC(screen.get());
        HDC to = CreateCompatibleDC(screen.get());
        // Made from the screen DC, since a fresh memory DC holds a monochrome bitmap and would
        // give a monochrome result.
        result = CreateCompatibleBitmap(screen.get(), deviceWidth, deviceHeight);
        if (from != nullptr && to != nullptr && result != nullptr) {
            HGDIOBJ previousFrom = SelectObject(from, source);
            HGDIOBJ previousTo = SelectObject(to, result);
            SetStretchBltMode(to, COLORONCOLOR);
            StretchBlt(to, 0, 0, deviceWidth, deviceHeight, from, 0, 0, description.bmWidth,
                       description.bmHeight, SRCCOPY);
            // Both bitmaps must leave their DCs here: GDI does not delete a bitmap that is still
            // selected.
            SelectObject(to, previousTo);
            SelectObject(from, previousFrom);
        }
        for (HDC dc : {from, to}) {
            if (dc != nullptr) {
                DeleteDC(dc);
            }
        }
    }
    if (art != nullptr) {
        DeleteObject(art);
    }
    deleteSurface(base);
    if (result == nullptr) {
        return nullptr;
    }
    win32::countSurfaceCreated();
    Surface surface = win32::toSurface(result);
    win32::registerScaledSurface(surface, scale, width, height);
    return surface;
}

std::optional<std::string> loadBinaryResource(int id) {
    HMODULE module = win32::moduleInstance();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(static_cast<WORD>(id & 0xFFFF)), "BINARY");
    if (found == nullptr) {
        return std::nullopt;
    }
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        return std::nullopt;
    }
    // The explicit size keeps zero bytes inside the data, which a C string copy would stop at.
    std::string copy(static_cast<const char*>(bytes), size);
    // A no-op on 32- and 64-bit Windows, kept for the resource's life cycle.
    FreeResource(loaded);
    return copy;
}

} // namespace gravelmor::platform
