// The LV2 UI library (X11): the module's own editor, opened with an instance of the module of
// its own inside the window the host gives. The editor's parameter changes reach the host as
// control-port writes, in the ports' own units (the plug-in's scales); the host's port events
// are handed to that instance, whose editor moves its controls at its next idle.
//
// Gestures: the module's begin-edit and end-edit reach a host that offers ui:touch as the
// port's touch and release; without it the host sees the writes alone.
//
// The library keeps a display connection of its own, only to find the editor's window (the
// host wants it as the UI's widget) and to hear when its size changes or it is destroyed.
#include "Identity.h"
#include "ModuleDescription.h"
#include "PortScale.h"
#include "kyx-lv2/PluginIdentity.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"
#include "kyxhost/X11Windows.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using gravelmor::host::FlagHasEditor;
using gravelmor::host::HostOpBeginEdit;
using gravelmor::host::HostOpEndEdit;
using gravelmor::host::HostOpParameterChanged;

// Each control port's scale; one more element than ports, so that the array exists for a module
// without parameters too.
const kyxlv2::PortScale Scales[KYX_LV2_PARAMETERS + 1] = {KYX_LV2_PORT_SCALES};

struct Ui;

// The host side the UI's instance sees: parameter changes from its editor become port writes,
// everything else is answered as a host application answers it. Nothing is recorded.
class UiHost : public kyxhost::Host {
public:
    explicit UiHost(Ui& ui) : ui_(ui) {}
    std::intptr_t handle(const kyxhost::HostCall& call) override;

private:
    Ui& ui_;
};

// Xlib's default error handler ends the process, and the handler is process-wide: while we talk
// to the server, errors on our connection (a window that vanished under us) are dropped, others go
// to the handler the host installed, which is put back afterwards.
class XErrorScope {
public:
    explicit XErrorScope(Display* display) : display_(display) {
        XSync(display_, False);
        outerDisplay_ = ours_;
        ours_ = display_;
        previous_ = XSetErrorHandler(&handler);
        if (previous_ != &handler) {
            hostHandler_ = previous_;
        }
    }
    ~XErrorScope() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
        ours_ = outerDisplay_;
    }
    XErrorScope(const XErrorScope&) = delete;
    XErrorScope& operator=(const XErrorScope&) = delete;

private:
    static int handler(Display* display, XErrorEvent* error) {
        if (display == ours_ || hostHandler_ == nullptr) {
            return 0;
        }
        return hostHandler_(display, error);
    }
    Display* display_;
    Display* outerDisplay_ = nullptr;
    XErrorHandler previous_ = nullptr;
    static inline Display* ours_ = nullptr;
    static inline XErrorHandler hostHandler_ = nullptr;
};

struct Ui {
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Resize* resize = nullptr;
    const LV2UI_Touch* touch = nullptr;
    std::shared_ptr<UiHost> host;
    std::unique_ptr<kyxhost::Instance> instance;
    kyxlv2::PortLayout ports{KYX_LV2_INPUTS, KYX_LV2_OUTPUTS, KYX_LV2_PARAMETERS};
    // What the host holds for each control (a port value), as far as we know: a change from
    // the editor is written only when it differs, so a port event is never echoed back.
    std::vector<float> hostValues;
    Display* display = nullptr;
    Window parent = 0;
    Window editorWindow = 0;
    int width = 0;
    int height = 0;
    bool editorOpen = false;
    bool editorGone = false;

    ~Ui() {
        if (instance) {
            if (editorOpen) {
                instance->editorClose();
            }
            instance->close();
        }
        if (display != nullptr) {
            // Every request of ours was answered inside a scope: closing raises no error.
            XCloseDisplay(display);
        }
    }

    bool isControl(std::int32_t index) const {
        return index >= 0 && index < static_cast<int>(hostValues.size());
    }

    // The editor hands over its control's value; the port gets the value the module keeps of
    // it, on the port's scale.
    void editorChanged(std::int32_t index, float normalised) {
        if (write == nullptr || !isControl(index) || normalised != normalised) {
            return;
        }
        float value = Scales[index].plain(normalised);
        auto& known = hostValues[static_cast<std::size_t>(index)];
        if (value == known) {
            return;
        }
        known = value;
        write(controller, static_cast<std::uint32_t>(ports.firstControl() + index), sizeof(float),
              0, &value);
    }

