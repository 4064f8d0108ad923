// The frame's two regular costs on the headless display: the host's idle when nothing changed,
// and a full paint of a panel-sized frame (background, six knob images, twenty labels).
#include "gui/Bitmap.h"
#include "gui/Frame.h"
#include "platform/headless/Headless.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace gravelmor::gui {
namespace {

constexpr int PanelWidth = 311;
constexpr int PanelHeight = 214;
constexpr int PanelId = 5100;
constexpr int KnobId = 5101;

platform::raster::Image panelArt() {
    platform::raster::Image image(PanelWidth, PanelHeight);
    for (int y = 0; y < PanelHeight; ++y) {
        for (int x = 0; x < PanelWidth; ++x) {
            image.at(x, y) = std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | 0x30;
        }
    }
    return image;
}

platform::raster::Image knobArt() {
    platform::raster::Image image(40, 40, 0xFFFFFF);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if ((x - 20) * (x - 20) + (y - 20) * (y - 20) < 18 * 18) {
                image.at(x, y) = 0x404040 + std::uint32_t(x);
            }
        }
    }
    return image;
}

class KnobView : public View {
public:
    KnobView(const Rect& size, Bitmap* image) : View(size), image_(image) { image_->remember(); }
    ~KnobView() override { image_->forget(); }
    void draw(DrawContext* context) override {
        image_->drawTransparent(context, size_);
        setDirty(false);
    }

private:
    Bitmap* image_;
};

class LabelView : public View {
public:
    LabelView(const Rect& size, std::string text) : View(size), text_(std::move(text)) {}
    void draw(DrawContext* context) override {
        context->setFont(FontSmall);
        context->setFontColor(WhiteColor);
        context->drawString(text_.c_str(), size_, false, AlignCenter);
        setDirty(false);
    }

private:
    std::string text_;
};

// A panel frame inside a host window, painted once.
struct Panel {
    std::shared_ptr<platform::headless::HeadlessDisplay> display =
        platform::headless::acquireHeadlessDisplay();
    Frame* frame = nullptr;

    Panel() {
        platform::headless::registerBitmap(PanelId, panelArt());
        platform::headless::registerBitmap(KnobId, knobArt());
        const platform::NativeWindow host = display->addHostWindow({0, 0, PanelWidth, PanelHeight});
        frame = new Frame({0, 0, PanelWidth, PanelHeight}, host, nullptr);
        Bitmap* background = new Bitmap(PanelId);
        frame->setBackground(background);
        background->forget();
        Bitmap* knob = new Bitmap(KnobId);
        for (int k = 0; k < 6; ++k) {
            frame->addView(new KnobView({10 + k * 50, 60, 50 + k * 50, 100}, knob));
        }
        knob->forget();
        for (int i = 0; i < 20; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "%d.%d dB", i - 10, i % 10);
            const int x = (i % 5) * 62;
            const int y = 120 + (i / 5) * 22;
            frame->addView(new LabelView({x, y, x + 60, y + 18}, text));
        }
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
