// view_png_compare A.png B.png [MAX_DIFFERING_PERCENT [MAX_CHANNEL_STEP]]
//
// Compares two pictures of the same size. A pixel differs when one of its channels differs by
// more than MAX_CHANNEL_STEP (default 0); the pictures agree when no more than
// MAX_DIFFERING_PERCENT of the pixels differ (default 0). Prints the figures; status 0 when
// they agree, 1 when not, 2 when a file cannot be read.

#include "WindowHarness.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: view_png_compare A.png B.png [PERCENT [STEP]]\n");
        return 2;
    }
    const double allowedPercent = argc > 3 ? std::atof(argv[3]) : 0.0;
    const int allowedStep = argc > 4 ? std::atoi(argv[4]) : 0;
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
    long differing = 0;
    int largest = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        int step = 0;
        for (int c = 0; c < 3; ++c) {
            step = std::max(step, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
        }
        largest = std::max(largest, step);
        differing += step > allowedStep ? 1 : 0;
    }
    const double percent = 100.0 * double(differing) / double(a.width * a.height);
    std::printf("%d x %d: %ld pixels (%.3f %%) differ by more than %d, the largest step %d\n",
                a.width, a.height, differing, percent, allowedStep, largest);
    return percent <= allowedPercent ? 0 : 1;
}
