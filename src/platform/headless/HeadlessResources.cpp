/*
 * Forwards registering and unregistering bitmaps by id to the raster layer, and holds no state
 * itself.
 */
#include "platform/headless/Headless.h"
#include "platform/raster/Raster.h"

namespace gravelmor::platform::headless {

void registerBitmap(int id, const raster::Image& image) {
    raster::registerBitmapImage(id, image);
}
void unregisterBitmap(int id) {
    raster::unregisterBitmapResource(id);
}

} // namespace gravelmor::platform::headless
