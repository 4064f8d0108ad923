// The LV2 plug-in library: one LV2 instance runs one instance of the Kyx module that lies in the
// same bundle, driven through the record protocol as any host drives it.
//
// Control ports hold the parameters' own values (dB, %, step numbers); each port's scale, read
// from the module when the bundle was made, turns them into the normalised values the module
// takes.
//
// Real-time path: run() only compares control values, hands changed ones to setParameter, and
// calls processReplace on buffers prepared at instantiation; it allocates nothing and locks
// nothing. Blocks longer than the engine's block size are cut into pieces, so the module never
// rebuilds its engine on the audio thread.
#include "Identity.h"
#include "ModuleDescription.h"
#include "PortScale.h"
#include "kyx-lv2/PluginIdentity.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using gravelmor::host::FlagChunkState;

// Without the host's block length the engine is built for this many frames; longer blocks are
// cut. A host's figure is bounded by the largest so that it cannot make us allocate without end.
constexpr int FallbackBlockLength = 4096;
constexpr int LargestBlockLength = 65536;

// Each control port's scale; one more element than ports, so that the array exists for a module
// without parameters too.
const kyxlv2::PortScale Scales[KYX_LV2_PARAMETERS + 1] = {KYX_LV2_PORT_SCALES};

struct Urids {
    LV2_URID atomInt = 0;
    LV2_URID atomLong = 0;
    LV2_URID atomChunk = 0;
    LV2_URID maxBlockLength = 0;
    LV2_URID nominalBlockLength = 0;
    LV2_URID chunkKey = 0;
    LV2_URID programKey = 0;
};

struct Plugin {
    std::unique_ptr<kyxhost::Instance> instance;
    kyxlv2::PortLayout ports;
    int blockLength = FallbackBlockLength;
    bool hasUrids = false;
    Urids urid;
    bool chunks = false;

    std::vector<const float*> audioIn;
    std::vector<float*> audioOut;
    std::vector<const float*> controls;
    // The port value last handed to the module for each control; not a number when the next
    // run must hand it on whatever it is.
    std::vector<float> applied;

    // What processReplace receives, and a copy of the inputs for hosts that process in place.
    std::vector<float*> inputs;
    std::vector<float*> outputs;
    std::vector<float> inputCopy;
};

const void* optionValue(const LV2_Options_Option* options, LV2_URID key, LV2_URID& type,
                        std::uint32_t& size) {
    for (const LV2_Options_Option* o = options; o != nullptr && o->key != 0; ++o) {
        if (o->context == LV2_OPTIONS_INSTANCE && o->key == key && o->value != nullptr) {
            type = o->type;
            size = o->size;
            return o->value;
        }
    }
    return nullptr;
}

// A block length option as a positive number, or 0.
long long blockLengthOption(const LV2_Options_Option* options, const Urids& u, LV2_URID key) {
    LV2_URID type = 0;
    std::uint32_t size = 0;
    const void* value = optionValue(options, key, type, size);
    if (value == nullptr) {
        return 0;
    }
    long long frames = 0;
    if (type == u.atomInt && size == sizeof(std::int32_t)) {
        std::int32_t v = 0;
        std::memcpy(&v, value, sizeof v);
        frames = v;
    } else if (type == u.atomLong && size == sizeof(std::int64_t)) {
        std::int64_t v = 0;
        std::memcpy(&v, value, sizeof v);
        frames = v;
    }
    return frames > 0 ? frames : 0;
}

int chooseBlockLength(const LV2_Options_Option* options, const Urids& u) {
    long long frames = blockLengthOption(options, u, u.maxBlockLength);
    if (frames == 0) {
        frames = blockLengthOption(options, u, u.nominalBlockLength);
    }
    if (frames == 0) {
        return FallbackBlockLength;
    }
    return static_cast<int>(std::min<long long>(frames, LargestBlockLength));
}

std::string moduleFileIn(const char* bundlePath) {
    std::string path = bundlePath != nullptr ? bundlePath : "";
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + KYX_LV2_MODULE_FILE;
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features) {
    try {
        LV2_URID_Map* map = nullptr;
        const LV2_Options_Option* options = nullptr;
        for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
            if (std::strcmp((*f)->URI, LV2_URID__map) == 0) {
                map = static_cast<LV2_URID_Map*>((*f)->data);
            } else if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0) {
                options = static_cast<const LV2_Options_Option*>((*f)->data);
            }
        }

        auto plugin = std::make_unique<Plugin>();
        if (map != nullptr) {
            Urids& u = plugin->urid;
            u.atomInt = map->map(map->handle, LV2_ATOM__Int);
            u.atomLong = map->map(map->handle, LV2_ATOM__Long);
            u.atomChunk = map->map(map->handle, LV2_ATOM__Chunk);
            u.maxBlockLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
            u.nominalBlockLength = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
            u.chunkKey = map->map(map->handle, kyxlv2::chunkKeyUri(KYX_LV2_PLUGIN_URI).c_str());
            u.programKey = map->map(map->handle, kyxlv2::programKeyUri(KYX_LV2_PLUGIN_URI).c_str());
            plugin->hasUrids = true;
            plugin->blockLength = chooseBlockLength(options, u);
        }

        const kyxhost::Module module = kyxhost::Module::load(moduleFileIn(bundlePath));
        // A plain host: every pin connected, as an LV2 host connects every port; it records
        // nothing and takes no lock, so the module may call it from the audio thread.
        plugin->instance = module.instantiate(std::make_shared<kyxhost::Host>());
        kyxhost::Instance& in = *plugin->instance;
        // The bundle describes one module; a different one in its place would not match it.
        const auto& record = in.record();
        if (kyxlv2::moduleUri(in) != KYX_LV2_PLUGIN_URI || record.inputCount != KYX_LV2_INPUTS ||
            record.outputCount != KYX_LV2_OUTPUTS || record.parameterCount != KYX_LV2_PARAMETERS) {
            return nullptr;
        }
        in.open();
        in.setSampleRate(static_cast<float>(sampleRate));
        in.setBlockSize(plugin->blockLength);

        Plugin& p = *plugin;
        p.ports = {KYX_LV2_INPUTS, KYX_LV2_OUTPUTS, KYX_LV2_PARAMETERS};
        p.chunks = (record.flags & FlagChunkState) != 0;
        p.audioIn.assign(static_cast<std::size_t>(p.ports.inputs), nullptr);
        p.audioOut.assign(static_cast<std::size_t>(p.ports.outputs), nullptr);
        p.controls.assign(static_cast<std::size_t>(p.ports.parameters), nullptr);
        for (int i = 0; i < p.ports.parameters; ++i) {
            p.applied.push_back(Scales[i].plain(in.getParameter(i)));
        }
        p.inputs.assign(p.audioIn.size(), nullptr);
        p.outputs.assign(p.audioOut.size(), nullptr);
        p.inputCopy.assign(p.audioIn.size() * static_cast<std::size_t>(p.blockLength), 0.0f);
        return plugin.release();
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    Plugin& p = *static_cast<Plugin*>(handle);
    if (port >= static_cast<std::uint32_t>(p.ports.count())) {
        return; // not a port of ours
    }
    const auto index = static_cast<int>(port);
    if (index < p.ports.firstOutput()) {
        p.audioIn[static_cast<std::size_t>(index)] = static_cast<const float*>(data);
    } else if (index < p.ports.firstControl()) {
        p.audioOut[static_cast<std::size_t>(index - p.ports.firstOutput())] =
            static_cast<float*>(data);
    } else {
        p.controls[static_cast<std::size_t>(index - p.ports.firstControl())] =
            static_cast<const float*>(data);
    }
}

void activate(LV2_Handle handle) {
    try {
        static_cast<Plugin*>(handle)->instance->resume();
    } catch (...) {
    }
}

void deactivate(LV2_Handle handle) {
    try {
        static_cast<Plugin*>(handle)->instance->suspend();
    } catch (...) {
    }
}

void applyControls(Plugin& p) {
    for (std::size_t i = 0; i < p.controls.size(); ++i) {
        if (p.controls[i] == nullptr) {
            continue;
        }
        const float v = *p.controls[i];
        if (v != v) {
            continue; // not a number: keep the value the module has
        }
        if (v != p.applied[i]) {
            // A host may write anything: the scale holds it to the port's range.
            p.instance->setParameter(static_cast<std::int32_t>(i), Scales[i].normalised(v));
            p.applied[i] = v;
        }
    }
}

void run(LV2_Handle handle, std::uint32_t frames) {
    Plugin& p = *static_cast<Plugin*>(handle);
    applyControls(p);
    bool inPlace = false;
    for (const float* in : p.audioIn) {
        if (in == nullptr) {
            return;
        }
        for (const float* out : p.audioOut) {
            inPlace = inPlace || out == in;
        }
    }
    for (const float* out : p.audioOut) {
        if (out == nullptr) {
            return;
        }
    }
    const auto length = static_cast<std::uint32_t>(p.blockLength);
    for (std::uint32_t offset = 0; offset < frames; offset += length) {
        const std::uint32_t n = std::min(length, frames - offset);
        for (std::size_t c = 0; c < p.audioIn.size(); ++c) {
            if (inPlace) {
                // The module may write an output before it has read the input behind it.
                float* copy = p.inputCopy.data() + c * length;
                std::copy_n(p.audioIn[c] + offset, n, copy);
                p.inputs[c] = copy;
            } else {
                p.inputs[c] = const_cast<float*>(p.audioIn[c] + offset);
            }
        }
        for (std::size_t c = 0; c < p.audioOut.size(); ++c) {
            p.outputs[c] = p.audioOut[c] + offset;
        }
        p.instance->processReplace(p.inputs.data(), p.outputs.data(), static_cast<std::int32_t>(n));
    }
}

