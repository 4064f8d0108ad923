/*
 * Builds a PNG file in memory from RGB pixels and checks the names of picture files. encodePng()
 * puts a filter byte before each row, compresses the result and wraps it in chunks, each with its
 * length and checksum. With zlib the data is really compressed; without it, deflate() writes a
 * valid stream that merely stores the bytes.
 */
#include "kyxhost/Png.h"

#include "kyxhost/Errors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#if defined(KYXHOST_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace kyxhost {
namespace {

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    // Built once, on the first call. Each entry is the effect of one byte on the checksum: 128 is
    // shifted down to 1 in seven steps, and the eighth makes it 0xEDB88320.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// Writes the most significant byte first, as PNG requires, whatever the machine's byte order: 640
// becomes 00 00 02 80.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
    put32(out, std::uint32_t(data.size()));
    // The checksum covers the type and the data but not the length, so its start is taken after
    // the length is written. type must have at least four characters. A chunk without data takes
    // 12 bytes.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32Of(out.data() + start, out.size() - start));
}

std::vector<std::uint8_t> deflate(const std::vector<std::uint8_t>& raw) {
#if defined(KYXHOST_HAVE_ZLIB)
    // compressBound gives the worst case. compress2 then replaces size with the length really
    // used, and the vector is cut down to it.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9) != Z_OK) {
        throw std::runtime_error("cannot compress the image");
    }
    out.resize(size);
    return out;
#else
    // A zlib stream of stored blocks: header, blocks of at most 65535 bytes, Adler-32.
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    // The loop runs at least once, so empty input still gets the final block that a stream needs.
    do {
        // The block length is a 16-bit field. 100000 bytes become a block of 65535 and a last one
        // of 34465.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        out.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement: 34465 is 0x86A1, written as
        // A1 86 5E 79.
        out.push_back(std::uint8_t(n));
        out.push_back(std::uint8_t(n >> 8));
        out.push_back(std::uint8_t(~n));
        out.push_back(std::uint8_t(~n >> 8));
        out.insert(out.end(), raw.begin() + std::ptrdiff_t(at),
                   raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : raw) {
        // Reducing both sums at each byte keeps them below 65521, so they cannot overflow and b
        // fits the upper 16 bits.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
#endif
}

} // namespace

std::vector<std::uint8_t> encodePng(const Pixels& pixels) {
    // The sizes are multiplied as size_t so that a large image does not overflow int. The exact
    // match also keeps the row slices below inside the pixel data.
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.rgb.size() != std::size_t(pixels.width) * std::size_t(pixels.height) * 3) {
        throw std::runtime_error("no image to write");
    }
    const std::size_t row = std::size_t(pixels.width) * 3;
    std::vector<std::uint8_t> raw;
    raw.reserve((row + 1) * std::size_t(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        raw.push_back(0); // no filter
        const auto begin = pixels.rgb.begin() + std::ptrdiff_t(row * std::size_t(y));
        raw.insert(raw.end(), begin, begin + std::ptrdiff_t(row));
    }

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, std::uint32_t(pixels.width));
    put32(header, std::uint32_t(pixels.height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", deflate(raw));
    chunk(out, "IEND", {});
    return out;
}

void requirePngName(const std::string& option, const std::string& path) {
    // A path shorter than four characters leaves ext empty. The comparison takes both ends of both
    // ranges, so differing lengths count as unequal.
    const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    const bool png = std::equal(ext.begin(), ext.end(), ".png", ".png" + 4, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    // The length test refuses a path that is nothing but the extension.
    if (!png || path.size() == 4) {
        throw UsageError(option + " writes a PNG picture: name it FILE.png, not '" + path + "'");
    }
}

} // namespace kyxhost
