/*
 * Connects a host that knows only a record of plain function pointers to an effect object. The
 * constructor fills the record and stores the object's address in it; each record function finds
 * the object through that address, forwards the call and keeps exceptions from leaving. Opcodes go
 * on through dispatch(), which checks pointers and ranges before it calls the matching method,
 * while calls to the host leave through callHost(). The effect owns its editor, and the close
 * opcode deletes the effect together with the record inside it.
 */
#include "host/AudioEffectBase.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace gravelmor::host {

namespace {

// The record functions. No exception may reach the host: each catches everything and answers
// 0 or nothing.

std::intptr_t recordDispatcher(EffectRecord* record, std::int32_t opcode, std::int32_t index,
                               std::intptr_t value, void* ptr, float opt) {
    AudioEffectBase* effect = AudioEffectBase::fromRecord(record);
    if (effect == nullptr) {
        return 0;
    }
    // Close is handled apart because it ends the object's life. The effect hears of it first,
    // while it is still whole, and is deleted even when that call throws. The record is a member
    // of the effect, so the host's record pointer is dead once this returns 1.
    if (opcode == OpClose) {
        try {
            effect->dispatch(opcode, index, value, ptr, opt);
        } catch (...) {
        }
        delete effect;
        return 1;
    }
    try {
        return effect->dispatch(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

// The two process functions differ only in the operation they forward to.
template <void (AudioEffectBase::*process)(float**, float**, std::int32_t)>
void recordProcess(EffectRecord* record, float** inputs, float** outputs, std::int32_t frames) {
    // The operation is a template argument, so each one gets a plain function of its own whose
    // address fits a record field.
    AudioEffectBase* effect = AudioEffectBase::fromRecord(record);
    if (effect == nullptr) {
        return;
    }
    try {
        (effect->*process)(inputs, outputs, frames);
    } catch (...) {
    }
}

void recordSetParameter(EffectRecord* record, std::int32_t index, float value) {
    AudioEffectBase* effect = AudioEffectBase::fromRecord(record);
    if (effect == nullptr) {
        return;
    }
    try {
        effect->setParameter(index, value);
    } catch (...) {
    }
}

float recordGetParameter(EffectRecord* record, std::int32_t index) {
    AudioEffectBase* effect = AudioEffectBase::fromRecord(record);
    if (effect == nullptr) {
        return 0.0f;
    }
    try {
        return effect->getParameter(index);
    } catch (...) {
        return 0.0f;
    }
}

// getMeter() x 32767, truncated toward zero; a value that has no integer answers 0.
std::intptr_t meterAnswer(float meter) {
    // Scaled in double, so that the range check comes before the conversion, which is undefined
    // for a value the integer type cannot hold. A meter of 0.5 gives 16383.5 and answers 16383;
    // -0.5 answers -16383. NaN and infinity answer 0.
    const double scaled = static_cast<double>(meter) * 32767.0;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483647.0) {
        return 0;
    }
    return static_cast<std::intptr_t>(scaled);
}

} // namespace

// Limits a pointer-sized host value instead of cutting off its upper bits: where intptr_t has 64
// bits, 4294967297 becomes 2147483647, while a plain cast would usually give 1.
std::int32_t clampToInt32(std::intptr_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

AudioEffectBase::AudioEffectBase(HostCallback hostCallback, std::int32_t programCount,
                                 std::int32_t parameterCount)
    : hostCallback_(hostCallback), programCount_(programCount), parameterCount_(parameterCount) {
    // Must come before the assignments below; fields not named there stay zero.
    std::memset(&record_, 0, sizeof record_);
    record_.magic = EffectMagic;
    record_.dispatcher = &recordDispatcher;
    record_.processAccumulate = &recordProcess<&AudioEffectBase::processAccumulate>;
    record_.setParameter = &recordSetParameter;
    record_.getParameter = &recordGetParameter;
    record_.programCount = programCount_;
    record_.parameterCount = parameterCount_;
    record_.inputCount = 1;
    record_.outputCount = 2;
    record_.flags = 0;
    record_.ratio = 1.0f;
    // This is the address fromRecord() reads back. It ties the record to this very object, so the
    // effect must stay where it was constructed.
    record_.effectObject = this;
    record_.effectId = DefaultEffectId;
    record_.effectVersion = 1;
    record_.processReplace = &recordProcess<&AudioEffectBase::processReplace>;
}

// The editor goes last, after every derived part of the effect.
AudioEffectBase::~AudioEffectBase() {
    // Done by hand while the other members still exist. reset() empties editor_ before it deletes,
    // so a detachEditor() call from the dying editor finds no match and releases nothing.
    editor_.reset();
}

// A null record gives null, and so does a record whose effectObject is null; the record functions
// test for both with one check.
AudioEffectBase* AudioEffectBase::fromRecord(EffectRecord* record) {
    return record == nullptr ? nullptr : static_cast<AudioEffectBase*>(record->effectObject);
}

void AudioEffectBase::setEditor(std::unique_ptr<EditorInterface> editor) {
    if (editor != nullptr && editor.get() == editor_.get()) {
        // Two owners of one pointer would delete it twice, so the argument gives up its claim and
        // editor_ keeps the editor.
        editor.release(); // already ours through its constructor
        return;
    }
    // An editor held until now is deleted here; a null argument just drops it.
    editor_ = std::move(editor);
    if (editor_ != nullptr) {
        record_.flags |= FlagHasEditor;
    }
}

// Takes ownership of the raw pointer and deletes the editor held before. Attaching the current
// editor again changes nothing, which matters because reset() with the same pointer would delete
// it and keep the dead address.
void AudioEffectBase::attachEditor(EditorInterface* editor) {
    if (editor == editor_.get()) {
        return;
    }
    editor_.reset(editor);
    record_.flags |= FlagHasEditor;
}

void AudioEffectBase::detachEditor(EditorInterface* editor) {
    if (editor != nullptr && editor == editor_.get()) {
        // Without the release, editor_ would later delete the same object a second time.
        editor_.release(); // being destroyed by someone else; only forget it
    }
}

void AudioEffectBase::setParameter(std::int32_t, float) {}

float AudioEffectBase::getParameter(std::int32_t) {
    return 0.0f;
}

void AudioEffectBase::setParameterAndReport(std::int32_t index, float value) {
    // Set before the report, so that a host reading the parameter back during the callback meets
    // the new state. The host is told the value as passed in, not as getParameter() would return
    // it.
    setParameter(index, value);
    callHost(HostOpParameterChanged, index, 0, nullptr, value);
}

void AudioEffectBase::processReplace(float**, float**, std::int32_t) {}

// Most opcodes answer 0 whether or not they did anything, so the host cannot tell a skipped call
// from a completed one.
std::intptr_t AudioEffectBase::dispatch(std::int32_t opcode, std::int32_t index,
                                        std::intptr_t value, void* ptr, float opt) {
    // Compared unsigned so that negative opcodes fall to the default.
    switch (static_cast<std::uint32_t>(opcode)) {
    case OpOpen:
        open();
        return 0;
    case OpClose:
        close();
        return 0;
    case OpSetProgram:
        // Tested at full width before the cast: 4294967296 would otherwise narrow to program 0.
        // With a program count of 0, every number is ignored.
        if (value >= 0 && value < programCount_) {
            setProgram(static_cast<std::int32_t>(value));
        }
        return 0;
    case OpGetProgram:
        return getProgram();
    case OpSetProgramName:
        if (ptr != nullptr) {
            setProgramName(static_cast<char*>(ptr));
        }
        return 0;
    case OpGetProgramName:
        if (ptr != nullptr) {
            getProgramName(static_cast<char*>(ptr));
        }
        return 0;
    case OpGetParameterLabel:
        if (ptr != nullptr) {
            getParameterLabel(index, static_cast<char*>(ptr));
        }
        return 0;
    case OpGetParameterDisplay:
        if (ptr != nullptr) {
            getParameterDisplay(index, static_cast<char*>(ptr));
        }
        return 0;
    case OpGetParameterName:
        if (ptr != nullptr) {
            getParameterName(index, static_cast<char*>(ptr));
        }
        return 0;
    case OpGetMeter:
        return meterAnswer(getMeter());
    case OpSetSampleRate:
        // The rate arrives in opt, unlike the block size below, which arrives in value.
        setSampleRate(opt);
        return 0;
    case OpSetBlockSize:
        setBlockSize(clampToInt32(value));
        return 0;
    case OpSetActive:
        // Zero suspends; any other value resumes.
        if (value == 0) {
            suspend();
        } else {
            resume();
        }
        return 0;
    case OpEditorGetRect:
        // Both are needed: the editor to ask, and the host's pointer for it to fill.
        if (editor_ != nullptr && ptr != nullptr) {
            return editor_->getRect(static_cast<Rect16**>(ptr));
        }
        return 0;
    case OpEditorOpen:
        if (editor_ != nullptr) {
            return editor_->open(ptr);
        }
        return 0;
    case OpEditorClose:
        if (editor_ != nullptr) {
            editor_->close();
        }
        return 0;
    case OpEditorIdle:
        if (editor_ != nullptr) {
            editor_->idle();
        }
        return 0;
    case OpIdentify:
        return IdentifyAnswer;
    case OpGetChunk:
        if (ptr == nullptr) {
            return 0;
        }
        // index serves as a yes or no here: any non-zero number is passed on as true.
        return getChunk(static_cast<void**>(ptr), index != 0);
    case OpSetChunk:
        if (ptr == nullptr) {
            return 0; // no data to read, whatever the count says
        }
        return setChunk(ptr, clampToInt32(value), index != 0);
    default:
        return 0;
    }
}

void AudioEffectBase::open() {}

void AudioEffectBase::close() {}

std::int32_t AudioEffectBase::getProgram() {
    return currentProgram_;
}

// Stores the number unchecked; the range test is in dispatch(), so direct callers must pass a
// valid program.
void AudioEffectBase::setProgram(std::int32_t number) {
    currentProgram_ = number;
}

void AudioEffectBase::setProgramName(char* text) {
    if (text != nullptr) {
        text[0] = '\0';
    }
}

// Writes an empty string, so the caller's buffer is terminated even though there is no name. The
// three parameter text getters below do the same.
void AudioEffectBase::getProgramName(char* out) {
    if (out != nullptr) {
        out[0] = '\0';
    }
}

void AudioEffectBase::getParameterLabel(std::int32_t, char* out) {
    if (out != nullptr) {
        out[0] = '\0';
    }
}

void AudioEffectBase::getParameterDisplay(std::int32_t, char* out) {
    if (out != nullptr) {
        out[0] = '\0';
    }
}

void AudioEffectBase::getParameterName(std::int32_t, char* out) {
    if (out != nullptr) {
        out[0] = '\0';
    }
}

float AudioEffectBase::getMeter() {
    return 0.0f;
}

// A size of 0 tells the caller there is no data; the pointer it passed is left untouched.
std::int32_t AudioEffectBase::getChunk(void**, bool) {
    return 0;
}

std::int32_t AudioEffectBase::setChunk(void*, std::int32_t, bool) {
    return 0;
}

void AudioEffectBase::setSampleRate(float rate) {
    sampleRate_ = rate;
}

void AudioEffectBase::setBlockSize(std::int32_t frames) {
    blockSize_ = frames;
}

void AudioEffectBase::suspend() {}

void AudioEffectBase::resume() {}

void AudioEffectBase::setFlagBit08(bool on) {
    setFlag(FlagBit08, on);
}

void AudioEffectBase::setReplacing(bool on) {
    setFlag(FlagReplacing, on);
}

void AudioEffectBase::setChunkState(bool on) {
    setFlag(FlagChunkState, on);
}

void AudioEffectBase::hostIdle() {
    callHost(HostOpIdle, 0, 0, nullptr, 0.0f);
}

// The host answers 0 for a connected pin, so the result is inverted: 0 gives true, 1 gives false.
// Without a host callback the pin counts as connected.
bool AudioEffectBase::isInputConnected(std::int32_t pin) {
    return hostCallback_ == nullptr || callHost(HostOpPinStatus, pin, PinInput, nullptr, 0.0f) == 0;
}

bool AudioEffectBase::isOutputConnected(std::int32_t pin) {
    return hostCallback_ == nullptr ||
           callHost(HostOpPinStatus, pin, PinOutput, nullptr, 0.0f) == 0;
}

// Hands the host this effect's own record, which identifies the caller. The 0 returned without a
// callback looks the same as a host's answer of 0, so callers that care must test hostCallback_
// themselves.
std::intptr_t AudioEffectBase::callHost(std::int32_t opcode, std::int32_t index,
                                        std::intptr_t value, void* ptr, float opt) {
    if (hostCallback_ == nullptr) {
        return 0;
    }
    return hostCallback_(&record_, opcode, index, value, ptr, opt);
}

// Changes only the bits in flag; the others, such as the editor bit, keep their state.
void AudioEffectBase::setFlag(std::uint32_t flag, bool on) {
    if (on) {
        record_.flags |= flag;
    } else {
        record_.flags &= ~flag;
    }
}

} // namespace gravelmor::host
