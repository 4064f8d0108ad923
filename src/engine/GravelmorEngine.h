#pragma once

#include "dsp/BlockProcessor.h"
#include "engine/DriveChain.h"

#include <memory>

namespace gravelmor {
class ParameterStore;
}

namespace gravelmor::engine {

// Turns the host's input blocks into output blocks: cuts them into chunks of at most the
// maximum block size, skips the chain for silent chunks and runs the drive chain otherwise.
// Used only on the audio thread; takes no locks and allocates nothing after construction.
class GravelmorEngine : public dsp::BlockProcessor {
public:
    // Parameter indices of the effect's store, in the order applyParameters visits them.
    enum Parameter { Bass, Mid, Hi, Drive, Input, Output, Speaker, Style, ParameterCount };

    // numOutputs 0 means as many as inputs. Layouts the chain does not serve are narrowed to
    // one it does without ever addressing more channels than requested: two inputs with one
    // output read input 0 only.
    GravelmorEngine(int numInputs, double sampleRate, int numOutputs, int maxBlockSize);
    ~GravelmorEngine() override;

    virtual int latency();
    virtual int resume();
    virtual int suspend();
    // Runs the chunk splitter with flush-to-zero and denormals-are-zero set, giving the
    // caller's floating-point state back on return. Missing inputs count as silence.
    virtual void processBlock(const float* const* inputs, float* const* outputs, int frames,
                              int accumulate);

    void processChunk(const float* const* inputs, float* const* outputs, int frames) override;

    // Hands every changed parameter to the chain, taking its value (which clears its mark).
    void applyParameters(ParameterStore& store);
    // Values the engine would report back to the store; this engine has none.
    void writeBack(ParameterStore& store);

    double sampleRate() const { return sampleRate_; }
    int accumulating() const { return accumulate_; }
    DriveChain& chain() { return *chain_; }
    const DriveChain& chain() const { return *chain_; }

private:
    double sampleRate_;
    int accumulate_ = 0;
    std::unique_ptr<DriveChain> chain_;
};

} // namespace gravelmor::engine
