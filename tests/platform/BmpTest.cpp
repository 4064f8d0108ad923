/*
 * Bitmap files are built byte by byte in memory, so the decoder is checked against pixels known
 * beforehand. One encoder writes palette and true-colour files in either row order; the tests
 * decode its output and compare pixels, or damage one aspect and expect a refusal. The resource
 * tests go a step further: they load files by id as surfaces and read the size or the pixels back.
 * Surfaces belong to whoever loads them and registered ids are shared state, so the tests delete
 * and unregister what they made.
 */
#include "platform/raster/Bmp.h"

#include "platform/Resources.h"
#include "platform/raster/Raster.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace gravelmor::platform::raster {
namespace {

// Stores the low 16 bits of v, low byte first, whatever the machine's own byte order. The buffer
// must already reach at + 1, since indexing does not grow it.
void put16(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    // The low half goes first: 0x00123456 ends up as the bytes 56 34 12 00.
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Writes a Windows bitmap file of the image: 8-bit with the given palette (pixels are then
// palette indices), 24 or 32-bit; bottom-up unless topDown.
std::vector<unsigned char> encodeBmp(const Image& image, int bits, bool topDown,
                                     const std::vector<std::uint32_t>& palette = {}) {
    // Rows are rounded up to whole four-byte units: at 24 bits a width of 3 needs 9 bytes and gets
    // 12, while a width of 4 needs exactly 12.
    const std::size_t stride = (std::size_t(image.width) * bits + 31) / 32 * 4;
    const std::size_t paletteBytes = bits == 8 ? palette.size() * 4 : 0;
    const std::size_t offset = 14 + 40 + paletteBytes;
    // The zero fill supplies the row padding, the fourth byte of 32-bit pixels and the header
    // fields not written below, among them the compression field at 30, where zero means
    // uncompressed.
    std::vector<unsigned char> b(offset + stride * image.height, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, std::uint32_t(b.size()));
    put32(b, 10, std::uint32_t(offset));
    put32(b, 14, 40);
    put32(b, 18, std::uint32_t(image.width));
    // A negative height marks top-down rows; -4 is stored as 0xFFFFFFFC.
    put32(b, 22, std::uint32_t(topDown ? -image.height : image.height));
    put16(b, 26, 1);
    put16(b, 28, std::uint32_t(bits));
    put32(b, 46, bits == 8 ? std::uint32_t(palette.size()) : 0);
    for (std::size_t i = 0; i < palette.size() && bits == 8; ++i) {
        put32(b, 54 + i * 4, palette[i]); // 0x00RRGGBB is B, G, R, 0 in the file
    }
    for (int y = 0; y < image.height; ++y) {
        // In a bottom-up file of height 4, image row 0 goes to file row 3.
        const int row = topDown ? y : image.height - 1 - y;
        unsigned char* out = b.data() + offset + std::size_t(row) * stride;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            if (bits == 8) {
                out[x] = static_cast<unsigned char>(p);
            } else {
                unsigned char* px = out + std::size_t(x) * (bits / 8);
                px[0] = static_cast<unsigned char>(p);
                px[1] = static_cast<unsigned char>(p >> 8);
                px[2] = static_cast<unsigned char>(p >> 16);
            }
        }
    }
    return b;
}

// Red grows with x and green with y, so mixed-up rows, columns or channels change the pixels. The
// factors fit a byte up to x = 12 and y = 8; beyond that a value would spill into the next
// channel.
Image gradient(int w, int h) {
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.at(x, y) = std::uint32_t(x * 20) << 16 | std::uint32_t(y * 30) << 8 | 0x5A;
        }
    }
    return image;
}

// Widths 3 and 5 need row padding in both formats.
TEST(Bmp, DecodesTrueColourInBothRowOrders) {
    for (int bits : {24, 32}) {
        for (bool topDown : {false, true}) {
            for (int width : {3, 4, 5}) {
                const Image source = gradient(width, 4);
                const auto file = encodeBmp(source, bits, topDown);
                const auto decoded = decodeBmp(file.data(), file.size());
                ASSERT_TRUE(decoded) << bits << " " << topDown << " " << width;
                EXPECT_EQ(decoded->width, width);
                EXPECT_EQ(decoded->height, 4);
                EXPECT_EQ(decoded->pixels, source.pixels) << bits << " " << topDown << " " << width;
            }
        }
    }
}

TEST(Bmp, DecodesPaletteImages) {
    const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x123456};
    Image indices(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            indices.at(x, y) = std::uint32_t((x + y) % 4);
        }
    }
    // The pixel held (4 + 2) % 4 = 2, green, before this. Wrapping 9 into the palette would give
    // entry 1, red, so black shows that the index was neither kept nor wrapped.
    indices.at(4, 2) = 9; // outside the palette: black
    const auto file = encodeBmp(indices, 8, false, palette);
    const auto decoded = decodeBmp(file.data(), file.size());
    ASSERT_TRUE(decoded);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const std::uint32_t expected = x == 4 && y == 2 ? 0 : palette[(x + y) % 4];
            EXPECT_EQ(decoded->at(x, y), expected) << x << "," << y;
        }
    }
}

