/*
 * Draws the progress bar by rewriting one line of standard error, and formats peak levels as text.
 * update() limits how often draw() runs, and drawn_ tells finish() whether there is anything to
 * wipe.
 */
#include "Progress.h"

#include <cmath>
#include <cstdio>

namespace kyxrender {

namespace {
constexpr int BarWidth = 40;
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
} // namespace

Progress::Progress(std::int64_t totalFrames, double sampleRate, bool enabled)
    : total_(totalFrames), sampleRate_(sampleRate), enabled_(enabled && totalFrames > 0) {}

void Progress::update(std::int64_t doneFrames) {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first call draws at once, since last_ holds no real time until then.
    if (drawn_ && now - last_ < RedrawInterval) {
        return;
    }
    last_ = now;
    draw(doneFrames);
}

void Progress::draw(std::int64_t doneFrames) {
    const double fraction = total_ > 0 ? double(doneFrames) / double(total_) : 1.0;
    const int filled = static_cast<int>(fraction * BarWidth);
    char bar[BarWidth + 1];
    for (int i = 0; i < BarWidth; ++i) {
        bar[i] = i < filled ? '#' : '.';
    }
    bar[BarWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%  %.1f / %.1f s", bar, static_cast<int>(fraction * 100.0),
                 double(doneFrames) / sampleRate_, double(total_) / sampleRate_);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::finish() {
    if (drawn_) {
        // Blanks out 70 columns: the bar and percentage take 49, which leaves 21 for the times.
        std::fprintf(stderr, "\r%*s\r", BarWidth + 30, "");
        std::fflush(stderr);
        drawn_ = false;
    }
}

std::string formatDbfs(float peak) {
    // Written as a negation so that a NaN also ends here. A peak of 0.5 gives "-6.0 dBFS".
    if (!(peak > 0.0f)) {
        return "-inf dBFS";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", 20.0 * std::log10(double(peak)));
    return text;
}

} // namespace kyxrender