    // Begin and end of a gesture on a control.
    void editorTouched(std::int32_t index, bool grabbed) {
        if (touch == nullptr || touch->touch == nullptr || !isControl(index)) {
            return;
        }
        touch->touch(touch->handle, static_cast<std::uint32_t>(ports.firstControl() + index),
                     grabbed);
    }

    void tellSize(int w, int h) {
        if (w <= 0 || h <= 0 || (w == width && h == height)) {
            return;
        }
        width = w;
        height = h;
        if (resize != nullptr && resize->ui_resize != nullptr) {
            resize->ui_resize(resize->handle, w, h);
        }
    }

    // Our own events: the editor window's size changes and its end.
    void handleEvents() {
        if (display == nullptr) {
            return;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ConfigureNotify && event.xconfigure.window == editorWindow) {
                tellSize(event.xconfigure.width, event.xconfigure.height);
            } else if (event.type == DestroyNotify && event.xdestroywindow.window == editorWindow) {
                editorGone = true;
            }
        }
    }
};

std::intptr_t UiHost::handle(const kyxhost::HostCall& call) {
    switch (call.opcode) {
    case HostOpParameterChanged:
        ui_.editorChanged(call.index, call.opt);
        return 0;
    case HostOpBeginEdit:
        ui_.editorTouched(call.index, true);
        return 0;
    case HostOpEndEdit:
        ui_.editorTouched(call.index, false);
        return 0;
    default:
        return answer(call);
    }
}

std::string moduleFileIn(const char* bundlePath) {
    std::string path = bundlePath != nullptr ? bundlePath : "";
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + KYX_LV2_MODULE_FILE;
}

std::set<Window> childrenOf(Display* display, Window window) {
    const std::vector<Window> children = kyxhost::childWindowsOf(display, window);
    return {children.begin(), children.end()};
}

