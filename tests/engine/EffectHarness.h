#pragma once

// A GravelmorEffect in the test process, activated as a host would, with stereo buffers.
#include "effect/GravelmorEffect.h"
#include "kyxhost/Host.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace gravelmor::testing {

// The effect hosted as a host application hosts it (every pin connected), by a host that
// takes no lock and allocates nothing, so that the process path is all that is counted.
struct HostedEffect {
    std::shared_ptr<kyxhost::Host> host = std::make_shared<kyxhost::Host>();
    std::unique_ptr<GravelmorEffect> effect;

    HostedEffect() {
        kyxhost::Host::setPending(host.get());
        effect = std::make_unique<GravelmorEffect>(kyxhost::Host::callback());
        kyxhost::Host::setPending(nullptr);
        kyxhost::Host::bind(effect->record(), host.get());
    }
    ~HostedEffect() {
        if (effect) {
            kyxhost::Host::unbind(effect->record());
        }
    }
    HostedEffect(HostedEffect&&) = default;
    GravelmorEffect* operator->() const { return effect.get(); }
    GravelmorEffect& operator*() const { return *effect; }
};

struct StereoBlock {
    explicit StereoBlock(int frames) : left(frames), right(frames), outL(frames), outR(frames) {
        for (int i = 0; i < frames; ++i) {
            left[i] =
                static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 110.0 * i / 44100.0));
            right[i] =
                static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 165.0 * i / 44100.0));
        }
    }
    std::vector<float> left, right, outL, outR;
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {outL.data(), outR.data()};
};

inline HostedEffect activatedEffect(int blockSize) {
    HostedEffect fx;
    fx->initialise();
    fx->setSampleRate(44100.0f);
    fx->setBlockSize(blockSize);
    fx->resume();
    return fx;
}

// A copy of the effect's bank chunk, as a host that saved it holds it.
inline std::vector<std::uint8_t> bankChunk(GravelmorEffect& fx, bool currentProgramOnly) {
    void* data = nullptr;
    const int32_t size = fx.getChunk(&data, currentProgramOnly);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + (size > 0 ? size : 0));
}

} // namespace gravelmor::testing
