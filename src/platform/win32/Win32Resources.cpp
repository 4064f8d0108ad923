#include "platform/Resources.h"
#include "platform/win32/Gdi.h"
#include "platform/win32/Module.h"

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

// The GDI device draws at scale 1 only, so the module's 1x art is all it needs.
Surface loadBitmapResource(int id, double) {
    return loadBitmapResource(id);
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
    std::string copy(static_cast<const char*>(bytes), size);
    // A no-op on 32- and 64-bit Windows, kept for the resource's life cycle.
    FreeResource(loaded);
    return copy;
}

} // namespace gravelmor::platform