TEST(Bmp, RejectsMalformedFiles) {
    const auto good = encodeBmp(gradient(4, 4), 24, false);
    const auto goodPalette = encodeBmp(Image(4, 4), 8, false, {0, 0xFFFFFF});
    // Each damage works on its own copy of base, so the cases cannot affect one another. The
    // 24-bit base equals a file that the true-colour test decodes at width 4, which ties its
    // refusals to the damage.
    struct Case {
        const char* name;
        std::vector<unsigned char> base;
        std::function<void(std::vector<unsigned char>&)> damage;
    };
    // The offset 0xFFFFFFF0 plus the 48 pixel bytes would wrap to 32 in 32-bit arithmetic, inside
    // the 102-byte file, so that case catches an overflowing bounds check. The last case claims
    // 200 palette entries, 800 bytes, in a file of 78.
    const std::vector<Case> cases = {
        {"empty", good, [](auto& b) { b.clear(); }},
        {"header only", good, [](auto& b) { b.resize(20); }},
        {"wrong magic", good, [](auto& b) { b[0] = 'X'; }},
        {"pixels cut short", good, [](auto& b) { b.resize(b.size() - 1); }},
        {"pixel offset past the end", good, [](auto& b) { put32(b, 10, 0xFFFFFFF0u); }},
        {"compressed", good, [](auto& b) { put32(b, 30, 1); }},
        {"16 bits", good, [](auto& b) { put16(b, 28, 16); }},
        {"two planes", good, [](auto& b) { put16(b, 26, 2); }},
        {"zero width", good, [](auto& b) { put32(b, 18, 0); }},
        {"negative width", good, [](auto& b) { put32(b, 18, std::uint32_t(-4)); }},
        {"zero height", good, [](auto& b) { put32(b, 22, 0); }},
        {"huge", good,
         [](auto& b) {
             // Ten thousand million pixels, more than a 32-bit count can hold.
             put32(b, 18, 100000);
             put32(b, 22, 100000);
         }},
        {"header size past the end", goodPalette, [](auto& b) { put32(b, 14, 0x7FFFFFF0u); }},
        {"palette cut short", goodPalette, [](auto& b) { put32(b, 46, 200); }},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = c.base;
        c.damage(bytes);
        EXPECT_FALSE(decodeBmp(bytes.data(), bytes.size())) << c.name;
    }
    // A null pointer is refused even though the length claims 100 bytes.
    EXPECT_FALSE(decodeBmp(nullptr, 100));
}

TEST(BitmapResources, EmbeddedFilesLoadByTheirSixteenBitId) {
    // Static storage keeps the bytes valid for as long as the id is registered.
    static const std::vector<unsigned char> file = encodeBmp(gradient(6, 2), 24, false);
    registerBitmapResource(1005, file.data(), file.size());
    // Only the low 16 bits select the resource: 1005 + 0x10000 is 66541, whose low half is 1005
    // again.
    for (int id : {1005, 1005 + 0x10000}) {
        Surface s = loadBitmapResource(id);
        ASSERT_NE(s, nullptr) << id;
        int w = 0;
        int h = 0;
        surfaceSize(s, w, h);
        EXPECT_EQ(w, 6);
        EXPECT_EQ(h, 2);
        deleteSurface(s);
    }
    unregisterBitmapResource(1005);
    EXPECT_EQ(loadBitmapResource(1005), nullptr);

    // Thirty bytes are fewer than the 54 of the two headers, and the second one is not the M of
    // the magic. The refusal shows at load time, as a null surface.
    static const std::vector<unsigned char> broken(30, 'B');
    registerBitmapResource(1006, broken.data(), broken.size());
    EXPECT_EQ(loadBitmapResource(1006), nullptr);
    unregisterBitmapResource(1006);
}

} // namespace
} // namespace gravelmor::platform::raster

namespace gravelmor::platform::raster {
namespace {

// Reads the surface through a memory device, row by row from the top left, with toPixel bringing
// each colour into the 0x00RRGGBB form of the expected lists.
std::vector<std::uint32_t> pixelsOf(Surface s) {
    std::vector<std::uint32_t> out;
    auto memory = createMemoryDevice(nullptr);
    Surface previous = memory->selectSurface(s);
    int w = 0;
    int h = 0;
    surfaceSize(s, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out.push_back(toPixel(memory->pixel(x, y)));
        }
    }
    // Putting the previous surface back takes s out of the device, so the caller can delete it
    // afterwards.
    memory->selectSurface(previous);
    return out;
}

// Nothing is registered here, so the ids must already be known from the binary. Both pictures have
// two rows: the lists hold 3 x 2 = 6 and 5 x 2 = 10 pixels, top row first.
TEST(BitmapResources, FilesCompiledIntoTheBinaryDecodeAtLoad) {
    struct Case {
        int id;
        int width;
        std::vector<std::uint32_t> pixels;
    };
    const std::vector<Case> cases = {
        {7001, 3, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000}},
        {7002,
         5,
         {0x000000, 0xFFFFFF, 0xC86432, 0x010203, 0x000000, 0x010203, 0xC86432, 0xFFFFFF, 0x000000,
          0xFFFFFF}},
    };
    for (const Case& c : cases) {
        Surface s = loadBitmapResource(c.id);
        ASSERT_NE(s, nullptr) << c.id;
        int w = 0;
        int h = 0;
        surfaceSize(s, w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(pixelsOf(s), c.pixels) << c.id;
        deleteSurface(s);
    }
}

} // namespace
} // namespace gravelmor::platform::raster
