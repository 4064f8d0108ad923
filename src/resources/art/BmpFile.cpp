/*
 * Builds a complete bitmap file in one memory buffer and then writes it to disk in a single call.
 * Both writers follow the same path: round the row length up, let the shared header builder size
 * the buffer and fill in the headers, store the pixels from the bottom row up, and hand the buffer
 * to the save step. The palette version also stores its colour table between headers and pixels,
 * while the 24-bit version has none. A failed save ends in an exception.
 */
#include "BmpFile.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace gravelmor::art {

namespace {

// Stores the low byte first, so 0x1234 becomes 34 12. It overwrites in place, so the buffer must
// already reach past at + 1.
void put16(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

constexpr std::uint32_t PixelsPerMetre = 2835; // 72 dpi

// File and info headers for a bitmap with `paletteSize` entries; returns the buffer with room
// for the pixel rows.
std::vector<unsigned char> headers(int width, int height, int bits, std::size_t paletteSize,
                                   std::size_t stride) {
    // With 256 palette entries the pixels start at 14 + 40 + 1024 = 1078; without a palette they
    // start at 54.
    const std::size_t offset = 14 + 40 + paletteSize * 4;
    // The zero fill matters: header fields not set below and the padding at row ends keep this
    // value.
    std::vector<unsigned char> b(offset + stride * std::size_t(height), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, std::uint32_t(b.size()));
    put32(b, 10, std::uint32_t(offset));
    put32(b, 14, 40);
    put32(b, 18, std::uint32_t(width));
    put32(b, 22, std::uint32_t(height));
    put16(b, 26, 1);
    put16(b, 28, std::uint32_t(bits));
    put32(b, 34, std::uint32_t(stride * std::size_t(height)));
    put32(b, 38, PixelsPerMetre);
    put32(b, 42, PixelsPerMetre);
    put32(b, 46, std::uint32_t(paletteSize));
    put32(b, 50, std::uint32_t(paletteSize));
    return b;
}

void save(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state, so it is reported here too.
    if (!out.good()) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace

void writeBmp(const std::string& path, const IndexedImage& image) {
    // Rows must take a multiple of four bytes: a width of 5 gives a stride of 8.
    const std::size_t stride = (std::size_t(image.width) + 3) / 4 * 4;
    auto b = headers(image.width, image.height, 8, image.palette.size(), stride);
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
        put32(b, 54 + i * 4, image.palette[i]); // 0x00RRGGBB is B, G, R, 0 in the file
    }
    // Must agree with the offset that headers() stored in the file.
    const std::size_t offset = 54 + image.palette.size() * 4;
    for (int y = 0; y < image.height; ++y) {
        // Image row 0 is the top one and goes last in the file.
        unsigned char* row = b.data() + offset + std::size_t(image.height - 1 - y) * stride;
        for (int x = 0; x < image.width; ++x) {
            row[x] = image.indices[std::size_t(y) * std::size_t(image.width) + x];
        }
    }
    save(path, b);
}

void writeBmp(const std::string& path, const Image& image) {
    // Three bytes per pixel before rounding: a width of 5 needs 15 bytes and gets 16.
    const std::size_t stride = (std::size_t(image.width) * 3 + 3) / 4 * 4;
    auto b = headers(image.width, image.height, 24, 0, stride);
    for (int y = 0; y < image.height; ++y) {
        unsigned char* row = b.data() + 54 + std::size_t(image.height - 1 - y) * stride;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            row[x * 3] = static_cast<unsigned char>(p);
            row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(p >> 16);
        }
    }
    save(path, b);
}

} // namespace gravelmor::art
