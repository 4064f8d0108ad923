#pragma once

// A small LV2 UI host for tests: it opens a bundle's UI library with dlopen and instantiates its
// UI inside a parent window of its own on the X display, with ui:parent, ui:resize and ui:touch
// (each optional) and a write function that records what the UI writes.

#include <X11/Xlib.h>
#include <atomic>
#include <cstdint>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <string>
#include <vector>

namespace lv2test {

class UiLibrary {
public:
    UiLibrary(const std::string& bundle, const std::string& binary);
    ~UiLibrary();
    UiLibrary(const UiLibrary&) = delete;
    UiLibrary& operator=(const UiLibrary&) = delete;
    const LV2UI_Descriptor* descriptor() const { return descriptor_; }
    const std::string& bundle() const { return bundle_; }

private:
    void* handle_ = nullptr;
    const LV2UI_Descriptor* descriptor_ = nullptr;
    std::string bundle_;
};

struct PortWrite {
    std::uint32_t port;
    std::uint32_t size;
    std::uint32_t format;
    float value;
};

// What the UI told the host, in order: port writes and the touches around them.
struct UiEvent {
    enum Kind { Write, Touch, Release };
    Kind kind;
    std::uint32_t port;
    float value = 0.0f; // of a write
    bool operator==(const UiEvent&) const = default;
};

struct UiSettings {
    std::string pluginUri;
    bool withParent = true;
    bool withResize = true;
    bool withTouch = true;
    // Passed as ui:scaleFactor among the options (with urid:map) when not 0.
    float scaleFactor = 0.0f;
};

// The host's parent window (400 x 300 at the root's origin, mapped) and one UI in it.
class UiInstance {
public:
    UiInstance(const UiLibrary& library, Display* display, const UiSettings& settings);
    ~UiInstance();
    UiInstance(const UiInstance&) = delete;
    UiInstance& operator=(const UiInstance&) = delete;

    bool valid() const { return handle_ != nullptr; }
    Window parent() const { return parent_; }
    Window widget() const { return static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget_)); }
    // The idle interface's answer; -1 when the UI offers none.
    int idle();
    void portEvent(std::uint32_t port, float value, std::uint32_t size = sizeof(float),
                   std::uint32_t format = 0);
    // Cleans the UI up now (the destructor does it otherwise); the parent stays.
    void close();
    // Destroys the parent window under the open UI, as a host that closes its window first.
    void destroyParent();

    const std::vector<PortWrite>& writes() const { return writes_; }
    const std::vector<UiEvent>& events() const { return events_; }
    // How many writes there were, readable from any thread.
    int writeCount() const { return writeCount_.load(); }
    const std::vector<std::pair<int, int>>& resizes() const { return resizes_; }

private:
    static void write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                      std::uint32_t format, const void* buffer);
    static int resize(LV2UI_Feature_Handle handle, int width, int height);
    static void touch(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed);

    const LV2UI_Descriptor* descriptor_;
    Display* display_;
    Window parent_ = 0;
    LV2UI_Handle handle_ = nullptr;
    LV2UI_Widget widget_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    LV2UI_Resize resizeFeature_{};
    LV2UI_Touch touchFeature_{};
    // The URID map of the options: each URI's number is its place in the list, from 1.
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri);
    std::vector<std::string> uris_;
    LV2_URID_Map mapFeature_{};
    float scaleFactor_ = 0.0f;
    std::vector<PortWrite> writes_;
    std::vector<UiEvent> events_;
    std::atomic<int> writeCount_{0};
    std::vector<std::pair<int, int>> resizes_;
};

// The children of a window, in stacking order.
std::vector<Window> childrenOf(Display* display, Window window);

// The screen's pixel (0xRRGGBB) at a point of the window; ~0 when it cannot be read.
unsigned long pixelAt(Display* display, Window window, int x, int y);
// The synthesized pointer to a point of the window, and a button pressed or released there.
void pointerTo(Display* display, Window window, int x, int y);
void pressButton(Display* display, unsigned button, bool down);
// A viewable window without children of the size, below the window; 0 if there is none.
Window findLeafOfSize(Display* display, Window below, int width, int height);

// The effect's panel background, 0xRRGGBB pixels of the panel bitmap of the sources.
struct PanelArt {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};
PanelArt panelBackground();
// Points of the panel where no control draws (corners, between the display and the sliders,
// below the knobs).
inline constexpr int PanelBackgroundPoints[][2] = {{3, 3},     {305, 3},   {3, 210},
                                                   {305, 210}, {210, 100}, {60, 205}};

} // namespace lv2test
