/*
 * Keeps two process-wide tables keyed by id, one for bitmaps and one for binary data, and builds a
 * new object on each successful load. Registration stores the pointer without reading the bytes,
 * so a malformed bitmap shows up only when loadBitmapResource decodes it.
 */
#include "platform/Resources.h"

#include "platform/raster/Bmp.h"
#include "platform/raster/Raster.h"

#include <map>
#include <optional>

namespace gravelmor::platform {

namespace {
struct Entry {
    const unsigned char* bmp = nullptr;
    std::size_t size = 0;
    std::optional<raster::Image> image;
};

std::map<int, Entry>& table() {
    // Built on the first call, so registrations made during static initialisation find it ready.
    static std::map<int, Entry> entries;
    return entries;
}

struct Binary {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

std::map<int, Binary>& binaries() {
    static std::map<int, Binary> entries;
    return entries;
}

// Resource ids are 16-bit.
int key(int id) {
    // 0x10005 and 5 reach the same entry.
    return id & 0xFFFF;
}
} // namespace

namespace raster {
void registerBitmapResource(int id, const unsigned char* bmp, std::size_t size) {
    // Replaces whatever the id held before, a decoded image included.
    table()[key(id)] = Entry{bmp, size, std::nullopt};
}
void registerBitmapImage(int id, Image image) {
    table()[key(id)] = Entry{nullptr, 0, std::move(image)};
}
void unregisterBitmapResource(int id) {
    table().erase(key(id));
}
void registerBinaryResource(int id, const unsigned char* bytes, std::size_t size) {
    binaries()[key(id)] = Binary{bytes, size};
}
void unregisterBinaryResource(int id) {
    binaries().erase(key(id));
}
} // namespace raster

Surface loadBitmapResource(int id) {
    auto it = table().find(key(id));
    if (it == table().end()) {
        return nullptr;
    }
    const Entry& entry = it->second;
    if (entry.image) {
        // The table keeps its image; the caller owns a copy.
        return new SurfaceObject(*entry.image);
    }
    std::optional<raster::Image> decoded = raster::decodeBmp(entry.bmp, entry.size);
    return decoded ? new SurfaceObject(std::move(*decoded)) : nullptr;
}

std::optional<std::string> loadBinaryResource(int id) {
    auto it = binaries().find(key(id));
    if (it == binaries().end()) {
        return std::nullopt;
    }
    // Built from pointer and length, so zero bytes inside the data survive.
    return std::string(reinterpret_cast<const char*>(it->second.bytes), it->second.size);
}

} // namespace gravelmor::platform
