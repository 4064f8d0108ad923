// One draw of each slider, meter, movie and splash control on the headless display, with the
// panel's own artwork at its own sizes: the sliders over the panel background (each draw fills
// the off-screen surface and copies it out), the needle meter over the display bitmap (with its
// temporary surface), the film strip of the knobs, the about picture with and without its lines.
#include "gui/Bitmap.h"
#include "gui/Frame.h"
#include "gui/controls/MeterAnalog.h"
#include "gui/controls/MeterLED.h"
#include "gui/controls/MovieBitmap.h"
#include "gui/controls/Slider.h"
#include "gui/controls/Splash.h"
#include "platform/headless/Headless.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace gravelmor::gui {
namespace {

constexpr int PanelId = 1000;
constexpr int AboutId = 1001;
constexpr int HandleId = 1002;
constexpr int KnobStripId = 1005;
constexpr int DisplayId = 1009;

// The panel's frame in a host window, painted once, with a context over its window.
struct Panel {
    std::shared_ptr<platform::headless::HeadlessDisplay> display =
        platform::headless::acquireHeadlessDisplay();
    Frame* frame = nullptr;
    platform::Device* device = nullptr;
    std::unique_ptr<DrawContext> context;
    Bitmap* panel = new Bitmap(PanelId);
    Bitmap* about = new Bitmap(AboutId);
    Bitmap* handle = new Bitmap(HandleId);
    Bitmap* strip = new Bitmap(KnobStripId);
    Bitmap* face = new Bitmap(DisplayId);

    Panel() {
        const platform::NativeWindow host = display->addHostWindow({0, 0, 311, 214});
        frame = new Frame({0, 0, 311, 214}, host, nullptr);
        frame->setBackground(panel);
        display->postPaint(frame->getWindow()->handle());
        display->pump();
        device = frame->getWindow()->acquireDevice();
        context = std::make_unique<DrawContext>(frame, device, frame->getWindow());
    }
    ~Panel() {
        context.reset();
        frame->getWindow()->releaseDevice(device);
        frame->forget();
        for (Bitmap* b : {panel, about, handle, strip, face}) {
            b->forget();
        }
    }
    template <typename V> V* add(V* view) {
        frame->addView(view);
        return view;
    }
};

// Values that move the control on each draw, so that no draw repeats the last one.
float sweep(int i) {
    return float(i % 64) / 63.0f;
}

void VerticalSliderDraw(benchmark::State& state) {
    Panel p;
    Slider* slider = p.add(new VerticalSlider({229, 44, 242, 190}, nullptr, 0, 44, 163, p.handle,
                                              p.panel, {229, 44}, BottomStyle));
    int i = 0;
    for (auto _ : state) {
        slider->setValue(sweep(i++));
        slider->draw(p.context.get());
    }
}
BENCHMARK(VerticalSliderDraw)->Unit(benchmark::kMicrosecond);

void HorizontalSliderDraw(benchmark::State& state) {
    Panel p;
    Slider* slider = p.add(new HorizontalSlider({20, 190, 166, 213}, nullptr, 0, 20, 153, p.handle,
                                                p.panel, {20, 190}, LeftStyle));
    int i = 0;
    for (auto _ : state) {
        slider->setValue(sweep(i++));
        slider->draw(p.context.get());
    }
}
BENCHMARK(HorizontalSliderDraw)->Unit(benchmark::kMicrosecond);

void MeterLedDraw(benchmark::State& state) {
    Panel p;
    MeterLED* meter =
        p.add(new MeterLED({20, 20, 206, 96}, p.face, p.panel, 20,
                           state.range(0) ? MeterLED::Vertical : MeterLED::Horizontal));
    meter->setDecay(0.05f);
    int i = 0;
    for (auto _ : state) {
        meter->setValue(sweep(i++));
        meter->draw(p.context.get());
    }
}
BENCHMARK(MeterLedDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void MeterAnalogDraw(benchmark::State& state) {
    Panel p;
    MeterAnalog* meter = p.add(new MeterAnalog({20, 20, 206, 96}, p.face));
    int i = 0;
    for (auto _ : state) {
        meter->setValue(sweep(i++));
        meter->draw(p.context.get());
    }
}
BENCHMARK(MeterAnalogDraw)->Unit(benchmark::kMicrosecond);

void MovieBitmapDraw(benchmark::State& state) {
    Panel p;
    MovieBitmap* movie =
        p.add(new MovieBitmap({40, 40, 72, 72}, nullptr, 0, 63, 32, p.strip, {0, 0}));
    int i = 0;
    for (auto _ : state) {
        movie->setValue(sweep(i++));
        movie->draw(p.context.get());
    }
}
BENCHMARK(MovieBitmapDraw)->Unit(benchmark::kMicrosecond);

// The about picture over the whole panel, alone and with the module's two lines.
void SplashDraw(benchmark::State& state) {
    Panel p;
    Splash* splash =
        p.add(new Splash({250, 190, 300, 210}, nullptr, 0, p.about, {0, 0, 311, 214}, {0, 0}));
    splash->setValue(1.0f);
    for (auto _ : state) {
        splash->draw(p.context.get());
    }
}
BENCHMARK(SplashDraw)->Unit(benchmark::kMicrosecond);

void AboutBoxDraw(benchmark::State& state) {
    Panel p;
    AboutBox* about =
        p.add(new AboutBox({250, 190, 300, 210}, nullptr, 0, p.about, {0, 0, 311, 214}, {0, 0}));
    about->setFirstText("Version 1.0.0", 20, 170, 291, 184, WhiteColor, AlignCenter);
    about->setSecondText("Copyright (C) 2026 the Gravelmor developers", 20, 186, 291, 200,
                         WhiteColor, AlignCenter);
    about->setValue(1.0f);
    for (auto _ : state) {
        about->draw(p.context.get());
    }
}
BENCHMARK(AboutBoxDraw)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace gravelmor::gui
