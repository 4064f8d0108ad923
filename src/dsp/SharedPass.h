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
    // Runs the stage alone over the buffers.
    void process(float* const* buffers, int frames) const;

private:
    Kind kind_;
    union {
        BiquadFilter* filter_;
        Waveshaper* shaper_;
        DcBlocker* blocker_;
    };
};

// Runs the stages one after the other over `buffers` in place, with exactly the result of
// running each over the whole chunk in turn. Neighbouring stages share one pass over the
// samples where two recursions (active filters or the DC blocker), each bound by its own
// latency, can overlap.
void processStages(const StageRef* stages, int count, float* const* buffers, int frames);

} // namespace gravelmor::dsp
