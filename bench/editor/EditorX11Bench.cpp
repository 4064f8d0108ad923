// The editor's two regular costs on a real X window (311 x 214, the panel's size): the host's
// idle when nothing changed (the display pumped, the frame finding nothing dirty), and one full
// paint of the frame (background, six knob images, twenty labels) shown on the window.
#include "SyntheticPanel.h"
#include "editor/GuiEditor.h"
#include "gui/Bitmap.h"
#include "gui/Frame.h"
#include "host/ProbeEffect.h"
#include "platform/raster/Raster.h"

// After the toolkit's headers: X.h's macros would break them.
#include "XvfbServer.h"
#include "platform/x11/X11Backend.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace gravelmor {
namespace {

using bench::PanelHeight;
using bench::PanelWidth;
constexpr int PanelId = 5200;
constexpr int KnobId = 5201;

void registerArt() {
    platform::raster::registerBitmapImage(PanelId, bench::panelArt());
    platform::raster::registerBitmapImage(KnobId, bench::knobArt());
}

class PanelEditor : public editor::GuiEditor {
public:
    using GuiEditor::GuiEditor;
    int open(void* parent) override {
        GuiEditor::open(parent);
        frame_ = new gui::Frame({0, 0, PanelWidth, PanelHeight},
                                reinterpret_cast<platform::NativeWindow>(parent), this);
        bench::fillPanel(*frame_, PanelId, KnobId);
        return frame_->getWindow() ? 1 : 0;
    }
    void close() override { destroyFrame(); }
};

// The host's top-level window with the open editor in it, painted once and idled clean.
struct Scene {
    ::Display* host = XOpenDisplay(nullptr);
    ::Window parent = 0;
    host::testing::ProbeEffect effect;
    PanelEditor* editor = new PanelEditor(&effect); // the effect owns it
    bool ready = false;

    Scene() {
        if (!host) {
            return;
        }
        parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(host, parent);
        XSync(host, False);
        if (editor->open(reinterpret_cast<void*>(std::uintptr_t(parent))) != 1) {
            return;
        }
        // The window's own exposure has arrived before the first idle.
        XSync(connection(), False);
        platform::ChildWindow* window = editor->getFrame()->getWindow();
        window->invalidate({0, 0, PanelWidth, PanelHeight});
        editor->idle(); // the first full draw
        editor->idle(); // the frame's first update: clean from here on
        ready = !editor->getFrame()->isDirty();
    }
    ~Scene() {
        editor->close();
        if (host) {
            XCloseDisplay(host);
        }
    }
    ::Display* connection() {
        return dynamic_cast<platform::x11::X11Display*>(editor->getFrame()->getDisplay())
            ->connection();
    }
};

void EditorIdleNothingDirty(benchmark::State& state) {
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state) {
        scene.editor->idle();
    }
}
BENCHMARK(EditorIdleNothingDirty);

// Exposed as a whole and painted by the display's paint delivery: the frame's full draw into
// the window's raster image, and the image put on the X window (MIT-SHM on a local server).
void FramePaintFullToWindow(benchmark::State& state) {
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("the editor did not open");
        return;
    }
    gui::Frame* frame = scene.editor->getFrame();
    platform::Display* display = frame->getDisplay();
    for (auto _ : state) {
        frame->getWindow()->invalidate({0, 0, PanelWidth, PanelHeight});
        if (!display->deliverOnePaint()) {
            state.SkipWithError("no paint delivered");
            break;
        }
    }
    XSync(scene.connection(), False);
    auto* x11 = dynamic_cast<platform::x11::X11Display*>(display);
    state.SetLabel(x11 && x11->sharedMemory() ? "XShmPutImage" : "XPutImage");
}
BENCHMARK(FramePaintFullToWindow)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace gravelmor

int main(int argc, char** argv) {
    gravelmor::testing::XvfbServer server;
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    gravelmor::registerArt();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
