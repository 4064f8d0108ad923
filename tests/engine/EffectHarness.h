#pragma once

// A GravelmorEffect in the test process, activated as a host would, with stereo buffers.
#include "effect/GravelmorEffect.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace gravelmor::testing {

// Answers 0 to everything: pins connected, no host version needed after construction.
inline std::intptr_t quietHost(host::EffectRecord*, int32_t opcode, int32_t, std::intptr_t, void*,
                               float) {
    return opcode == host::HostOpVersion ? 2400 : 0;
}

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

inline std::unique_ptr<GravelmorEffect> activatedEffect(int blockSize) {
    auto fx = std::make_unique<GravelmorEffect>(&quietHost);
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
