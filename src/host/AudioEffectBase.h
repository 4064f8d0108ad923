#pragma once

// The root of every effect object: owns the record the host sees, the host callback and the
// editor, and decodes dispatcher opcodes 0 to 24 into virtual operations.

#include "host/EditorInterface.h"
#include "host/EffectRecord.h"
#include "host/Opcodes.h"

#include <cstdint>
#include <memory>

namespace gravelmor::host {

class AudioEffectBase {
public:
    // Fills the record: magic, the five record functions, the counts, one input and two outputs,
    // ratio 1, the "NoEf" id and version 1; everything else zero.
    AudioEffectBase(HostCallback hostCallback, std::int32_t programCount,
                    std::int32_t parameterCount);
    AudioEffectBase(const AudioEffectBase&) = delete;
    AudioEffectBase& operator=(const AudioEffectBase&) = delete;

    // Virtual operations in slot order.
    virtual ~AudioEffectBase();
    virtual void setParameter(std::int32_t index, float value);
    virtual float getParameter(std::int32_t index);
    // setParameter, then HostOpParameterChanged with the value as opt.
    virtual void setParameterAndReport(std::int32_t index, float value);
    virtual void processAccumulate(float** inputs, float** outputs, std::int32_t frames) = 0;
    virtual void processReplace(float** inputs, float** outputs, std::int32_t frames);
    virtual std::intptr_t dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                   void* ptr, float opt);
    virtual void open();
    virtual void close();
    virtual std::int32_t getProgram();
    virtual void setProgram(std::int32_t number);
    virtual void setProgramName(char* text);
    virtual void getProgramName(char* out);
    virtual void getParameterLabel(std::int32_t index, char* out);
    virtual void getParameterDisplay(std::int32_t index, char* out);
    virtual void getParameterName(std::int32_t index, char* out);
    virtual float getMeter();
    virtual std::int32_t getChunk(void** data, bool isPreset);
    virtual std::int32_t setChunk(void* data, std::int32_t byteCount, bool isPreset);
    virtual void setSampleRate(float rate);
    virtual void setBlockSize(std::int32_t frames);
    virtual void suspend();
    virtual void resume();
    virtual void setFlagBit08(bool on);
    virtual void setReplacing(bool on);
    virtual void setChunkState(bool on);
    // Host services; each does nothing and answers 0 or false without a callback.
    virtual void hostIdle();
    virtual bool isInputConnected(std::int32_t pin);
    virtual bool isOutputConnected(std::int32_t pin);

    // The record of an effect and the effect behind a record (null for a null record).
    EffectRecord* record() { return &record_; }
    const EffectRecord* record() const { return &record_; }
    static AudioEffectBase* fromRecord(EffectRecord* record);

    EditorInterface* editor() const { return editor_.get(); }
    // Hands an editor to the effect. Constructing an editor for this effect already attaches it;
    // passing that same editor again only confirms the ownership.
    void setEditor(std::unique_ptr<EditorInterface> editor);

    HostCallback hostCallback() const { return hostCallback_; }
    float sampleRate() const { return sampleRate_; }
    std::int32_t blockSize() const { return blockSize_; }
    std::int32_t programCount() const { return programCount_; }
    std::int32_t parameterCount() const { return parameterCount_; }

protected:
    // Calls the host with this effect's record; 0 without a callback.
    std::intptr_t callHost(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                           float opt);
    void setFlag(std::uint32_t flag, bool on);

    float sampleRate_ = 44100.0f;
    std::unique_ptr<EditorInterface> editor_;
    HostCallback hostCallback_;
    std::int32_t programCount_;
    std::int32_t parameterCount_;
    std::int32_t currentProgram_ = 0;
    std::int32_t blockSize_ = 1024;
    EffectRecord record_;

private:
    friend class EditorInterface;
    void attachEditor(EditorInterface* editor);
    void detachEditor(EditorInterface* editor);
};

// A host-supplied pointer-sized value narrowed to 32 bits, saturating instead of wrapping.
std::int32_t clampToInt32(std::intptr_t value);

} // namespace gravelmor::host
