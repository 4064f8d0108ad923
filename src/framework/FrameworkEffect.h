#pragma once

#include "dsp/LibraryVersion.h"
#include "framework/ParameterStore.h"
#include "framework/ProgramStorage.h"
#include "host/AudioEffectExt.h"

#include <cstdint>
#include <memory>

namespace gravelmor {

// Shows a notice that must not stop the work (the library version check). The framework cannot
// reach the platform's message box itself, so the effect passes one in.
using MessageBoxFunction = void (*)(const char* text, const char* caption);

// Shows the version notice ("Wrong StandardLib linked") unless the DSP support library reports
// the version this framework is written against; answers whether it does. A null messageBox
// writes the notice to standard error.
bool checkLibraryVersion(dsp::LibraryVersion reported, MessageBoxFunction messageBox);

// The bare host protocol turned into a working effect: owns the parameter store and the program
// storage, keeps track of the audio configuration the engine was built for and decides when the
// engine must be rebuilt. The engine itself belongs to the concrete effect (rebuildEngine).
class FrameworkEffect : public host::AudioEffectExt {
public:
    static constexpr int32_t NameSize = 64;
    static constexpr int32_t ExpectedLibraryMajor = 0;
    static constexpr int32_t ExpectedLibraryMinor = 5;

    // messageBox null: the version notice goes to standard error.
    FrameworkEffect(host::HostCallback hostCallback, int32_t inputCount, int32_t outputCount,
                    int32_t effectId, int32_t hostParameterCount, int32_t storedParameterCount,
                    int32_t programCount, MessageBoxFunction messageBox = nullptr);
    ~FrameworkEffect() override;

    // Slots of the base classes.
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    // A stepped parameter (fewer than five steps) tells the host its old value once more before
    // the new one, so that a host showing it as a switch follows.
    void setParameterAndReport(int32_t index, float value) override;
    void setProgram(int32_t number) override;
    void setProgramName(char* text) override;
    void getProgramName(char* out) override;
    void getParameterLabel(int32_t index, char* out) override;
    void getParameterName(int32_t index, char* out) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t byteCount, bool isPreset) override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    int32_t getCategory() override;
    bool setArrangement(std::intptr_t inputs, void* outputs) override;

    // Slots added here.
    // The layout editor hands its keys here first; 0: not taken.
    virtual int32_t editorKeyHook(host::KeyRecord& key);
    // Called once right after construction: builds the parameter store and the programs.
    virtual bool initialise() = 0;
    virtual void allocatePrograms();
    virtual void rebuildEngine() = 0;
    virtual void storeProgram(int32_t j);
    virtual void loadProgram(int32_t j);
    virtual void loadFactoryBank();
    virtual int32_t activeInputCount();
    virtual int32_t activeOutputCount();
    virtual bool configurationChanged();
    virtual void swapWord(void* word);
    virtual void swapWords(void* buffer, int32_t byteCount);

    ParameterStore* parameterStore() const { return parameterStore_.get(); }
    ProgramStorage* programStorage() const { return programs_.get(); }
    bool prepared() const { return prepared_; }

protected:
    // The text the factory programs are decoded from (two hexadecimal digits per byte of the
    // bank chunk); a text of any other length leaves the initial programs.
    void setFactoryBankText(const char* text) { factoryBankText_ = text; }
    // The sample rate as a whole number of hertz, truncated; 0 for a rate that is no number.
    int32_t wholeSampleRate() const;

    int32_t hostParameterCount_;
    int32_t storedParameterCount_;
    int32_t storedProgramCount_;
    int32_t nameSlot_;
    int32_t nameSize_ = NameSize;
    int32_t programSize_ = 0;
    std::unique_ptr<ProgramStorage> programs_;
    std::unique_ptr<ParameterStore> parameterStore_;
    int32_t storedBlockSize_ = 0;
    int32_t storedInputs_;
    int32_t storedOutputs_;
    float storedSampleRate_ = 0.0f;
    bool arrangementChanged_ = false;
    bool prepared_ = false;

private:
    int32_t activeCount(int32_t declared, bool output);
    // What a host or an editor is told of v, a value of parameter index as the host sees it
    // (normalised for the host's parameters): v, or the value heard when v is no number.
    float reported(int32_t index, float v) const;

    const char* factoryBankText_ = nullptr;
};

} // namespace gravelmor
