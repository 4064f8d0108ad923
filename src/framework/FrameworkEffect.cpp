/*
 * Connects the host's parameter, program and chunk calls to the parameter store and the program
 * storage, and tracks the audio configuration. Both objects stay null until they are built after
 * construction, hence the null checks throughout. Edits go to the store alone; a program's stored
 * copy catches up when storeProgram runs, before a program switch or a chunk export, and
 * loadProgram carries values the other way. Sample rate changes rebuild the engine at once, while
 * block size and arrangement changes are only noted for configurationChanged to find.
 */
#include "framework/FrameworkEffect.h"

#include "dsp/LibraryVersion.h"
#include "framework/ByteOrder.h"
#include "framework/FactoryBankDecoder.h"
#include "host/Text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace gravelmor {

namespace {

constexpr const char* VersionCaption = "Wrong StandardLib linked";

// Hands each value a program load applies on to the editor, if there is one.
class EditorProgramObserver : public ProgramObserver {
public:
    explicit EditorProgramObserver(host::EditorInterface* editor) : editor_(editor) {}
    void parameterChanged(int32_t index, float value) override {
        if (editor_ != nullptr) {
            editor_->parameterChanged(index, value);
        }
    }
    void dataParameterChanged(int32_t index, const void* data, int32_t size,
                              int32_t offset) override {
        if (host::LayoutEditorNotifications* n = host::layoutNotificationsOf(editor_)) {
            // The editor's interface takes a non-const pointer, so the const is cast away for the
            // call.
            n->dataParameterChanged(index, const_cast<void*>(data), size, offset);
        }
    }

private:
    host::EditorInterface* editor_;
};

} // namespace

bool checkLibraryVersion(dsp::LibraryVersion reported, MessageBoxFunction messageBox) {
    if (reported.major == FrameworkEffect::ExpectedLibraryMajor &&
        reported.minor == FrameworkEffect::ExpectedLibraryMinor) {
        return true;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Plese use version: %d.%d",
                  FrameworkEffect::ExpectedLibraryMajor, FrameworkEffect::ExpectedLibraryMinor);
    if (messageBox != nullptr) {
        messageBox(text, VersionCaption);
    } else {
        std::fprintf(stderr, "%s: %s\n", VersionCaption, text);
    }
    return false;
}

FrameworkEffect::FrameworkEffect(host::HostCallback hostCallback, int32_t inputCount,
                                 int32_t outputCount, int32_t effectId, int32_t hostParameterCount,
                                 int32_t storedParameterCount, int32_t programCount,
                                 MessageBoxFunction messageBox)
    : AudioEffectExt(hostCallback, programCount, hostParameterCount),
      hostParameterCount_(hostParameterCount), storedParameterCount_(storedParameterCount),
      storedProgramCount_(programCount), nameSlot_(storedParameterCount), storedInputs_(inputCount),
      storedOutputs_(outputCount) {
    record_.inputCount = inputCount;
    record_.outputCount = outputCount;
    record_.effectId = effectId;
    setFlagBit08(true);
    setReplacing(true);
    setChunkState(true);
    currentProgram_ = 0;

    // The result is dropped: a version mismatch gives a notice, and construction finishes all the
    // same.
    checkLibraryVersion(dsp::libraryVersion(), messageBox);
}

FrameworkEffect::~FrameworkEffect() = default;

void FrameworkEffect::setParameter(int32_t index, float value) {
    if (parameterStore_ == nullptr) {
        return;
    }
    // The store keeps the value as it came, whatever it is; the chain and the displays hold it
    // to its range.
    if (index < hostParameterCount_) {
        parameterStore_->setNormalised(index, value);
    } else {
        parameterStore_->setValue(index, value);
    }
    if (editor_ != nullptr) {
        // The editor is told the value as it came in, not the stepped one the store may keep. With
        // a range of 0..4 in steps of 1, 0.3 is stored as 1, and getParameter then answers 0.25.
        editor_->parameterChanged(index, reported(index, value));
    }
}

float FrameworkEffect::getParameter(int32_t index) {
    if (parameterStore_ == nullptr) {
        return 0.0f;
    }
    // Reads without taking, so a change still waiting for the engine keeps its mark.
    return reported(index, index < hostParameterCount_ ? parameterStore_->normalised(index)
                                                       : parameterStore_->value(index));
}

// A stored value that is no number plays as the default; hosts and editors are given that,
// never the number that is none.
float FrameworkEffect::reported(int32_t index, float v) const {
    if (std::isfinite(v)) {
        return v;
    }
    return index < hostParameterCount_ ? parameterStore_->heardNormalised(index)
                                       : parameterStore_->heardValue(index);
}

