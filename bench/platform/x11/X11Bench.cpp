#include "XvfbServer.h"
#include "platform/x11/X11Backend.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

using namespace gravelmor::platform;

struct Sink : WindowEvents {
    void paint(Device&, const DeviceRect&) override {}
    void buttonPressed(Device&, DevicePoint) override {}
    bool dropped(const DropData&, DevicePoint) override { return false; }
    std::optional<EditFieldColors> editFieldColors() override { return std::nullopt; }
    void destroyed() override {}
};

// A top-level window of another connection (the host's) with the panel-sized child in it.
struct Scene {
    ::Display* host = XOpenDisplay(nullptr);
    ::Window parent = 0;
    std::shared_ptr<x11::X11Display> display;
    Sink sink;
    std::unique_ptr<ChildWindow> child;

    explicit Scene(bool sharedMemory) {
        parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(host, parent);
        XSync(host, False);
        display = std::make_shared<x11::X11Display>(XOpenDisplay(nullptr), sharedMemory);
        child = display->createChild(parent, {0, 0, 311, 214}, sink);
        for (int i = 0; i < 50; ++i) {
            display->pump(); // the first exposure
        }
    }
    ~Scene() {
        child.reset();
        display.reset();
        XCloseDisplay(host);
    }
};

// One full window shown: the 311 x 214 raster image put on the X window. The shared-memory path
// waits for the server to finish the previous put before it reuses the segment.
void FullWindowPaint(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    if (scene.display->sharedMemory() != (state.range(0) != 0)) {
        state.SkipWithError("the server offers no shared memory");
        return;
    }
    for (auto _ : state) {
        scene.child->releaseDevice(scene.child->acquireDevice());
    }
    XSync(scene.display->connection(), False);
    state.SetLabel(state.range(0) ? "XShmPutImage" : "XPutImage");
}
BENCHMARK(FullWindowPaint)->Arg(1)->Arg(0);

// The host's idle with nothing pending.
void PumpNothingPending(benchmark::State& state) {
    Scene scene(true);
    for (auto _ : state) {
        scene.display->pump();
    }
}
BENCHMARK(PumpNothingPending);

} // namespace

int main(int argc, char** argv) {
    gravelmor::testing::XvfbServer server;
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
