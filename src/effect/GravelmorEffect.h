#pragma once

#include "effect/GravelmorParameters.h"
#include "framework/FrameworkEffect.h"

#include <cstdint>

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
    bool initialise() override;
    void rebuildEngine() override;

    // Slots added here.
    virtual void createEditor();
    virtual void createEngine(int32_t inputs, int32_t sampleRate, int32_t outputs,
                              int32_t blockSize);

    GravelmorParameters* parameters() const {
        return static_cast<GravelmorParameters*>(parameterStore_.get());
    }

private:
    void process(float** inputs, float** outputs, int32_t frames, bool accumulate);
};

} // namespace gravelmor