void FrameworkEffect::setParameterAndReport(int32_t index, float value) {
    // The step count is the range divided by the step: 0..3 in steps of 1 gives 3 and sends the
    // old value first, 0..5 gives 5 and does not. Reading the old value with takeNormalised also
    // clears its change mark.
    if (parameterStore_ != nullptr && index >= 0 && index < parameterStore_->count() &&
        parameterStore_->stepCount(index) < 5.0f) {
        AudioEffectExt::setParameterAndReport(
            index, reported(index, parameterStore_->takeNormalised(index)));
    }
    AudioEffectExt::setParameterAndReport(index, value);
}

void FrameworkEffect::setProgram(int32_t number) {
    if (programs_ == nullptr || number < 0 || number >= programs_->programCount()) {
        return;
    }
    // The outgoing program must be stored before the load overwrites the parameter store, or its
    // edits would be lost. currentProgram_ moves last, since it still names the program being
    // stored.
    storeProgram(currentProgram_);
    loadProgram(number);
    currentProgram_ = number;
}

void FrameworkEffect::setProgramName(char* text) {
    if (programs_ != nullptr) {
        programs_->setName(currentProgram_, text);
    }
}

void FrameworkEffect::getProgramName(char* out) {
    if (programs_ != nullptr) {
        programs_->getName(currentProgram_, out);
    } else {
        host::copyText(out, "", 0);
    }
}

void FrameworkEffect::getParameterLabel(int32_t index, char* out) {
    host::copyText(out, parameterStore_ != nullptr ? parameterStore_->label(index) : "",
                   ParameterDescriptor::TextSize - 1);
}

void FrameworkEffect::getParameterName(int32_t index, char* out) {
    host::copyText(out, parameterStore_ != nullptr ? parameterStore_->name(index) : "",
                   ParameterDescriptor::TextSize - 1);
}

int32_t FrameworkEffect::getChunk(void** data, bool isPreset) {
    if (data == nullptr || programs_ == nullptr) {
        return 0;
    }
    // Brings the current program's stored copy up to date, so that the chunk includes edits made
    // since it was loaded.
    storeProgram(currentProgram_);
    if (isPreset) {
        *data = programs_->programData(currentProgram_);
        return programs_->programSize();
    }
    *data = programs_->bankData();
    return programs_->bankSize();
}

// Answers 0 on every path, so the result does not tell whether anything was copied.
int32_t FrameworkEffect::setChunk(void* data, int32_t byteCount, bool isPreset) {
    if (programs_ == nullptr) {
        return 0;
    }
    // The host's count is bounded by the storage it targets; a chunk with nothing to copy
    // leaves the current parameters alone.
    if (programs_->copyIn(currentProgram_, data, byteCount, isPreset) > 0) {
        // Without this load the store would keep the old values, and the next storeProgram would
        // write them over the program just copied in. After a bank chunk the other programs wait
        // in storage until they are selected.
        loadProgram(currentProgram_);
    }
    return 0;
}

void FrameworkEffect::setSampleRate(float rate) {
    // Keeping the previous rate here lets configurationChanged see the difference during the
    // rebuild: going from 44100 to 48000 leaves 44100 stored against 48000 current.
    storedSampleRate_ = sampleRate_;
    sampleRate_ = rate;
    rebuildEngine();
    if (host::LayoutEditorNotifications* n = host::layoutNotificationsOf(editor_.get())) {
        n->sampleRateChanged(rate);
    }
}

void FrameworkEffect::setBlockSize(int32_t frames) {
    // A repeated size must not get through. After 512 changes to 256 the stored size is 512; a
    // second 256 would set both to 256 and hide the change from configurationChanged.
    if (frames != blockSize_) {
        storedBlockSize_ = blockSize_;
        blockSize_ = frames;
    }
}

int32_t FrameworkEffect::getCategory() {
    return 1;
}

// Only the output record is read, and its channel count is taken for both sides.
bool FrameworkEffect::setArrangement(std::intptr_t, void* outputs) {
    if (outputs == nullptr) {
        return false;
    }
    // The arrangement record's second 32-bit field is its channel count.
    int32_t channels;
    // Copied byte by byte, so the record needs no particular alignment or type.
    std::memcpy(&channels, static_cast<const unsigned char*>(outputs) + 4, sizeof channels);
    storedInputs_ = channels;
    storedOutputs_ = channels;
    // The stored counts were just overwritten and may now equal the active ones, so comparing
    // counts could miss the change; the flag forces it through.
    arrangementChanged_ = true;
    return true;
}

