/*
 * Plays the host side of an LV2 UI on an X display, so that tests can drive a plug-in's UI and
 * inspect what it does. A UiLibrary supplies the descriptor from which a UiInstance creates its
 * UI, so the library and the display must outlive the instance. The UI reports back through static
 * callbacks that recover the instance from the pointer it was given and append to its records. The
 * free functions act on the display alone: they read windows and pixels and synthesize pointer
 * input.
 */
#include "UiHost.h"

#include "platform/raster/Bmp.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cstring>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <fstream>
#include <iterator>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <stdexcept>

namespace lv2test {

UiLibrary::UiLibrary(const std::string& bundle, const std::string& binary) : bundle_(bundle) {
    const std::string path = bundle + "/" + binary;
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw std::runtime_error("cannot open " + path + ": " + ::dlerror());
    }
    using DescriptorFunction = const LV2UI_Descriptor* (*)(std::uint32_t);
    void* symbol = ::dlsym(handle_, "lv2ui_descriptor");
    if (symbol == nullptr) {
        throw std::runtime_error(path + " has no lv2ui_descriptor");
    }
    // The symbol's bytes are copied because C++ does not guarantee a cast from an object pointer
    // to a function pointer.
    DescriptorFunction function = nullptr;
    std::memcpy(&function, &symbol, sizeof function);
    descriptor_ = function(0);
    // The index runs from 0 and a null ends the list, so one UI means an answer at 0 and none at
    // 1.
    if (descriptor_ == nullptr || function(1) != nullptr) {
        throw std::runtime_error(path + " does not describe exactly one UI");
    }
}

UiLibrary::~UiLibrary() {
    ::dlclose(handle_);
}

UiInstance::UiInstance(const UiLibrary& library, Display* display, const UiSettings& settings)
    : descriptor_(library.descriptor()), display_(display) {
    parent_ =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 400, 300, 0, 0, 0xFFFFFF);
    XMapWindow(display_, parent_);
    // The server has created the window before its id is handed to the UI, which may use a
    // connection of its own.
    XSync(display_, False);
    // These structs are members because the UI may call through them long after this constructor's
    // locals are gone.
    resizeFeature_ = {this, &UiInstance::resize};
    touchFeature_ = {this, &UiInstance::touch};
    LV2_Feature parentFeature{LV2_UI__parent,
                              reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent_))};
    LV2_Feature resizeFeature{LV2_UI__resize, &resizeFeature_};
    LV2_Feature touchFeature{LV2_UI__touch, &touchFeature_};
    std::vector<const LV2_Feature*> features;
    if (settings.withParent) {
        features.push_back(&parentFeature);
    }
    if (settings.withResize) {
        features.push_back(&resizeFeature);
    }
    if (settings.withTouch) {
        features.push_back(&touchFeature);
    }
    mapFeature_ = {this, &UiInstance::map};
    LV2_Feature mapFeature{LV2_URID__map, &mapFeature_};
    scaleFactor_ = settings.scaleFactor;
    // On a fresh instance the two map() calls number the scale factor's URI 1 and the float type's
    // URI 2. The all-zero entry ends the list.
    const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, map(this, LV2_UI__scaleFactor),
                                           sizeof(float), map(this, LV2_ATOM__Float),
                                           &scaleFactor_},
                                          {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    if (settings.scaleFactor != 0.0f) {
        features.push_back(&mapFeature);
        features.push_back(&optionsFeature);
    }
    features.push_back(nullptr);
    // LV2 passes bundle paths with a trailing separator, so a UI can append a file name directly.
    const std::string bundle = library.bundle() + "/";
    // The UI may already call write() or resize() from inside this call, before handle_ is set;
    // the records they fill exist by then.
    handle_ = descriptor_->instantiate(descriptor_, settings.pluginUri.c_str(), bundle.c_str(),
                                       &UiInstance::write, this, &widget_, features.data());
    if (handle_ != nullptr && descriptor_->extension_data != nullptr) {
        idle_ = static_cast<const LV2UI_Idle_Interface*>(
            descriptor_->extension_data(LV2_UI__idleInterface));
    }
}

