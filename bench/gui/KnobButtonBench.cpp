// Knobs and buttons on the headless display: each control's draw onto a raster window, and a
// knob drag of 100 motion steps through the frame with the editor's idle step on every pass.
#include "editor/GuiEditor.h"
#include "gui/Bitmap.h"
#include "gui/Frame.h"
#include "gui/controls/Knob.h"
#include "gui/controls/OnOffButton.h"
#include "host/ProbeEffect.h"
#include "platform/headless/Headless.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <functional>
#include <memory>

namespace gravelmor::gui {
namespace {

// Times the drawing of eight knob and button kinds on a raster window, then a whole mouse drag
// through a frame. The ids tie the generated pictures, registered once by registerArt, to the
// Bitmap objects that name them. Each draw benchmark only supplies a function that builds its
// control; drawLoop owns the bitmaps, window and loop. The drag opens an editor on a host window,
// scripts the pointer's path and lets the display's pump play it. Knob mode is shared state, so
// the drag sets it back to 0 when done.
constexpr int FaceId = 5201;
constexpr int HandleId = 5202;
constexpr int StripId = 5203;
constexpr int ButtonId = 5204;
constexpr int OnId = 5205;

platform::raster::Image art(int w, int h, std::uint32_t seed) {
    platform::raster::Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // With seed 0x30, pixel (2, 1) is 0x0E0330 before the mask and 0x0E0230 after it. The
            // mask clears the lowest bit of each channel, so 0xFFFFFF cannot occur, and cuts off
            // what x * 7 carries beyond 24 bits.
            image.at(x, y) = (std::uint32_t(x * 7) << 16 | std::uint32_t(y * 3) << 8 | seed) &
                             0xFEFEFE; // never the transparent white
        }
    }
    return image;
}

void registerArt() {
    // A static's initializer runs once per process, so later benchmarks find the art already
    // registered.
    static const bool done = [] {
        platform::headless::registerBitmap(FaceId, art(40, 40, 0x30));
        platform::headless::registerBitmap(HandleId, art(7, 7, 0x90));
        // 63 pictures of 40 rows, matching the 63 and 40 that AnimKnobDraw passes.
        platform::headless::registerBitmap(StripId, art(40, 63 * 40, 0x50));
        platform::headless::registerBitmap(ButtonId, art(30, 60, 0x70));
        platform::headless::registerBitmap(OnId, art(30, 30, 0xA0));
        return true;
    }();
    (void)done;
}

// Draws the control made by make at a few values in turn.
void drawLoop(benchmark::State& state, const std::function<Control*(Bitmap**)>& make,
              bool transparent = false) {
    registerArt();
    // The make functions pick from this array by index, so its order must match their b[0] to
    // b[4].
    Bitmap* bitmaps[] = {new Bitmap(FaceId), new Bitmap(HandleId), new Bitmap(StripId),
                         new Bitmap(ButtonId), new Bitmap(OnId)};
    platform::headless::RasterWindow window(0, 0, 64, 64);
    platform::Device* device = window.acquireDevice();
    Control* control = make(bitmaps);
    control->setTransparency(transparent);
    const float values[] = {0.0f, 0.3f, 0.7f, 1.0f};
    int i = 0;
    for (auto _ : state) {
        // Made anew on each pass, so its construction and destruction are part of the timed draw.
        DrawContext context(nullptr, device, &window);
        // The mask steps through 0, 0.3, 0.7, 1 and round again; it works because the table's
        // length is a power of two.
        control->setValue(values[i++ & 3]);
        control->draw(&context);
        // Pixel (20, 20) lies inside both Size and ButtonSize.
        benchmark::DoNotOptimize(window.image().at(20, 20));
    }
    // The control goes before the bitmaps it draws with, and the device last, while its window
    // still exists.
    control->forget();
    for (Bitmap* b : bitmaps) {
        b->forget();
    }
    window.releaseDevice(device);
}

// 40 by 40, the size of the face art, set 2 pixels in from the window's edge.
constexpr Rect Size{2, 2, 42, 42};
constexpr Rect ButtonSize{2, 2, 32, 32};

