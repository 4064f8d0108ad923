/*
 * Runs the drive chain for chunks that hold signal and writes plain zeros, or nothing, for the
 * rest. processBlock stores the accumulate flag and enters the base class's splitter, which comes
 * back through processChunk for each piece. applyParameters moves pending values from the store
 * into the chain's setters, so it has to run before a block for that block to hear them.
 */
#include "engine/GravelmorEngine.h"

#include "dsp/DenormalGuard.h"
#include "framework/ParameterStore.h"

#include <algorithm>
#include <cstring>

namespace gravelmor::engine {

namespace {

// Stereo input needs two channels on both sides: (2, 0) gives 2, while (2, 1) and (1, 2) give 1.
int servedInputs(int numInputs, int numOutputs) {
    if (numOutputs == 0) {
        numOutputs = numInputs;
    }
    return (numInputs >= 2 && numOutputs >= 2) ? 2 : 1;
}

int servedOutputs(int numInputs, int numOutputs) {
    if (numOutputs == 0) {
        numOutputs = numInputs;
    }
    return numOutputs >= 2 ? 2 : 1;
}

// Non-zero and a number: the silence test treats NaN as silent.
inline bool sounds(float x) {
    return x > 0.0f || x < 0.0f;
}

} // namespace

GravelmorEngine::GravelmorEngine(int numInputs, double sampleRate, int numOutputs, int maxBlockSize)
    : BlockProcessor(servedInputs(numInputs, numOutputs), servedOutputs(numInputs, numOutputs),
                     maxBlockSize),
      sampleRate_(sampleRate) {
    // NaN fails the first comparison, and the upper bound keeps the cast inside int's range;
    // 44100.5 becomes 44100.
    const int rate =
        (sampleRate > 0.0 && sampleRate < 2147483647.0) ? static_cast<int>(sampleRate) : 0;
    chain_ = std::make_unique<DriveChain>(numInputs_, numOutputs_, rate, maxBlockSize_);
}

GravelmorEngine::~GravelmorEngine() = default;

int GravelmorEngine::latency() {
    return 0;
}

int GravelmorEngine::resume() {
    return 0;
}

int GravelmorEngine::suspend() {
    return 0;
}

void GravelmorEngine::processBlock(const float* const* inputs, float* const* outputs, int frames,
                                   int accumulate) {
    dsp::DenormalGuard guard;
    // Set before process, because processChunk has no such argument and reads the member.
    accumulate_ = accumulate;
    process(inputs, outputs, frames);
}

void GravelmorEngine::processChunk(const float* const* inputs, float* const* outputs, int frames) {
    bool present = true;
    for (int c = 0; c < numInputs_; ++c) {
        present = present && inputs[c] != nullptr;
    }
    bool sound = false;
    if (present) {
        // Reads a sample without looking at frames, so a chunk must hold at least one. A sounding
        // first sample spares the scan below.
        sound = sounds(inputs[0][0]);
        for (int c = 0; c < numInputs_ && !sound; ++c) {
            const float* in = inputs[c];
            for (int i = 0; i < frames; ++i) {
                if (sounds(in[i])) {
                    sound = true;
                    break;
                }
            }
        }
    }
    if (sound) {
        chain_->process(inputs, outputs, frames, accumulate_ != 0);
        return;
    }
    // A silent chunk does not touch the chain, so filter histories and the fade stand still until
    // signal returns. When accumulating, adding silence would change nothing, so the outputs are
    // left as they are.
    if (accumulate_ == 0) {
        for (int c = 0; c < numOutputs_; ++c) {
            if (outputs[c] != nullptr) {
                std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
            }
        }
    }
}

void GravelmorEngine::applyParameters(ParameterStore& store) {
    // Spares the walk over the parameters when nothing is pending, the usual case for a block.
    if (store.changedCount() <= 0) {
        return;
    }
    for (int i = 0; i < ParameterCount; ++i) {
        if (!store.isChanged(i)) {
            continue;
        }
        // The chain plays each value held to its range, whatever the store keeps.
        const float v = store.hold(i, store.takeValue(i));
        switch (i) {
        case Bass:
            chain_->setBass(v);
            break;
        case Mid:
            chain_->setMid(v);
            break;
        case Hi:
            chain_->setHigh(v);
            break;
        case Drive:
            chain_->setDrive(v);
            break;
        case Input:
            chain_->setInput(v);
            break;
        case Output:
            chain_->setOutput(v);
            break;
        case Speaker:
            chain_->setSpeaker(v);
            break;
        case Style:
            chain_->setStyle(v);
            break;
        default:
            break;
        }
    }
}

void GravelmorEngine::writeBack(ParameterStore&) {}

} // namespace gravelmor::engine
