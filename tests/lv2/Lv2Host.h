#pragma once

// A small LV2 host for tests: it opens the plug-in library of a bundle with dlopen, gives it a
// URID map and (optionally) block-length options, and saves and restores state with a store of
// its own.

#include <cstdint>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv2test {

class UridMap {
public:
    UridMap();
    LV2_URID map(const std::string& uri);
    LV2_URID_Map* feature() { return &map_; }

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_;
};

struct StoredValue {
    std::vector<std::uint8_t> bytes;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
};
using StateStore = std::map<LV2_URID, StoredValue>;

// The bundle's plug-in library, opened once per test process.
class PluginLibrary {
public:
    PluginLibrary(const std::string& bundle, const std::string& binary);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    const LV2_Descriptor* descriptor() const { return descriptor_; }
    const std::string& bundle() const { return bundle_; }

private:
    void* handle_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
    std::string bundle_;
};

struct HostSettings {
    double sampleRate = 44100.0;
    std::optional<std::int32_t> maxBlockLength = 512;
    std::optional<std::int32_t> nominalBlockLength;
    bool withMap = true;
    std::string bundle; // empty: the library's own bundle
    int parameters = 8;
};

// One plug-in instance of a two-in, two-out module with its port buffers. Audio ports 0..3 are
// in 1, in 2, out 1, out 2; control port i is port 4 + i.
class PluginInstance {
public:
    PluginInstance(const PluginLibrary& library, UridMap& map, const HostSettings& settings);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    bool valid() const { return handle_ != nullptr; }
    void activate();
    void deactivate();

    float& control(int parameter) { return controls_[static_cast<std::size_t>(parameter)]; }
    // Connects the audio ports: separate input and output buffers, or the outputs on the inputs.
    void connectAudio(float* in1, float* in2, float* out1, float* out2);
    void run(std::uint32_t frames);
    void connectPort(std::uint32_t port, void* data);

    const LV2_State_Interface* state() const;
    LV2_State_Status save(StateStore& store);
    LV2_State_Status restore(const StateStore& store);

private:
    const LV2_Descriptor* descriptor_;
    LV2_Handle handle_ = nullptr;
    std::vector<float> controls_;
    bool active_ = false;
};

constexpr int AudioPorts = 4;
constexpr int Parameters = 8; // of the effect's own bundle

std::string bundlePath();
std::string pluginUri();

} // namespace lv2test