void KnobDrawPointer(benchmark::State& state) {
    drawLoop(state, [](Bitmap** b) { return new Knob(Size, nullptr, 0, b[0], nullptr, {0, 0}); });
}
void KnobDrawHandle(benchmark::State& state) {
    drawLoop(
        state,
        [](Bitmap** b) {
            return new Knob(Size, nullptr, 0, b[0], b[1], {0, 0});
        },
        true);
}
void AnimKnobDraw(benchmark::State& state) {
    drawLoop(state, [](Bitmap** b) {
        return new AnimKnob(Size, nullptr, 0, 63, 40, b[2], {0, 0});
    });
}
void LogKnobDraw(benchmark::State& state) {
    drawLoop(state, [](Bitmap** b) {
        return new LogKnob(Size, nullptr, 0, b[0], nullptr, {0, 0}, 10.0f);
    });
}
void OnOffButtonDraw(benchmark::State& state) {
    drawLoop(state, [](Bitmap** b) { return new OnOffButton(ButtonSize, nullptr, 0, b[3]); });
}
void KickButtonDraw(benchmark::State& state) {
    drawLoop(state, [](Bitmap** b) {
        return new KickButton(ButtonSize, nullptr, 0, 30, b[3], {0, 0});
    });
}
void HandleButtonDraw(benchmark::State& state) {
    drawLoop(state, [](Bitmap** b) {
        return new HandleButton(ButtonSize, nullptr, 0, b[3], b[4], {0, 0});
    });
}
void HandleKickButtonDraw(benchmark::State& state) {
    drawLoop(
        state,
        [](Bitmap** b) {
            return new HandleKickButton(ButtonSize, nullptr, 0, b[3], b[4], {0, 0});
        },
        true);
}

BENCHMARK(KnobDrawPointer);
BENCHMARK(KnobDrawHandle);
BENCHMARK(AnimKnobDraw);
BENCHMARK(LogKnobDraw);
BENCHMARK(OnOffButtonDraw);
BENCHMARK(KickButtonDraw);
BENCHMARK(HandleButtonDraw);
BENCHMARK(HandleKickButtonDraw);

// The drag ------------------------------------------------------------------------------------

class NullListener : public ControlListener {
public:
    void valueChanged(DrawContext*, Control* control) override {
        benchmark::DoNotOptimize(control->getValue());
    }
};

class DragEditor : public editor::GuiEditor {
public:
    using GuiEditor::GuiEditor;
    int open(void* parent) override {
        GuiEditor::open(parent);
        frame_ =
            new Frame({0, 0, 311, 214}, reinterpret_cast<platform::NativeWindow>(parent), this);
        return 1;
    }
    void close() override { destroyFrame(); }
};

// One press, 100 motion steps and the release, in circular or linear knob mode.
void KnobDrag100(benchmark::State& state) {
    registerArt();
    auto display = platform::headless::acquireHeadlessDisplay();
    const platform::NativeWindow host = display->addHostWindow({0, 0, 400, 300});
    host::testing::ProbeEffect effect;
    auto* editor = new DragEditor(&effect); // the effect owns it
    editor->open(reinterpret_cast<void*>(host));
    Frame* frame = editor->getFrame();
    // The first paint is delivered here, ahead of the timing loop.
    display->postPaint(frame->getWindow()->handle());
    display->pump();
    NullListener listener;
    Bitmap* face = new Bitmap(FaceId);
    auto* knob = new Knob({100, 100, 140, 140}, &listener, 2, face, nullptr, {0, 0});
    // Drops this function's own reference; the knob goes on drawing with the bitmap.
    face->forget();
    frame->addView(knob);
    setKnobMode(static_cast<int>(state.range(0)));

    std::vector<platform::headless::InputStep> steps;
    const platform::InputState held{.left = true};
    steps.push_back({held, {120, 120}});
    for (int i = 0; i < 100; ++i) {
        // A circle around the centre, which is also a back-and-forth in linear mode.
        const double a = i * 0.0628;
        // 100 steps of 0.0628 make almost one full turn, 18 pixels from the knob's centre at (120,
        // 120). The casts truncate: step 0 is (138, 120) and step 25 is (120, 103).
        steps.push_back({held, {120 + int(18 * std::cos(a)), 120 - int(18 * std::sin(a))}});
    }
    // The release repeats the last position, so it adds no movement.
    steps.push_back({{}, steps.back().cursor});
    for (auto _ : state) {
        // Each drag starts from the same value, whatever the one before left behind.
        knob->setValue(0.5f);
        display->setInput(steps.front());
        // State and script must be in place before pump() delivers the press that starts the drag.
        display->scriptInput(steps);
        display->postButtonPress(frame->getWindow()->handle(), {120, 120});
        display->pump();
        benchmark::DoNotOptimize(knob->getValue());
    }
    setKnobMode(0);
    // Destroys the frame while the listener, the effect and the display are all still alive.
    editor->close();
    state.SetLabel(state.range(0) == 2 ? "linear" : "circular");
}

BENCHMARK(KnobDrag100)->Arg(0)->Arg(2);

} // namespace
} // namespace gravelmor::gui
