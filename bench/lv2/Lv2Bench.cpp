// What the LV2 wrapper costs: the plug-in's run() over the demo riff in host blocks of 512 frames
// at 44.1 kHz ("Come to Papa"), against the module's own processReplace over the same input and
// output buffers, on an instance of the same module file built for the same rate and block size.
// per_minute is the time for a minute of stereo audio; the wrapper's time less the module's is
// what the wrapper adds. The plug-in also runs as hosts differ: its outputs on its inputs (the
// inputs are copied first), and without the block-length option (the engine is then built for
// 4096 frames).
#include "DemoRiff.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Rate = kyxrender::DemoSampleRate;
constexpr int Block = 512;
// "Come to Papa" as the plug-in's ports hold it, and as the module's program 4.
constexpr float ComeToPapa[8] = {6.0f, 10.0f, 6.0f, 85.0f, 0.0f, 0.0f, 1.0f, 5.0f};
constexpr int ComeToPapaProgram = 4;

// The riff and room for what comes out, split into host blocks.
struct Buffers {
    Buffers() : in(kyxrender::synthesiseDemoRiff()), out(2, std::vector<float>(in[0].size())) {}
    std::size_t frames() const { return in[0].size(); }
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
};

void report(benchmark::State& state, const Buffers& b) {
    // The time of one iteration scaled to a minute of audio: an inverted rate of minutes.
    state.counters["per_minute"] = benchmark::Counter(
        double(b.frames()) / (60.0 * Rate),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::string bundleFile(const std::string& name) {
    return std::string(GRAVELMOR_LV2_BUNDLE) + "/" + name;
}

void BM_ModuleProcessReplace(benchmark::State& state) {
    Buffers b;
    const kyxhost::Module module = kyxhost::Module::load(bundleFile(GRAVELMOR_MODULE_FILE));
    auto instance = module.instantiate();
    instance->open();
    instance->setSampleRate(static_cast<float>(Rate));
    instance->setBlockSize(Block);
    instance->setProgram(ComeToPapaProgram);
    instance->resume();
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < b.frames(); offset += Block) {
            const auto n =
                static_cast<std::int32_t>(std::min<std::size_t>(Block, b.frames() - offset));
            float* in[2] = {b.in[0].data() + offset, b.in[1].data() + offset};
            float* out[2] = {b.out[0].data() + offset, b.out[1].data() + offset};
            instance->processReplace(in, out, n);
        }
        benchmark::ClobberMemory();
    }
    instance->suspend();
    report(state, b);
}
BENCHMARK(BM_ModuleProcessReplace)->Unit(benchmark::kMillisecond);

// The bundle's plug-in library as an LV2 host loads it, with a URID map and the block length.
class Plugin {
public:
    explicit Plugin(bool announceBlockLength) {
        const std::string path = bundleFile(GRAVELMOR_LV2_BINARY);
        library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            throw std::runtime_error("cannot open " + path);
        }
        using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);
        void* symbol = ::dlsym(library_, "lv2_descriptor");
        DescriptorFunction function = nullptr;
        std::memcpy(&function, &symbol, sizeof function);
        descriptor_ = function != nullptr ? function(0) : nullptr;
        if (descriptor_ == nullptr) {
            throw std::runtime_error(path + " describes no plug-in");
        }
        map_ = {this, &Plugin::mapUri};
        options_[0] = {LV2_OPTIONS_INSTANCE,
                       0,
                       uri(LV2_BUF_SIZE__maxBlockLength),
                       sizeof blockLength_,
                       uri(LV2_ATOM__Int),
                       &blockLength_};
        options_[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        const LV2_Feature mapFeature{LV2_URID__map, &map_};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, options_};
        const LV2_Feature* features[] = {&mapFeature,
                                         announceBlockLength ? &optionsFeature : nullptr, nullptr};
        const std::string bundle = std::string(GRAVELMOR_LV2_BUNDLE) + "/";
        handle_ = descriptor_->instantiate(descriptor_, Rate, bundle.c_str(), features);
        if (handle_ == nullptr) {
            throw std::runtime_error("the plug-in did not instantiate");
        }
        for (std::uint32_t c = 0; c < 8; ++c) {
            controls_[c] = ComeToPapa[c];
            descriptor_->connect_port(handle_, 4 + c, &controls_[c]);
        }
        descriptor_->activate(handle_);
    }
    ~Plugin() {
        descriptor_->deactivate(handle_);
        descriptor_->cleanup(handle_);
        ::dlclose(library_);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void connect(std::uint32_t port, void* data) { descriptor_->connect_port(handle_, port, data); }
    void run(std::uint32_t frames) { descriptor_->run(handle_, frames); }

private:
    LV2_URID uri(const char* text) { return mapUri(this, text); }
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* text) {
        auto& ids = static_cast<Plugin*>(handle)->ids_;
        const auto found = ids.find(text);
        if (found != ids.end()) {
            return found->second;
        }
        const auto id = static_cast<LV2_URID>(ids.size() + 1);
        ids.emplace(text, id);
        return id;
    }

    void* library_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
    LV2_Handle handle_ = nullptr;
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    std::int32_t blockLength_ = Block;
    LV2_Options_Option options_[2]{};
    float controls_[8]{};
};

// Arguments: outputs on the inputs (0, 1), the block length announced (0, 1).
void BM_PluginRun(benchmark::State& state) {
    const bool inPlace = state.range(0) != 0;
    Buffers b;
    Plugin plugin(state.range(1) != 0);
    // In place, each pass works on a fresh copy of the riff, made outside the timing.
    std::vector<std::vector<float>> work = b.in;
    for (auto _ : state) {
        if (inPlace) {
            state.PauseTiming();
            work = b.in;
            state.ResumeTiming();
        }
        std::vector<std::vector<float>>& in = inPlace ? work : b.in;
        std::vector<std::vector<float>>& out = inPlace ? work : b.out;
        for (std::size_t offset = 0; offset < b.frames(); offset += Block) {
            const auto n =
                static_cast<std::uint32_t>(std::min<std::size_t>(Block, b.frames() - offset));
            // A host moves its buffers every cycle; the ports are connected again each time.
            plugin.connect(0, in[0].data() + offset);
            plugin.connect(1, in[1].data() + offset);
            plugin.connect(2, out[0].data() + offset);
            plugin.connect(3, out[1].data() + offset);
            plugin.run(n);
        }
        benchmark::ClobberMemory();
    }
    report(state, b);
}
BENCHMARK(BM_PluginRun)
    ->ArgNames({"in_place", "announced"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace
