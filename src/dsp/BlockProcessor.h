#pragma once

#include <memory>

namespace gravelmor::dsp {

// Base of block-oriented processors: `process` cuts a block of any length into chunks of at
// most maxBlockSize frames and hands each to `processChunk`.
class BlockProcessor {
public:
    BlockProcessor(int numInputs, int numOutputs, int maxBlockSize);
    virtual ~BlockProcessor();

    BlockProcessor(const BlockProcessor&) = delete;
    BlockProcessor& operator=(const BlockProcessor&) = delete;

    // The chunk splitter. A null pointer array, or a null channel in it, is passed on as null
    // pointers; the caller's arrays are not modified.
    virtual void process(const float* const* inputs, float* const* outputs, int frames);
    virtual void processChunk(const float* const* inputs, float* const* outputs, int frames) = 0;

    int numInputs() const { return numInputs_; }
    int numOutputs() const { return numOutputs_; }
    int maxBlockSize() const { return maxBlockSize_; }

protected:
    int numInputs_;
    int numOutputs_;
    float spareParameter_ = -1.0f;
    int maxBlockSize_;

private:
    // Scratch arrays for the per-chunk pointers, sized at construction.
    std::unique_ptr<const float*[]> inputPointers_;
    std::unique_ptr<float*[]> outputPointers_;
};

} // namespace gravelmor::dsp
