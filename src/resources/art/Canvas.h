#pragma once

#include <cairo.h>
#include <cstdint>
#include <string>
#include <vector>

namespace gravelmor::art {

// Opaque pixels 0x00RRGGBB, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Image() = default;
    Image(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill) {}
    std::uint32_t& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + x]; }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + x]; }
    Image crop(int x, int y, int w, int h) const;
    void paste(const Image& from, int x, int y);
};

struct Rgb {
    double r, g, b;
};
constexpr Rgb rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t);
Rgb scaled(Rgb c, double k);
Rgb toRgb(std::uint32_t pixel);
std::uint32_t toPixel(Rgb c);

// A Cairo image surface with its context; cleared to transparent.
class Canvas {
public:
    Canvas(int width, int height);
    explicit Canvas(const Image& image);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The pixels, which must be opaque by now.
    Image opaque() const;
    // The pixels laid over a background image of the same size.
    Image over(const Image& background) const;
    // The same, but pixels the painting left (nearly) untouched come out as `key`, and painted
    // pixels that happen to equal the key are moved off it by one step. A sliver of coverage
    // at a rim is keyed too: it would only show the one background it was blended with.
    Image keyed(const Image& background, std::uint32_t key) const;
    bool writePng(const std::string& path) const;

private:
    Image composite(const Image& background, const std::uint32_t* key) const;

    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

void setSource(cairo_t* cr, Rgb c, double alpha = 1.0);
// A linear gradient between two colours.
cairo_pattern_t* linear(double x0, double y0, double x1, double y1, Rgb from, Rgb to,
                        double alphaFrom = 1.0, double alphaTo = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Three box-blur passes, close to a Gaussian of the given radius.
Image blurred(const Image& image, int radius);

} // namespace gravelmor::art
