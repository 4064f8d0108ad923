/*
 * Plays the host's side of LV2 for the tests: it loads a plug-in library, instantiates its
 * descriptor with a feature list, connects buffers and forwards the calls. Instances call through
 * the library's descriptor, so the library must outlive them. State travels through two callbacks
 * that write and read a map keyed by URID, so a store makes sense only with the UridMap it was
 * saved under.
 */
#include "Lv2Host.h"

#include <cstring>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <stdexcept>

namespace lv2test {

// The feature carries this object's address as its handle, so the map has to stay in place while a
// plug-in may call it.
UridMap::UridMap() : map_{this, &UridMap::mapUri} {}

LV2_URID UridMap::map(const std::string& uri) {
    auto found = ids_.find(uri);
    if (found != ids_.end()) {
        return found->second;
    }
    // Ids start at 1 because LV2 reserves 0 for "no URID". Entries are never removed, so size plus
    // one is always unused: the first URI gets 1, the second 2.
    const auto id = static_cast<LV2_URID>(ids_.size() + 1);
    ids_.emplace(uri, id);
    return id;
}

LV2_URID UridMap::mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<UridMap*>(handle)->map(uri);
}

PluginLibrary::PluginLibrary(const std::string& bundle, const std::string& binary)
    : bundle_(bundle) {
    const std::string path = bundle + "/" + binary;
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a test.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw std::runtime_error("cannot open " + path + ": " + ::dlerror());
    }
    using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);
    void* symbol = ::dlsym(handle_, "lv2_descriptor");
    if (symbol == nullptr) {
        throw std::runtime_error(path + " has no lv2_descriptor");
    }
    DescriptorFunction function = nullptr;
    // Copying the bytes avoids a cast from an object pointer to a function pointer, which C++
    // supports only conditionally.
    std::memcpy(&function, &symbol, sizeof function);
    descriptor_ = function(0);
    // LV2 hosts count the index up until they get null, so a null at index 1 means there is just
    // one plug-in.
    if (descriptor_ == nullptr || function(1) != nullptr) {
        throw std::runtime_error(path + " does not describe exactly one plug-in");
    }
}

PluginLibrary::~PluginLibrary() {
    ::dlclose(handle_);
}

PluginInstance::PluginInstance(const PluginLibrary& library, UridMap& map,
                               const HostSettings& settings)
    : descriptor_(library.descriptor()),
      controls_(static_cast<std::size_t>(settings.parameters), 0.0f) {
    const LV2_URID atomInt = map.map(LV2_ATOM__Int);
    // The options point into the settings and, like the feature list, are locals: they are there
    // for the instantiate call only.
    std::vector<LV2_Options_Option> options;
    if (settings.maxBlockLength) {
        options.push_back({LV2_OPTIONS_INSTANCE, 0, map.map(LV2_BUF_SIZE__maxBlockLength),
                           sizeof(std::int32_t), atomInt, &*settings.maxBlockLength});
    }
    if (settings.nominalBlockLength) {
        options.push_back({LV2_OPTIONS_INSTANCE, 0, map.map(LV2_BUF_SIZE__nominalBlockLength),
                           sizeof(std::int32_t), atomInt, &*settings.nominalBlockLength});
    }
    // A zeroed entry ends the array. Its address is taken only after this last push, since growing
    // the vector may move it.
    options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    LV2_Feature mapFeature{LV2_URID__map, map.feature()};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options.data()};
    std::vector<const LV2_Feature*> features;
    if (settings.withMap) {
        features.push_back(&mapFeature);
    }
    features.push_back(&optionsFeature);
    features.push_back(nullptr);
    // LV2 wants the bundle path with a trailing separator.
    const std::string bundle = (settings.bundle.empty() ? library.bundle() : settings.bundle) + "/";
    handle_ =
        descriptor_->instantiate(descriptor_, settings.sampleRate, bundle.c_str(), features.data());
    if (handle_ != nullptr) {
        // Control i goes to port 4 + i. The vector is never resized, so these addresses stay valid
        // and a write through control() is seen by the next run.
        for (std::size_t i = 0; i < controls_.size(); ++i) {
            descriptor_->connect_port(handle_, static_cast<std::uint32_t>(AudioPorts + i),
                                      &controls_[i]);
        }
    }
}

PluginInstance::~PluginInstance() {
    if (handle_ != nullptr) {
        // LV2 requires deactivation before cleanup; this does nothing if the instance is not
        // active.
        deactivate();
        descriptor_->cleanup(handle_);
    }
}

void PluginInstance::activate() {
    descriptor_->activate(handle_);
    active_ = true;
}

void PluginInstance::deactivate() {
    if (active_) {
        descriptor_->deactivate(handle_);
        active_ = false;
    }
}

// The pointers are passed on as they are, so the buffers must last through the runs that use them,
// and one buffer may serve as both input and output.
void PluginInstance::connectAudio(float* in1, float* in2, float* out1, float* out2) {
    float* ports[AudioPorts] = {in1, in2, out1, out2};
    for (std::uint32_t p = 0; p < AudioPorts; ++p) {
        descriptor_->connect_port(handle_, p, ports[p]);
    }
}

// The port number is not checked, which lets a test offer ports that the plug-in lacks.
void PluginInstance::connectPort(std::uint32_t port, void* data) {
    descriptor_->connect_port(handle_, port, data);
}

void PluginInstance::run(std::uint32_t frames) {
    descriptor_->run(handle_, frames);
}

const LV2_State_Interface* PluginInstance::state() const {
    return static_cast<const LV2_State_Interface*>(
        descriptor_->extension_data(LV2_STATE__interface));
}

namespace {

LV2_State_Status storeValue(LV2_State_Handle handle, std::uint32_t key, const void* value,
                            std::size_t size, std::uint32_t type, std::uint32_t flags) {
    auto& store = *static_cast<StateStore*>(handle);
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    // The bytes are copied, as the plug-in's pointer need not outlive the call. A second value for
    // the same key replaces the first.
    store[key] = StoredValue{{bytes, bytes + size}, type, flags};
    return LV2_STATE_SUCCESS;
}

const void* retrieveValue(LV2_State_Handle handle, std::uint32_t key, std::size_t* size,
                          std::uint32_t* type, std::uint32_t* flags) {
    const auto& store = *static_cast<const StateStore*>(handle);
    auto found = store.find(key);
    if (found == store.end()) {
        // Null tells the plug-in that the key was not saved; the output arguments stay untouched.
        return nullptr;
    }
    *size = found->second.bytes.size();
    *type = found->second.type;
    *flags = found->second.flags;
    // This points into the store, so the entry must stay unchanged while the plug-in reads it.
    return found->second.bytes.data();
}

} // namespace

LV2_State_Status PluginInstance::save(StateStore& store) {
    const LV2_Feature* none[] = {nullptr};
    return state()->save(handle_, &storeValue, &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                         none);
}

LV2_State_Status PluginInstance::restore(const StateStore& store) {
    const LV2_Feature* none[] = {nullptr};
    // The cast is needed only because the handle is a plain void pointer; retrieveValue makes it
    // const again and just reads.
    return state()->restore(handle_, &retrieveValue, const_cast<StateStore*>(&store),
                            LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, none);
}

std::string bundlePath() {
    return GRAVELMOR_LV2_BUNDLE;
}

std::string pluginUri() {
    return GRAVELMOR_LV2_URI;
}

} // namespace lv2test
