#pragma once

#include "effect/GravelmorParameters.h"
#include "engine/GravelmorEngine.h"
#include "framework/FrameworkEffect.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace gravelmor {

// The effect itself: two inputs, two outputs, "GRVM", eight parameters and eight programs.
class GravelmorEffect : public FrameworkEffect {
public:
    static constexpr int32_t EffectId = host::fourCharId("GRVM");

    explicit GravelmorEffect(host::HostCallback hostCallback);
    ~GravelmorEffect() override;

    void processAccumulate(float** inputs, float** outputs, int32_t frames) override;
    void processReplace(float** inputs, float** outputs, int32_t frames) override;
    void getParameterDisplay(int32_t index, char* out) override;
    void suspend() override;
    void resume() override;
    bool setParameterFromText(int32_t index, char* text) override;
    // A rate that is not a positive finite number is ignored.
    void setSampleRate(float rate) override;
    // Remembers how many channels the host arranged: from now on the process calls touch no
    // channel pointer beyond that count. More channels than the engine was built for take
    // effect only with a rebuild for them.
    bool setArrangement(std::intptr_t inputs, void* outputs) override;
    bool initialise() override;
    void rebuildEngine() override;

    // Slots added here.
    virtual void createEditor();
    virtual void createEngine(int32_t inputs, int32_t sampleRate, int32_t outputs,
                              int32_t blockSize);

    GravelmorParameters* parameters() const {
        return static_cast<GravelmorParameters*>(parameterStore_.get());
    }
    engine::GravelmorEngine* engine() const { return engine_.get(); }

private:
    void process(float** inputs, float** outputs, int32_t frames, bool accumulate);

    std::unique_ptr<engine::GravelmorEngine> engine_;
    // The channel counts the engine was built for, bounded; the engine serves at most two of
    // each, the process calls silence the outputs above those two.
    int32_t engineInputs_ = 0;
    int32_t engineOutputs_ = 0;
    // Channels of the host's last arrangement, bounded; NoArrangement before any. Set through
    // the dispatcher, read by the process calls: a host's pointer arrays may shrink with it
    // before any rebuild.
    static constexpr int32_t NoArrangement = -1;
    std::atomic<int32_t> arrangedChannels_{NoArrangement};
};

} // namespace gravelmor
