// One full editor frame on the raster device: the 311 x 214 panel copied opaquely, the knob and
// switch images copied with their transparent colour, and twenty short labels.
#include "SyntheticPanel.h"
#include "gui/Bitmap.h"
#include "gui/DrawContext.h"
#include "platform/headless/Headless.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace gravelmor::gui {
namespace {

using bench::PanelHeight;
using bench::PanelWidth;
constexpr int PanelId = 5000;
constexpr int KnobId = 5001;

void FullFrame(benchmark::State& state) {
    // The bitmaps below name their images by id, so both images are registered first.
    platform::headless::registerBitmap(PanelId, bench::panelArt());
    platform::headless::registerBitmap(KnobId, bench::knobArt());
    platform::headless::RasterWindow window(0, 0, PanelWidth, PanelHeight);
    Bitmap* panel = new Bitmap(PanelId);
    Bitmap* knob = new Bitmap(KnobId);
    // The longest label is "-10.0 dB" at i = 0, eight characters and the terminator, so 16 bytes
    // are enough.
    char labels[20][16];
    for (int i = 0; i < 20; ++i) {
        std::snprintf(labels[i], sizeof labels[i], "%d.%d dB", i - 10, i % 10);
    }
    for (auto _ : state) {
        // Acquire and release are timed as part of the frame. The inner block ends the context's
        // life before the device it draws on is released.
        platform::Device* device = window.acquireDevice();
        {
            DrawContext context(nullptr, device, &window);
            panel->draw(&context, {0, 0, PanelWidth, PanelHeight});
            for (int k = 0; k < 6; ++k) {
                // The last knob, k = 5, spans x 260 to 300 and so stays inside the 311-pixel
                // panel.
                knob->drawTransparent(&context, {10 + k * 50, 60, 50 + k * 50, 100});
            }
            context.setFont(FontSmall);
            context.setFontColor(WhiteColor);
            for (int i = 0; i < 20; ++i) {
                // Five columns by four rows: label 19 lands at x 248, y 186 and ends at 308, 204,
                // still inside the panel.
                const int x = (i % 5) * 62;
                const int y = 120 + (i / 5) * 22;
                // The flag alternates from label to label and the alignment runs through 0, 1 and
                // 2, so the frame mixes the text cases.
                context.drawString(labels[i], {x, y, x + 60, y + 18}, i % 2 == 0, i % 3);
            }
        }
        window.releaseDevice(device);
        benchmark::DoNotOptimize(window.image().pixels.data());
    }
    panel->forget();
    knob->forget();
}
BENCHMARK(FullFrame)->Unit(benchmark::kMicrosecond);

// The labels alone, with a font set per label as a control's draw does.
void TwentyLabels(benchmark::State& state) {
    platform::headless::RasterWindow window(0, 0, PanelWidth, PanelHeight);
    // One device serves the whole run, so its acquire and release stay out of this figure, unlike
    // in FullFrame.
    platform::Device* device = window.acquireDevice();
    for (auto _ : state) {
        DrawContext context(nullptr, device, &window);
        for (int i = 0; i < 20; ++i) {
            // Neighbouring labels get different fonts, so each call really changes the font set by
            // the one before.
            context.setFont(FontSmall + i % 3);
            context.drawString("Drive", {0, i * 10, 60, i * 10 + 14}, false, AlignCenter);
        }
    }
    window.releaseDevice(device);
}
BENCHMARK(TwentyLabels)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace gravelmor::gui
