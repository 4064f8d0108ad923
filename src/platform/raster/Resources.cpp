/*
 * Keeps process-wide tables of bitmaps and binary blobs by id, and builds a new surface or string
 * from them on request. Registration stores just a pointer and size, or an already decoded image;
 * BMP bytes are decoded anew at each load, so a bad bitmap shows up as a null surface then and not
 * at registration. Bitmaps of scale 1 have a table of their own, which fixes the panel size, while
 * larger paintings of the same id only supply finer pixels. A scaled load picks one of these
 * sources and passes it through the resampler if its size doesn't fit.
 */
#include "platform/Resources.h"

#include "platform/raster/Bmp.h"
#include "platform/raster/Raster.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace gravelmor::platform {

namespace {
// Holds either a decoded image or a pointer to BMP bytes it does not own; where the image is set,
// the bytes are not looked at.
struct Entry {
    const unsigned char* bmp = nullptr;
    std::size_t size = 0;
    std::optional<raster::Image> image;
};

std::map<int, Entry>& table() {
    // Built on first call, so registrations that run during static initialisation find a ready map
    // whatever the order of the source files.
    static std::map<int, Entry> entries;
    return entries;
}

// The art painted larger, by id and scale.
std::map<std::pair<int, int>, Entry>& scaledTable() {
    static std::map<std::pair<int, int>, Entry> entries;
    return entries;
}

// Where a transparent draw leaves the destination: the key colour of the panel's art.
constexpr std::uint32_t ArtKey = 0xFFFFFF;

// Hands out a copy, so the caller may move from the result without emptying the registered entry.
std::optional<raster::Image> decode(const Entry& entry) {
    if (entry.image) {
        return entry.image;
    }
    return raster::decodeBmp(entry.bmp, entry.size);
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
    // Ids that differ only above bit 15 share an entry: 65537 and 1 both give 1.
    return id & 0xFFFF;
}
} // namespace

namespace raster {
void registerBitmapResource(int id, const unsigned char* bmp, std::size_t size, int scale) {
    if (scale == 1) {
        table()[key(id)] = Entry{bmp, size, std::nullopt};
    } else {
        scaledTable()[{key(id), scale}] = Entry{bmp, size, std::nullopt};
    }
}
void registerBitmapImage(int id, Image image, int scale) {
    if (scale == 1) {
        table()[key(id)] = Entry{nullptr, 0, std::move(image)};
    } else {
        scaledTable()[{key(id), scale}] = Entry{nullptr, 0, std::move(image)};
    }
}
void unregisterBitmapResource(int id) {
    table().erase(key(id));
    auto& scaled = scaledTable();
    // Pairs sort by id first, so this range holds the id's scales from 0 up. For id 0xFFFF the
    // upper bound is 65536, which works because it isn't masked again.
    scaled.erase(scaled.lower_bound({key(id), 0}), scaled.lower_bound({key(id) + 1, 0}));
}

Image resample(const Image& image, int width, int height, std::uint32_t keyColor) {
    Image out(width, height);
    if (image.width == 0 || image.height == 0 || out.width == 0 || out.height == 0) {
        return out;
    }
    const double fx = double(image.width) / out.width;
    const double fy = double(image.height) / out.height;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            if (fx <= 1.0 && fy <= 1.0) {
                // Samples at the output pixel's centre: growing 2 pixels to 4 gives source columns
                // 0, 0, 1, 1.
                out.at(x, y) = image.at(std::min(image.width - 1, int((x + 0.5) * fx)),
                                        std::min(image.height - 1, int((y + 0.5) * fy)));
                continue;
            }
            // The box of the source under the output pixel, each source pixel weighted by how
            // much of it lies inside.
            const double x0 = x * fx, x1 = (x + 1) * fx, y0 = y * fy, y1 = (y + 1) * fy;
            double sum[3] = {0, 0, 0};
            double painted = 0;
            double keyed = 0;
            // Shrinking 3 pixels to 2 makes fx 1.5, so output column 1 spans 1.5 to 3 and weighs
            // source column 1 by 0.5 and column 2 by 1. The limits keep a box edge that rounds
            // upwards inside the image.
            for (int v = int(y0); v < std::min(image.height, int(std::ceil(y1))); ++v) {
                const double wy = std::min(y1, v + 1.0) - std::max(y0, double(v));
                for (int u = int(x0); u < std::min(image.width, int(std::ceil(x1))); ++u) {
                    const double w = wy * (std::min(x1, u + 1.0) - std::max(x0, double(u)));
                    const std::uint32_t p = image.at(u, v);
                    if (p == keyColor) {
                        keyed += w;
                        continue;
                    }
                    painted += w;
                    sum[0] += w * double(p >> 16 & 0xFF);
                    sum[1] += w * double(p >> 8 & 0xFF);
                    sum[2] += w * double(p & 0xFF);
                }
            }
            // A tie goes to the painted colour; the second test also keeps the division below from
            // dividing by zero.
            if (keyed > painted || painted == 0) {
                out.at(x, y) = keyColor;
                continue;
            }
            std::uint32_t p = 0;
            for (int c = 0; c < 3; ++c) {
                p = p << 8 | std::uint32_t(std::clamp(std::lround(sum[c] / painted), 0L, 255L));
            }
            // Flipping each channel's lowest bit turns a white average, 0xFFFFFF, into 0xFEFEFE,
            // which a masked draw still paints.
            out.at(x, y) = p == keyColor ? p ^ 0x010101 : p;
        }
    }
    return out;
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
        // The surface gets its own copy, so drawing on it leaves the registered image as it was.
        return new SurfaceObject(*entry.image);
    }
    std::optional<raster::Image> decoded = raster::decodeBmp(entry.bmp, entry.size);
    return decoded ? new SurfaceObject(std::move(*decoded)) : nullptr;
}

