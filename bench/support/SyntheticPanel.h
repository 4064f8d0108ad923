#pragma once

// A panel-sized test picture for the frame and editor benchmarks: a 311 x 214 background, a
// round knob image on white (the transparent colour), and the views a panel of six knobs and
// twenty labels is made of. The same load on every backend, so their figures compare.

#include "gui/Bitmap.h"
#include "gui/DrawContext.h"
#include "gui/Frame.h"
#include "gui/View.h"
#include "platform/raster/Image.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace gravelmor::bench {

inline constexpr int PanelWidth = 311;
inline constexpr int PanelHeight = 214;

inline platform::raster::Image panelArt() {
    platform::raster::Image image(PanelWidth, PanelHeight);
    for (int y = 0; y < PanelHeight; ++y) {
        for (int x = 0; x < PanelWidth; ++x) {
            image.at(x, y) = std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | 0x30;
        }
    }
    return image;
}

inline platform::raster::Image knobArt() {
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

// The knob image drawn with its transparent colour.
class KnobView : public gui::View {
public:
    KnobView(const gui::Rect& size, gui::Bitmap* image) : View(size), image_(image) {
        image_->remember();
    }
    ~KnobView() override { image_->forget(); }
    void draw(gui::DrawContext* context) override {
        image_->drawTransparent(context, size_);
        setDirty(false);
    }

private:
    gui::Bitmap* image_;
};

class LabelView : public gui::View {
public:
    LabelView(const gui::Rect& size, std::string text) : View(size), text_(std::move(text)) {}
    void draw(gui::DrawContext* context) override {
        context->setFont(gui::FontSmall);
        context->setFontColor(gui::WhiteColor);
        context->drawString(text_.c_str(), size_, false, gui::AlignCenter);
        setDirty(false);
    }

private:
    std::string text_;
};

// The background of the resource panelId, six knobs of the resource knobId and twenty labels.
inline void fillPanel(gui::Frame& frame, int panelId, int knobId) {
    auto* background = new gui::Bitmap(panelId);
    frame.setBackground(background);
    background->forget();
    auto* knob = new gui::Bitmap(knobId);
    for (int k = 0; k < 6; ++k) {
        frame.addView(new KnobView({10 + k * 50, 60, 50 + k * 50, 100}, knob));
    }
    knob->forget();
    for (int i = 0; i < 20; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%d.%d dB", i - 10, i % 10);
        const int x = (i % 5) * 62;
        const int y = 120 + (i / 5) * 22;
        frame.addView(new LabelView({x, y, x + 60, y + 18}, text));
    }
}

} // namespace gravelmor::bench
