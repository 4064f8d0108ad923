// The frame's two regular costs on the headless display: the host's idle when nothing changed,
// and a full paint of a panel-sized frame (background, six knob images, twenty labels).
#include "SyntheticPanel.h"
#include "gui/Frame.h"
#include "platform/headless/Headless.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace gravelmor::gui {
namespace {

using bench::PanelHeight;
using bench::PanelWidth;
constexpr int PanelId = 5100;
constexpr int KnobId = 5101;

// A panel frame inside a host window, painted once.
struct Panel {
    std::shared_ptr<platform::headless::HeadlessDisplay> display =
        platform::headless::acquireHeadlessDisplay();
    Frame* frame = nullptr;

    Panel() {
        platform::headless::registerBitmap(PanelId, bench::panelArt());
        platform::headless::registerBitmap(KnobId, bench::knobArt());
        const platform::NativeWindow host = display->addHostWindow({0, 0, PanelWidth, PanelHeight});
        frame = new Frame({0, 0, PanelWidth, PanelHeight}, host, nullptr);
        bench::fillPanel(*frame, PanelId, KnobId);
        paint();
        frame->setDirty(false);
        frame->idle(); // the views' first update
    }
    ~Panel() { frame->forget(); }

    void paint() {
        display->postPaint(frame->getWindow()->handle());
        display->pump();
    }
};

void FrameIdleNothingDirty(benchmark::State& state) {
    Panel panel;
    for (auto _ : state) {
        benchmark::DoNotOptimize(panel.frame->idle());
    }
}
BENCHMARK(FrameIdleNothingDirty);

void FramePaintFull(benchmark::State& state) {
    Panel panel;
    for (auto _ : state) {
        panel.paint();
    }
}
BENCHMARK(FramePaintFull)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace gravelmor::gui