Surface loadBitmapResource(int id, double scale) {
    // Written as a negation so that NaN also falls back to scale 1, along with zero and negative
    // scales.
    if (scale == 1.0 || !(scale > 0.0)) {
        return loadBitmapResource(id);
    }
    auto it = table().find(key(id));
    if (it == table().end()) {
        return nullptr;
    }
    // The size in panel pixels is the 1x art's.
    std::optional<raster::Image> base = decode(it->second);
    if (!base) {
        return nullptr;
    }
    const int width = base->width;
    const int height = base->height;
    const int deviceWidth = raster::deviceCoordinate(width, scale);
    const int deviceHeight = raster::deviceCoordinate(height, scale);
    // The art painted for the scale, else the smallest painted larger, else the largest.
    std::optional<raster::Image> art;
    // Scales of one id come in ascending order, so the first one large enough ends the search, and
    // otherwise the last decodable one stays. With 2 and 3 registered, scale 1.5 takes 2 and scale
    // 4 takes 3.
    for (const auto& [variant, entry] : scaledTable()) {
        if (variant.first != key(id)) {
            continue;
        }
        std::optional<raster::Image> image = decode(entry);
        if (!image) {
            continue;
        }
        const bool large = variant.second >= scale;
        art = std::move(image);
        if (large) {
            break;
        }
    }
    raster::Image& source = art ? *art : *base;
    raster::Image image = source.width == deviceWidth && source.height == deviceHeight
                              ? std::move(source)
                              : raster::resample(source, deviceWidth, deviceHeight, ArtKey);
    return new SurfaceObject(std::move(image), false, scale, width, height);
}

std::optional<std::string> loadBinaryResource(int id) {
    auto it = binaries().find(key(id));
    if (it == binaries().end()) {
        return std::nullopt;
    }
    // The explicit length keeps zero bytes inside the data.
    return std::string(reinterpret_cast<const char*>(it->second.bytes), it->second.size);
}

} // namespace gravelmor::platform
