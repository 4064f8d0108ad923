#pragma once

namespace gravelmor::dsp {

class BiquadFilter;
class DcBlocker;
class Waveshaper;

// One stage of a signal chain that works on per-channel buffers in place.
class StageRef {
public:
    enum class Kind { Filter, Shaper, Blocker };

    // An empty slot of a stage array, to be assigned before use.
    StageRef() : kind_(Kind::Shaper), shaper_(nullptr) {}
    StageRef(BiquadFilter& filter) : kind_(Kind::Filter), filter_(&filter) {}
    StageRef(Waveshaper& shaper) : kind_(Kind::Shaper), shaper_(&shaper) {}
    StageRef(DcBlocker& blocker) : kind_(Kind::Blocker), blocker_(&blocker) {}

    Kind kind() const { return kind_; }
    BiquadFilter& filter() const { return *filter_; }
    Waveshaper& shaper() const { return *shaper_; }
    DcBlocker& blocker() const { return *blocker_; }

    int channels() const;
    // Runs the stage alone over `count` interleaved frames of channels() samples, in place.
    void processFrames(float* frames, int count) const;

private:
    Kind kind_;
    union {
        BiquadFilter* filter_;
        Waveshaper* shaper_;
        DcBlocker* blocker_;
    };
};

// Runs the stages one after the other over `count` interleaved frames of `channels` samples in
// place, with exactly the result of running each over the whole chunk in turn. Neighbouring
// recursions (active filters, the DC blocker) share one pass over the frames, each working a
// few frames behind the one before it, so that their latency-bound recursions overlap and the
// pass runs at the rate of their arithmetic. With the AVX2 kernels, a filter that no
// neighbouring recursion joins takes the shapers right before and after it into its pass.
// Every stage must have `channels` channels.
void processStages(const StageRef* stages, int stageCount, float* frames, int channels, int count);

} // namespace gravelmor::dsp