void cleanup(LV2_Handle handle) {
    try {
        delete static_cast<Plugin*>(handle);
    } catch (...) {
    }
}

// State: the module's whole bank chunk, and its current program number, which the bank does
// not carry.
LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store,
                      LV2_State_Handle storeHandle, std::uint32_t, const LV2_Feature* const*) {
    Plugin& p = *static_cast<Plugin*>(handle);
    if (!p.hasUrids) {
        return LV2_STATE_ERR_NO_FEATURE;
    }
    if (!p.chunks) {
        return LV2_STATE_SUCCESS; // the control ports carry everything
    }
    try {
        const std::vector<std::uint8_t> bank = p.instance->getChunk(false);
        const std::int32_t program = p.instance->getProgram();
        const std::uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        LV2_State_Status status =
            store(storeHandle, p.urid.chunkKey, bank.data(), bank.size(), p.urid.atomChunk, flags);
        if (status == LV2_STATE_SUCCESS) {
            status = store(storeHandle, p.urid.programKey, &program, sizeof program, p.urid.atomInt,
                           flags);
        }
        return status;
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

// The program number of a state, when it names one of the module's programs.
std::optional<std::int32_t> restoredProgram(Plugin& p, LV2_State_Retrieve_Function retrieve,
                                            LV2_State_Handle storeHandle) {
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(storeHandle, p.urid.programKey, &size, &type, &flags);
    if (data == nullptr || type != p.urid.atomInt || size != sizeof(std::int32_t)) {
        return std::nullopt;
    }
    std::int32_t program = 0;
    std::memcpy(&program, data, sizeof program);
    if (program < 0 || program >= p.instance->record().programCount) {
        return std::nullopt;
    }
    return program;
}

// Two kinds of state arrive: a whole state saved by save() (the bank and its program), and a
// factory preset's, which carries only its program number: the host has applied that preset
// and sets its port values.
LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle storeHandle, std::uint32_t, const LV2_Feature* const*) {
    Plugin& p = *static_cast<Plugin*>(handle);
    if (!p.hasUrids) {
        return LV2_STATE_ERR_NO_FEATURE;
    }
    try {
        const std::optional<std::int32_t> program = restoredProgram(p, retrieve, storeHandle);
        std::size_t size = 0;
        std::uint32_t type = 0;
        std::uint32_t flags = 0;
        const void* data =
            p.chunks ? retrieve(storeHandle, p.urid.chunkKey, &size, &type, &flags) : nullptr;
        if (data == nullptr) {
            if (program) {
                // The module's current program becomes the preset's, so that the state saved
                // later bears its name and the program left keeps its own values. The ports
                // hold (or will hold) the preset's values: the next run hands each of them on,
                // over what the program had stored.
                p.instance->setProgram(*program);
                std::fill(p.applied.begin(), p.applied.end(), NAN);
            }
            return LV2_STATE_SUCCESS; // nothing else of ours saved: the ports say it all
        }
        // The module copies as many bytes as it is told into its own bank: only a chunk of
        // exactly the bank's size is handed over.
        const std::size_t expected = p.instance->getChunk(false).size();
        if (type != p.urid.atomChunk) {
            return LV2_STATE_ERR_BAD_TYPE;
        }
        if (size != expected) {
            return LV2_STATE_ERR_UNKNOWN;
        }
        const std::vector<std::uint8_t> bank(static_cast<const std::uint8_t*>(data),
                                             static_cast<const std::uint8_t*>(data) + size);
        // The program first, then the bank over it: selecting a program stores the one left,
        // which would change the restored bytes if it came second.
        if (program) {
            p.instance->setProgram(*program);
        }
        p.instance->setChunk(bank, false);
        // Only later changes of the controls are handed on; the values they hold now belong to
        // the state before this one.
        for (std::size_t i = 0; i < p.controls.size(); ++i) {
            if (p.controls[i] != nullptr && *p.controls[i] == *p.controls[i]) {
                p.applied[i] = *p.controls[i];
            }
        }
        return LV2_STATE_SUCCESS;
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const void* extensionData(const char* uri) {
    static const LV2_State_Interface state = {save, restore};
    if (std::strcmp(uri, LV2_STATE__interface) == 0) {
        return &state;
    }
    return nullptr;
}

const LV2_Descriptor descriptor = {KYX_LV2_PLUGIN_URI, instantiate, connectPort,  activate, run,
                                   deactivate,         cleanup,     extensionData};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