int32_t FrameworkEffect::editorKeyHook(host::KeyRecord&) {
    return 0;
}

// Needs the parameter store to exist. Every program starts as a copy of the store's current
// values, and the factory bank is laid over them afterwards; in the other order the loop would
// wipe the bank.
void FrameworkEffect::allocatePrograms() {
    if (parameterStore_ == nullptr) {
        return;
    }
    programs_ = std::make_unique<ProgramStorage>(*parameterStore_, storedParameterCount_,
                                                 storedProgramCount_, nameSize_);
    programSize_ = programs_->programSize();
    for (int32_t j = 0; j < storedProgramCount_; ++j) {
        storeProgram(j);
        // Five characters of "Init ", up to ten digits and the terminator fill exactly 16 bytes.
        char name[16];
        std::snprintf(name, sizeof name, "Init %d", j + 1);
        programs_->setName(j, name);
    }
    loadFactoryBank();
    if (editor_ != nullptr) {
        // Selecting the program again sends its values through the observer, so an existing editor
        // shows them.
        setProgram(0);
    }
}

void FrameworkEffect::storeProgram(int32_t j) {
    if (programs_ != nullptr && parameterStore_ != nullptr) {
        programs_->store(j, *parameterStore_, hostParameterCount_);
    }
}

void FrameworkEffect::loadProgram(int32_t j) {
    if (programs_ != nullptr && parameterStore_ != nullptr) {
        // Lives on the stack for this one load, and borrows the editor without owning it.
        EditorProgramObserver observer(editor_.get());
        programs_->load(j, *parameterStore_, hostParameterCount_, &observer);
    }
}

void FrameworkEffect::loadFactoryBank() {
    if (programs_ == nullptr) {
        return;
    }
    std::vector<unsigned char> bank =
        decodeHexBank(factoryBankText_, static_cast<std::size_t>(programs_->bankSize()));
    if (bank.empty()) {
        return;
    }
    // Takes the same path as a bank from the host, which also loads the current program into the
    // store. The buffer ends with this function, so its bytes have to be copied during the call.
    setChunk(bank.data(), programs_->bankSize(), false);
}

// Answers the highest connected pin plus one, so gaps count: with pins 0 and 2 of four connected
// it gives 3. No connected pin gives 0, but a single declared pin counts as active without being
// asked.
int32_t FrameworkEffect::activeCount(int32_t declared, bool output) {
    if (declared == 1) {
        return 1;
    }
    int32_t active = 0;
    for (int32_t pin = 0; pin < declared; ++pin) {
        if (output ? isOutputConnected(pin) : isInputConnected(pin)) {
            active = pin + 1;
        }
    }
    return active;
}

int32_t FrameworkEffect::activeInputCount() {
    return activeCount(record_.inputCount, false);
}

int32_t FrameworkEffect::activeOutputCount() {
    return activeCount(record_.outputCount, true);
}

// Has a side effect: answering true also records the present configuration, so a caller has to act
// on that answer. Until prepared_ is set, which does not happen here, each call answers true. A
// NaN sample rate never equals itself and so also counts as a change.
bool FrameworkEffect::configurationChanged() {
    const int32_t ins = activeInputCount();
    const int32_t outs = activeOutputCount();
    if (prepared_ && ins == storedInputs_ && outs == storedOutputs_ && !arrangementChanged_ &&
        sampleRate_ == storedSampleRate_ && blockSize_ == storedBlockSize_) {
        return false;
    }
    storedInputs_ = ins;
    storedOutputs_ = outs;
    storedSampleRate_ = sampleRate_;
    storedBlockSize_ = blockSize_;
    arrangementChanged_ = false;
    return true;
}

void FrameworkEffect::swapWord(void* word) {
    // The namespace must be spelled out, since the bare name would find this member and recurse.
    gravelmor::swapWord(word);
}

void FrameworkEffect::swapWords(void* buffer, int32_t byteCount) {
    gravelmor::swapWords(buffer, byteCount);
}

int32_t FrameworkEffect::wholeSampleRate() const {
    const float rate = sampleRate_;
    // Written as a negation so that NaN ends up here along with zero and negative rates.
    if (!(rate > 0.0f)) {
        return 0;
    }
    // The bound is 2^31, the first float too large for int32_t; the float just below it is
    // 2147483520, so the cast that follows stays in range. Infinity is caught here too.
    if (rate >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(rate);
}

} // namespace gravelmor
