/*
 * Wraps Cairo drawing and converts between its premultiplied ARGB surfaces and plain opaque
 * images. A canvas starts empty or from an image, callers draw through its context, and the three
 * export methods all end in one compositing routine that differs only by background and optional
 * key. Direct access to surface memory is bracketed by Cairo's flush and dirty calls. The free
 * functions handle colours as doubles from 0 to 1 and round to bytes only when a pixel is made.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>

namespace gravelmor::art {

namespace {
constexpr unsigned MinimumCoverage = 24; // of 255

// Rounds to the nearest byte and clamps, so colours pushed outside 0 to 1 by mixing or scaling
// saturate instead of spilling into a neighbouring channel.
int channel(double v) {
    return std::clamp(int(std::lround(v * 255.0)), 0, 255);
}
} // namespace

// The rectangle must lie wholly inside this image, since at() does no bounds check. The same holds
// for the target area in paste().
Image Image::crop(int x, int y, int w, int h) const {
    Image out(w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            out.at(i, j) = at(x + i, y + j);
        }
    }
    return out;
}

void Image::paste(const Image& from, int x, int y) {
    for (int j = 0; j < from.height; ++j) {
        for (int i = 0; i < from.width; ++i) {
            at(x + i, y + j) = from.at(i, j);
        }
    }
}

// A t of 0 gives a and 1 gives b; values outside that range extrapolate.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scaled(Rgb c, double k) {
    return {c.r * k, c.g * k, c.b * k};
}

Rgb toRgb(std::uint32_t p) {
    return rgb(int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF));
}

std::uint32_t toPixel(Rgb c) {
    return std::uint32_t(channel(c.r)) << 16 | std::uint32_t(channel(c.g)) << 8 |
           std::uint32_t(channel(c.b));
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {}

Canvas::Canvas(const Image& image) : Canvas(image.width, image.height) {
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < width_; ++x) {
            // With full alpha the premultiplied value equals the plain colour, so the pixel can be
            // copied as it is.
            row[x] = 0xFF000000u | image.at(x, y);
        }
    }
    // Tells Cairo that the pixels changed behind its back, before any further drawing.
    cairo_surface_mark_dirty(surface_);
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// Black adds nothing to a channel, so fully opaque pixels come out unchanged, while partly covered
// ones would come out darkened.
Image Canvas::opaque() const {
    return over(Image(width_, height_, 0));
}

Image Canvas::over(const Image& background) const {
    return composite(background, nullptr);
}

Image Canvas::keyed(const Image& background, std::uint32_t key) const {
    return composite(background, &key);
}

// A null key means plain blending. The background must cover the canvas size, as it is read at the
// same coordinates.
Image Canvas::composite(const Image& background, const std::uint32_t* key) const {
    // Finishes pending drawing so that the memory read below is current.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    Image out(width_, height_);
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            // Without a key even the faintest coverage is blended.
            if (a < MinimumCoverage && key) {
                out.at(x, y) = *key;
                continue;
            }
            // Premultiplied source over an opaque background.
            const std::uint32_t bg = background.at(x, y);
            std::uint32_t result = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const unsigned s = p >> shift & 0xFF;
                const unsigned d = bg >> shift & 0xFF;
                // The colour s already includes its alpha, so only the background is scaled;
                // adding 127 rounds to nearest. With a = 128, s = 64 and d = 200 the background
                // gives 100 and the result is 164. The minimum stops an overflow into the next
                // channel.
                const unsigned v = std::min(255u, s + (d * (255 - a) + 127) / 255);
                result |= v << shift;
            }
            if (key && result == *key) {
                // Flips the lowest bit of each channel, which cannot carry: a key of 0xFF00FF
                // becomes 0xFE01FE.
                result ^= 0x010101;
            }
            out.at(x, y) = result;
        }
    }
    return out;
}

bool Canvas::writePng(const std::string& path) const {
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void setSource(cairo_t* cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// The caller owns the returned pattern and must destroy it.
cairo_pattern_t* linear(double x0, double y0, double x1, double y1, Rgb from, Rgb to,
                        double alphaFrom, double alphaTo) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, from.r, from.g, from.b, alphaFrom);
    cairo_pattern_add_color_stop_rgba(p, 1, to.r, to.g, to.b, alphaTo);
    return p;
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a new sub-path, Cairo would draw a line from the current point to the first arc. The
    // arcs then run clockwise from the top right corner, and Cairo joins them with the straight
    // sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Keeps each channel in doubles through all passes and rounds once at the end, so errors do not
// build up. A radius of 0 returns the same picture.
Image blurred(const Image& image, int radius) {
    const int w = image.width, h = image.height;
    std::vector<double> ch[3];
    for (int c = 0; c < 3; ++c) {
        ch[c].resize(std::size_t(w) * h);
        for (std::size_t i = 0; i < ch[c].size(); ++i) {
            ch[c][i] = double(image.pixels[i] >> (16 - 8 * c) & 0xFF);
        }
    }
    std::vector<double> tmp(std::size_t(w) * h);
    auto pass = [&](std::vector<double>& v, bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int line = 0; line < lines; ++line) {
            auto index = [&](int i) {
                // Positions past an edge repeat the edge pixel, so borders do not darken.
                i = std::clamp(i, 0, n - 1);
                return horizontal ? std::size_t(line) * w + i : std::size_t(i) * w + line;
            };
            double sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += v[index(i)];
            }
            for (int i = 0; i < n; ++i) {
                tmp[index(i)] = sum / (2 * radius + 1);
                // Slides the window by one pixel instead of summing it again, so the cost does not
                // grow with the radius. At radius 2, going from pixel 0 to 1 adds pixel 3 and
                // drops position -2, which is clamped to 0 just as when the sum was seeded.
                sum += v[index(i + radius + 1)] - v[index(i - radius)];
            }
        }
        // The result becomes the channel; the old values left in tmp are fully overwritten by the
        // next pass.
        v.swap(tmp);
    };
    for (auto& v : ch) {
        for (int k = 0; k < 3; ++k) {
            pass(v, true);
            pass(v, false);
        }
    }
    Image out(w, h);
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        out.pixels[i] = toPixel({ch[0][i] / 255, ch[1][i] / 255, ch[2][i] / 255});
    }
    return out;
}

} // namespace gravelmor::art
