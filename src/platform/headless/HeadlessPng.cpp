/*
 * Writes an image's colours as an RGB PNG through libpng's simplified interface, and returns false
 * for an empty image or a failed write.
 */
#include "platform/headless/Headless.h"

#include <png.h>
#include <vector>

namespace gravelmor::platform::headless {

bool writePng(const raster::Image& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) {
        return false;
    }
    std::vector<unsigned char> rgb(std::size_t(image.width) * image.height * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // The top byte is dropped: pixel 0x00112233 becomes the bytes 11, 22, 33.
        rgb[i * 3] = static_cast<unsigned char>(image.pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(image.pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(image.pixels[i]);
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    // The second 0 is the row stride, which tells libpng that rows are packed without padding.
    const int ok = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr);
    png_image_free(&png);
    return ok != 0;
}

} // namespace gravelmor::platform::headless
