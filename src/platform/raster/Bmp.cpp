/*
 * Decodes a bitmap file in memory into pixels of the form 0x00RRGGBB. Small readers assemble
 * little-endian fields byte by byte, so neither alignment nor the host's byte order matters.
 * decodeBmp checks the header, the pixel range and the palette before it allocates the image, and
 * the copying loops rely on those checks.
 */
#include "platform/raster/Bmp.h"

#include <cstdint>

namespace gravelmor::platform::raster {

namespace {
std::uint32_t u16(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
std::uint32_t u32(const unsigned char* p) {
    return u16(p) | u16(p + 2) << 16;
}
std::int32_t s32(const unsigned char* p) {
    return std::int32_t(u32(p));
}

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;
// 67,108,864 pixels, so 8192x8192 is just accepted.
constexpr std::int64_t MaxPixels = std::int64_t(1) << 26;
} // namespace

std::optional<Image> decodeBmp(const unsigned char* data, std::size_t size) {
    if (!data || size < FileHeaderSize + InfoHeaderSize || data[0] != 'B' || data[1] != 'M') {
        return std::nullopt;
    }
    const std::uint32_t pixelOffset = u32(data + 10);
    const unsigned char* info = data + FileHeaderSize;
    const std::uint32_t infoSize = u32(info);
    const std::int32_t width = s32(info + 4);
    const std::int32_t rawHeight = s32(info + 8);
    const std::uint32_t bits = u16(info + 14);
    const std::uint32_t compression = u32(info + 16);
    std::uint32_t colours = u32(info + 32);
    const bool bitfields32 = compression == 3 && bits == 32;
    // INT32_MIN is refused because its negation does not fit in 32 bits. For compression 3 the
    // colour masks are not read; the bytes are taken as blue, green, red.
    if (infoSize < InfoHeaderSize || u16(info + 12) != 1 || (compression != 0 && !bitfields32) ||
        width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) {
        return std::nullopt;
    }
    if (bits != 8 && bits != 24 && bits != 32) {
        return std::nullopt;
    }
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    if (std::int64_t(width) * height > MaxPixels) {
        return std::nullopt;
    }
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, which gives 12 bytes.
    const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
    // The offset is tested first so that the subtraction cannot wrap, and dividing avoids a
    // product that could overflow.
    if (pixelOffset > size || (size - pixelOffset) / stride < std::size_t(height)) {
        return std::nullopt;
    }
    const std::size_t paletteOffset = FileHeaderSize + std::size_t(infoSize);
    if (bits == 8) {
        // A count of 0 means the full 256; larger counts are cut to 256, as an index is one byte.
        if (colours == 0 || colours > 256) {
            colours = 256;
        }
        if (paletteOffset > size || (size - paletteOffset) / 4 < colours) {
            return std::nullopt;
        }
    }
    // An 8-bit picture's colours as pixels; an index beyond the palette is black.
    std::uint32_t colour[256] = {};
    if (bits == 8) {
        for (std::uint32_t index = 0; index < colours; ++index) {
            const unsigned char* entry = data + paletteOffset + index * 4;
            colour[index] = std::uint32_t(entry[2]) << 16 | std::uint32_t(entry[1]) << 8 | entry[0];
        }
    }
    Image image(width, height);
    for (std::int32_t row = 0; row < height; ++row) {
        const unsigned char* src = data + pixelOffset + std::size_t(row) * stride;
        // Bottom-up files start with the lowest row: with height 4, file row 0 goes to image row
        // 3.
        std::uint32_t* out = &image.at(0, topDown ? row : height - 1 - row);
        if (bits == 8) {
            for (std::int32_t x = 0; x < width; ++x) {
                out[x] = colour[src[x]];
            }
        } else {
            const std::size_t step = bits / 8;
            for (std::int32_t x = 0; x < width; ++x) {
                // Bytes are stored blue, green, red; the fourth byte of a 32-bit pixel is ignored.
                const unsigned char* p = src + std::size_t(x) * step;
                out[x] = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            }
        }
    }
    return image;
}

} // namespace gravelmor::platform::raster
