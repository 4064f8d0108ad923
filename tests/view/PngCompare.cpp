// view_png_compare A.png B.png PERCENT STEP [--text L,T,R,B]... [--text-percent P]
//
// Compares two pictures of the same size. A pixel differs when one of its channels differs by
// more than STEP. Outside the text rectangles no more than PERCENT of the pixels may differ;
// inside them (where glyphs are drawn by different rasterisers on different systems) no more
// than the text percent (default 50) of their pixels. Prints the figures; status 0 when the
// pictures agree, 1 when not, 2 when a file cannot be read or the arguments are wrong.

#include "WindowHarness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Box {
    int left, top, right, bottom; // right and bottom excluded
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: view_png_compare A.png B.png PERCENT STEP [--text L,T,R,B]... "
                             "[--text-percent P]\n");
        return 2;
    }
    const double allowedPercent = std::atof(argv[3]);
    const int allowedStep = std::atoi(argv[4]);
    double textPercent = 50.0;
    std::vector<Box> text;
    for (int i = 5; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--text") == 0) {
            Box b{};
            if (std::sscanf(argv[i + 1], "%d,%d,%d,%d", &b.left, &b.top, &b.right, &b.bottom) !=
                4) {
                std::fprintf(stderr, "--text wants L,T,R,B, got %s\n", argv[i + 1]);
                return 2;
            }
            text.push_back(b);
        } else if (std::strcmp(argv[i], "--text-percent") == 0) {
            textPercent = std::atof(argv[i + 1]);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    const viewtest::Image a = viewtest::readPng(argv[1]);
    const viewtest::Image b = viewtest::readPng(argv[2]);
    if (a.width == 0 || b.width == 0) {
        std::fprintf(stderr, "cannot read %s\n", a.width == 0 ? argv[1] : argv[2]);
        return 2;
    }
    if (a.width != b.width || a.height != b.height) {
        std::printf("sizes differ: %d x %d against %d x %d\n", a.width, a.height, b.width,
                    b.height);
        return 1;
    }
    long pixels[2] = {0, 0}; // outside, inside the text rectangles
    long differing[2] = {0, 0};
    int largest[2] = {0, 0};
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(a.width) + std::size_t(x)) * 3;
            int step = 0;
            for (int c = 0; c < 3; ++c) {
                step = std::max(step, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
            }
            bool inText = false;
            for (const Box& box : text) {
                inText = inText || box.holds(x, y);
            }
            ++pixels[inText];
            largest[inText] = std::max(largest[inText], step);
            differing[inText] += step > allowedStep ? 1 : 0;
        }
    }
    auto percentOf = [&](int k) { return pixels[k] ? 100.0 * differing[k] / pixels[k] : 0.0; };
    std::printf("%d x %d: %ld pixels (%.3f %%) differ by more than %d outside the text, the "
                "largest step %d",
                a.width, a.height, differing[0], percentOf(0), allowedStep, largest[0]);
    if (!text.empty()) {
        std::printf("; %ld of the %ld text pixels (%.1f %%), the largest step %d", differing[1],
                    pixels[1], percentOf(1), largest[1]);
    }
    std::printf("\n");
    return percentOf(0) <= allowedPercent && percentOf(1) <= textPercent ? 0 : 1;
}
