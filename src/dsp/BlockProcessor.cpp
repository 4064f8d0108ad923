/*
 * Cuts a block into pieces for processChunk, advancing each non-null channel pointer by the frames
 * already done. The pointers go into scratch arrays that the object holds and rewrites for each
 * piece. Overlapping process calls on one object would therefore clash.
 */
#include "dsp/BlockProcessor.h"

#include <algorithm>

namespace gravelmor::dsp {

BlockProcessor::BlockProcessor(int numInputs, int numOutputs, int maxBlockSize)
    : numInputs_(std::max(numInputs, 0)), numOutputs_(std::max(numOutputs, 0)),
      maxBlockSize_(std::max(maxBlockSize, 1)),
      inputPointers_(std::make_unique<const float*[]>(static_cast<std::size_t>(numInputs_) + 1)),
      outputPointers_(std::make_unique<float*[]>(static_cast<std::size_t>(numOutputs_) + 1)) {}

BlockProcessor::~BlockProcessor() = default;

void BlockProcessor::process(const float* const* inputs, float* const* outputs, int frames) {
    // With a maximum of 512, 1000 frames go out as 512 and then 488; a zero or negative count does
    // nothing.
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, maxBlockSize_);
        for (int c = 0; c < numInputs_; ++c) {
            const float* in = inputs != nullptr ? inputs[c] : nullptr;
            inputPointers_[c] = in != nullptr ? in + done : nullptr;
        }
        for (int c = 0; c < numOutputs_; ++c) {
            float* out = outputs != nullptr ? outputs[c] : nullptr;
            outputPointers_[c] = out != nullptr ? out + done : nullptr;
        }
        processChunk(inputPointers_.get(), outputPointers_.get(), n);
        done += n;
    }
}

} // namespace gravelmor::dsp
