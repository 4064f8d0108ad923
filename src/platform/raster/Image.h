/*
 * Keeps a picture as one contiguous block of rows without padding, and swaps red and blue between
 * its pixel layout and ColorRef.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace gravelmor::platform::raster {

// 32-bit pixels, 0x00RRGGBB, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Image() = default;
    // Negative sizes become 0, so the product can't wrap to a huge count; pixels is declared last
    // because it needs both sizes set.
    Image(int w, int h, std::uint32_t fill = 0)
        : width(w > 0 ? w : 0), height(h > 0 ? h : 0),
          pixels(std::size_t(width) * std::size_t(height), fill) {}

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // No bounds check: callers clip or ask contains first.
    std::uint32_t& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + x]; }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + x]; }
    const std::uint32_t* address(int x, int y) const {
        return pixels.data() + std::size_t(y) * std::size_t(width) + x;
    }
};

// The top byte is dropped: 0x00112233 becomes 0x00332211.
constexpr std::uint32_t toPixel(std::uint32_t colorRef) {
    return (colorRef & 0xFFu) << 16 | (colorRef & 0xFF00u) | (colorRef >> 16 & 0xFFu);
}
constexpr std::uint32_t toColorRef(std::uint32_t pixel) {
    return (pixel & 0xFFu) << 16 | (pixel & 0xFF00u) | (pixel >> 16 & 0xFFu);
}

} // namespace gravelmor::platform::raster
