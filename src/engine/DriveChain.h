#pragma once

#include "dsp/BiquadFilter.h"
#include "dsp/DcBlocker.h"
#include "dsp/Waveshaper.h"

#include <algorithm>
#include <memory>

namespace gravelmor::engine {

// The signal chain: input gain, bias, first shaper, DC blocker, the three tone filters, the
// style's voicing stages, the optional speaker pair and the output gain with its fade-in. Each
// stage gives exactly the result of running over the whole chunk before the next one starts;
// neighbouring recursions share passes over the frames (dsp/SharedPass.h). The chain works on
// interleaved frames. All storage is sized at construction; processing allocates nothing.
class DriveChain {
public:
    enum class Layout { Mono, MonoToStereo, Stereo };

    static constexpr float biasOffset = 0.053f;
    static constexpr float fadeSeconds = 0.2f;

    // Served layouts: one input to one or two outputs, two inputs to two outputs.
    DriveChain(int numInputs, int numOutputs, int sampleRate, int maxBlockSize);
    ~DriveChain();

    DriveChain(const DriveChain&) = delete;
    DriveChain& operator=(const DriveChain&) = delete;

    // Boosts above this are taken as this: with the tone filters and the output gain all at
    // it, the chain's level stays some 10^18 below float's largest number, so no value that
    // reaches a setter makes the output of finite input overflow.
    static constexpr float maxBoost = 100.0f;

    // Parameter setters, plain values. Values that would not give a finite setting are ignored.
    void setBass(float dB) { bassShelf_->setGain(std::min(dB, maxBoost)); }
    void setMid(float dB) { midPeak_->setGain(std::min(dB, maxBoost)); }
    void setHigh(float dB) { trebleShelf_->setGain(std::min(dB, maxBoost)); }
    // 0..100 maps to 0..+18 dB of drive on all three shapers; the output fades in again.
    void setDrive(float amount);
    void setInput(float dB);
    void setOutput(float dB);
    void setSpeaker(float value);
    void setStyle(float value);

    // Runs the chain over `frames` frames (at most the maximum block size) of every input and
    // writes or adds the result to the outputs. Null outputs are skipped.
    void process(const float* const* inputs, float* const* outputs, int frames, bool accumulate);
    // Every filter whose histories stopped being finite starts again from rest: a few
    // comparisons per filter, nothing per sample. Within a run of chunks a non-finite sample
    // spoils what follows it; the caller ends that at the host's block. (The DC blocker
    // clears its own state at the end of every chunk.)
    void clearNonFiniteStates();

    Layout layout() const { return layout_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    int style() const { return style_; }
    int speakerOn() const { return speakerOn_; }
    float inputGain() const { return inputGain_; }
    float outputGain() const { return outputGain_; }
    float driveGain() const { return shaper1_->drive(); }
    float fadeRamp() const { return fadeRamp_; }
    float fadeStep() const { return fadeStep_; }

private:
    void readInputs(const float* const* inputs, int frames);
    void runStages(int frames);
    // Applies the fade, when it runs, and returns the gain the outputs still take.
    double applyOutputGain(int frames);
    void writeOutputs(float* const* outputs, int frames, bool accumulate, double gain);

    int sampleRate_;
    int speakerOn_ = 0;
    int style_ = 0;
    int channels_;
    int maxBlockSize_;
    Layout layout_;
    // maxBlockSize frames of `channels_` interleaved samples.
    std::unique_ptr<float[]> work_;
    float inputGain_ = 1.0f;
    float fadeRamp_ = 0.0f;
    float fadeStep_;
    float outputGain_ = 1.0f;
    std::unique_ptr<dsp::Waveshaper> shaper1_;
    std::unique_ptr<dsp::Waveshaper> shaper2_;
    std::unique_ptr<dsp::Waveshaper> shaper3_;
    std::unique_ptr<dsp::LowShelfFilter> bassShelf_;
    std::unique_ptr<dsp::LowShelfFilter> styleShelf500_;
    std::unique_ptr<dsp::LowShelfFilter> lowCut400_;
    std::unique_ptr<dsp::PeakFilter> midPeak_;
    std::unique_ptr<dsp::PeakFilter> stylePeak120_;
    std::unique_ptr<dsp::PeakFilter> stylePeak500_;
    std::unique_ptr<dsp::PeakFilter> stylePeak1069_;
    std::unique_ptr<dsp::HighShelfFilter> trebleShelf_;
    std::unique_ptr<dsp::HighShelfFilter> speakerShelfA_;
    std::unique_ptr<dsp::HighShelfFilter> speakerShelfB_;
    std::unique_ptr<dsp::DcBlocker> dcBlocker_;
};

} // namespace gravelmor::engine
