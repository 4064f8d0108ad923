// One draw of each text control into a frame's window on the headless display: the parameter
// display (plain, and with shadow and 3D frame), the text edit, the numeric edit, and the option
// menu (its current entry, over a bitmap), and the option menu's item tree for a long menu.
#include "gui/Bitmap.h"
#include "gui/Frame.h"
#include "gui/controls/OptionMenu.h"
#include "gui/controls/ParamDisplay.h"
#include "gui/controls/TextEdit.h"
#include "platform/headless/Headless.h"

#include <benchmark/benchmark.h>
#include <string>

namespace gravelmor::gui {
namespace {

constexpr int ArtId = 5201;

// A frame in a host window, a view of it, and a device over its window for the draws.
class Bench {
public:
    Bench() {
        host_ = display_->addHostWindow({0, 0, 320, 240});
        frame_ = new Frame({0, 0, 320, 240}, host_, nullptr);
        window_ = frame_->getWindow();
        device_ = window_->acquireDevice();
    }
    ~Bench() {
        window_->releaseDevice(device_);
        frame_->forget();
    }
    template <typename V> V* add(V* view) {
        frame_->addView(view);
        return view;
    }
    void run(benchmark::State& state, View* view) {
        for (auto _ : state) {
            DrawContext context(frame_, device_, window_);
            view->draw(&context);
            benchmark::ClobberMemory();
        }
    }

private:
    std::shared_ptr<platform::headless::HeadlessDisplay> display_ =
        platform::headless::acquireHeadlessDisplay();
    platform::NativeWindow host_ = 0;
    Frame* frame_ = nullptr;
    platform::ChildWindow* window_ = nullptr;
    platform::Device* device_ = nullptr;
};

constexpr Rect Place{20, 20, 120, 40};

void BM_ParamDisplayDraw(benchmark::State& state) {
    Bench bench;
    const int style = state.range(0) ? ShadowTextStyle | Frame3DInStyle : 0;
    auto* display = bench.add(new ParamDisplay(Place, nullptr, style));
    display->setValue(0.75f);
    bench.run(state, display);
}
BENCHMARK(BM_ParamDisplayDraw)->ArgName("shadow3d")->Arg(0)->Arg(1);

void BM_TextEditDraw(benchmark::State& state) {
    Bench bench;
    auto* edit = bench.add(new TextEdit(Place, nullptr, 0, "Crunch Lead"));
    bench.run(state, edit);
}
BENCHMARK(BM_TextEditDraw);

void BM_NumericEditDraw(benchmark::State& state) {
    Bench bench;
    auto* edit = bench.add(new NumericEdit(Place, nullptr, 0, "", nullptr, DragValueStyle));
    edit->setMax(100.0f);
    edit->setNumber(42.5f);
    bench.run(state, edit);
}
BENCHMARK(BM_NumericEditDraw);

void BM_OptionMenuDraw(benchmark::State& state) {
    platform::raster::Image art(Place.width(), Place.height(), 0x203040);
    platform::headless::registerBitmap(ArtId, art);
    {
        Bench bench;
        Bitmap* background = new Bitmap(ArtId);
        auto* menu =
            bench.add(new OptionMenu(Place, nullptr, 0, background, nullptr, CheckCurrentStyle));
        background->forget();
        for (const char* entry : {"clean", "crunch", "lead", "fat drive", "fuzz", "metal"}) {
            menu->addEntry(entry);
        }
        menu->setCurrent(3);
        bench.run(state, menu);
    }
    platform::headless::unregisterBitmap(ArtId);
}
BENCHMARK(BM_OptionMenuDraw);

// The tree the popup shows: a top menu of 100 entries in columns of 20, with a submenu of 50.
void BM_OptionMenuBuildTree(benchmark::State& state) {
    OptionMenu menu(Place, nullptr, 0);
    auto* sub = new OptionMenu(Place, nullptr, 0);
    for (int i = 0; i < 50; ++i) {
        sub->addEntry(std::to_string(i).c_str());
    }
    for (int i = 0; i < 99; ++i) {
        menu.addEntry(i % 10 == 9 ? "-" : std::to_string(i).c_str());
    }
    menu.addSubMenu(sub, "more");
    sub->forget();
    menu.setNbItemsPerColumn(20);
    for (auto _ : state) {
        std::vector<platform::MenuItem> items;
        std::vector<const OptionMenu*> path;
        int counter = 0;
        menu.buildMenu(counter, items, path);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_OptionMenuBuildTree);

} // namespace
} // namespace gravelmor::gui