// The scale of the host's window (ui:scaleFactor, a float among the host's options), or nothing
// when the host tells none: the option's key and type are URIDs of the host's map.
std::optional<float> scaleFactor(const LV2_Options_Option* options, const LV2_URID_Map* map) {
    if (options == nullptr || map == nullptr || map->map == nullptr) {
        return std::nullopt;
    }
    const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
        if (o->key == key && o->type == floatType && o->size == sizeof(float) &&
            o->value != nullptr) {
            float scale = 0.0f;
            std::memcpy(&scale, o->value, sizeof scale);
            return scale;
        }
    }
    return std::nullopt;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    try {
        if (pluginUri == nullptr || std::strcmp(pluginUri, KYX_LV2_PLUGIN_URI) != 0) {
            return nullptr;
        }
        auto ui = std::make_unique<Ui>();
        ui->write = writeFunction;
        ui->controller = controller;
        void* parent = nullptr;
        const LV2_Options_Option* options = nullptr;
        const LV2_URID_Map* map = nullptr;
        for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
            if (std::strcmp((*f)->URI, LV2_UI__parent) == 0) {
                parent = (*f)->data;
            } else if (std::strcmp((*f)->URI, LV2_UI__resize) == 0) {
                ui->resize = static_cast<const LV2UI_Resize*>((*f)->data);
            } else if (std::strcmp((*f)->URI, LV2_UI__touch) == 0) {
                ui->touch = static_cast<const LV2UI_Touch*>((*f)->data);
            } else if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0) {
                options = static_cast<const LV2_Options_Option*>((*f)->data);
            } else if (std::strcmp((*f)->URI, LV2_URID__map) == 0) {
                map = static_cast<const LV2_URID_Map*>((*f)->data);
            }
        }
        if (parent == nullptr) {
            return nullptr; // the editor opens only inside a window of the host's
        }
        ui->parent = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent));

        ui->display = XOpenDisplay(nullptr);
        if (ui->display == nullptr) {
            return nullptr;
        }

        const kyxhost::Module module = kyxhost::Module::load(moduleFileIn(bundlePath));
        ui->host = std::make_shared<UiHost>(*ui);
        ui->instance = module.instantiate(ui->host);
        kyxhost::Instance& in = *ui->instance;
        const auto& record = in.record();
        if (kyxlv2::moduleUri(in) != KYX_LV2_PLUGIN_URI ||
            record.parameterCount != KYX_LV2_PARAMETERS || (record.flags & FlagHasEditor) == 0) {
            return nullptr;
        }
        // The host's controls start where the module's values are; a module may already
        // report changes while it opens.
        for (int i = 0; i < ui->ports.parameters; ++i) {
            ui->hostValues.push_back(Scales[i].plain(in.getParameter(i)));
        }
        in.open();

        std::set<Window> before;
        {
            XErrorScope scope(ui->display);
            before = childrenOf(ui->display, ui->parent);
        }
        // Linear knobs, as current hosts ask for: in circular mode a click on a knob, only to
        // look at it, jumps it to the click's angle.
        in.setKnobMode(2);
        // A host on a high-density screen tells its scale; the editor then opens that much
        // larger, and the size told through ui:resize is the scaled one.
        if (const std::optional<float> scale = scaleFactor(options, map); scale && *scale != 1.0f) {
            in.setEditorScale(*scale);
        }
        if (in.editorOpen(parent) == 0) {
            return nullptr;
        }
        ui->editorOpen = true;
        int w = 0;
        int h = 0;
        if (const auto rect = in.editorRect()) {
            w = rect->right - rect->left;
            h = rect->bottom - rect->top;
        }
        {
            XErrorScope scope(ui->display);
            // The editor's window is the child the parent gained. A module that has not
            // flushed its connection yet does so in its idle.
            for (int attempt = 0; attempt < 3 && ui->editorWindow == 0; ++attempt) {
                if (attempt > 0) {
                    in.editorIdle();
                    XSync(ui->display, False);
                }
                for (const Window child : childrenOf(ui->display, ui->parent)) {
                    if (before.count(child) == 0) {
                        ui->editorWindow = child;
                        break;
                    }
                }
            }
            if (ui->editorWindow == 0) {
                return nullptr;
            }
            XSelectInput(ui->display, ui->editorWindow, StructureNotifyMask);
            XWindowAttributes attributes;
            if ((w <= 0 || h <= 0) &&
                XGetWindowAttributes(ui->display, ui->editorWindow, &attributes) != 0) {
                w = attributes.width;
                h = attributes.height;
            }
        }
        ui->tellSize(w, h);

        if (widget != nullptr) {
            *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(ui->editorWindow));
        }
        return ui.release();
    } catch (...) {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle) {
    try {
        delete static_cast<Ui*>(handle);
    } catch (...) {
    }
}

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t bufferSize,
               std::uint32_t format, const void* buffer) {
    Ui& ui = *static_cast<Ui*>(handle);
    if (format != 0 || bufferSize != sizeof(float) || buffer == nullptr ||
        port < static_cast<std::uint32_t>(ui.ports.firstControl()) ||
        port >= static_cast<std::uint32_t>(ui.ports.count())) {
        return;
    }
    float value = 0.0f;
    std::memcpy(&value, buffer, sizeof value);
    if (value != value) {
        return;
    }
    const auto index = static_cast<std::int32_t>(port) - ui.ports.firstControl();
    ui.hostValues[static_cast<std::size_t>(index)] = value;
    try {
        // The module takes normalised values, as the plug-in hands them on.
        ui.instance->setParameter(index, Scales[index].normalised(value));
    } catch (...) {
    }
}

// 0 while the editor is open; 1 once its window is gone, so that the host closes the UI.
int idle(LV2UI_Handle handle) {
    Ui& ui = *static_cast<Ui*>(handle);
    try {
        ui.instance->editorIdle();
        ui.handleEvents();
    } catch (...) {
        return 1;
    }
    return ui.editorGone ? 1 : 0;
}

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface = {idle};
    if (uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0) {
        return &idleInterface;
    }
    return nullptr;
}

const std::string& uiUri() {
    static const std::string uri = kyxlv2::uiUri(KYX_LV2_PLUGIN_URI);
    return uri;
}

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    static const LV2UI_Descriptor descriptor = {uiUri().c_str(), instantiate, cleanup, portEvent,
                                                extensionData};
    return index == 0 ? &descriptor : nullptr;
}