// Entries are only appended, so a URI keeps its number for the instance's life. Numbering from 1
// leaves 0 free, which LV2 reserves for "no URID".
LV2_URID UiInstance::map(LV2_URID_Map_Handle handle, const char* uri) {
    auto* self = static_cast<UiInstance*>(handle);
    for (std::size_t i = 0; i < self->uris_.size(); ++i) {
        if (self->uris_[i] == uri) {
            return LV2_URID(i + 1);
        }
    }
    self->uris_.push_back(uri);
    return LV2_URID(self->uris_.size());
}

// The UI is cleaned up while its parent still exists; either step does nothing if a test has
// already taken it.
UiInstance::~UiInstance() {
    close();
    destroyParent();
}

// X destroys the subwindows too, so an open UI loses its widget here. Clearing the id prevents a
// second destroy, which would be an X error.
void UiInstance::destroyParent() {
    if (parent_ != 0) {
        XDestroyWindow(display_, parent_);
        XSync(display_, False);
        parent_ = 0;
    }
}

int UiInstance::idle() {
    return idle_ != nullptr ? idle_->idle(handle_) : -1;
}

// Size and format go through unchecked so that tests can send mismatched events, but the buffer is
// always one float: size must not exceed four bytes.
void UiInstance::portEvent(std::uint32_t port, float value, std::uint32_t size,
                           std::uint32_t format) {
    descriptor_->port_event(handle_, port, size, format, &value);
}

void UiInstance::close() {
    if (handle_ != nullptr) {
        descriptor_->cleanup(handle_);
        handle_ = nullptr;
        XSync(display_, False);
    }
}

// A write of another size is recorded with its real size and the value 0. The count rises last, so
// another thread that sees it knows the records were added; the vectors themselves are for the
// UI's thread.
void UiInstance::write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                       std::uint32_t format, const void* buffer) {
    auto* self = static_cast<UiInstance*>(const_cast<void*>(controller));
    float value = 0.0f;
    if (size == sizeof value) {
        std::memcpy(&value, buffer, sizeof value);
    }
    self->writes_.push_back({port, size, format, value});
    self->events_.push_back({UiEvent::Write, port, value});
    self->writeCount_.fetch_add(1);
}

void UiInstance::touch(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed) {
    static_cast<UiInstance*>(handle)->events_.push_back(
        {grabbed ? UiEvent::Touch : UiEvent::Release, port});
}

// Only records the request and reports success; the parent keeps its size.
int UiInstance::resize(LV2UI_Feature_Handle handle, int width, int height) {
    static_cast<UiInstance*>(handle)->resizes_.emplace_back(width, height);
    return 0;
}

std::vector<Window> childrenOf(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    // A failed query gives the same empty result as a window without children.
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        result.assign(children, children + count);
        if (children != nullptr) {
            XFree(children);
        }
    }
    return result;
}

unsigned long pixelAt(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return ~0ul;
    }
    // Drops whatever lies above the 24 colour bits: 0xFF3080E0 becomes 0x3080E0. A masked pixel
    // can therefore never equal the ~0 of a failed read.
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return p;
}

void pointerTo(Display* display, Window window, int x, int y) {
    int rx = 0;
    int ry = 0;
    Window child = 0;
    // XTest moves the pointer in root coordinates, so the window's point is translated first; -1
    // means the screen the pointer is on.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
    XSync(display, False);
}

// The button acts wherever the pointer is, so call pointerTo() first.
void pressButton(Display* display, unsigned button, bool down) {
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
    XSync(display, False);
}

// Searches depth first and returns the first match. A window with children never matches itself,
// even at the right size, and the root is excluded.
Window findLeafOfSize(Display* display, Window below, int width, int height) {
    const std::vector<Window> children = childrenOf(display, below);
    for (const Window child : children) {
        if (const Window found = findLeafOfSize(display, child, width, height)) {
            return found;
        }
    }
    XWindowAttributes a{};
    if (children.empty() && below != DefaultRootWindow(display) &&
        XGetWindowAttributes(display, below, &a) != 0 && a.width == width && a.height == height &&
        a.map_state == IsViewable) {
        return below;
    }
    return 0;
}

PanelArt panelBackground() {
    const std::string path = PANEL_BITMAP;
    std::ifstream in(path, std::ios::binary);
    // The braces still pick the range constructor, as stream iterators do not convert to bytes.
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    const auto image = gravelmor::platform::raster::decodeBmp(bytes.data(), bytes.size());
    if (!image) {
        throw std::runtime_error("cannot read " + path);
    }
    return {image->width, image->height, image->pixels};
}

} // namespace lv2test
