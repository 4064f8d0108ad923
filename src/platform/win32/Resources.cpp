/*
 * Loads a bitmap from the module's resources by number and hands it out as a counted surface, to
 * be freed with deleteSurface.
 */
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

} // namespace gravelmor::platform
