/*
 * Turns typed C++ calls into calls through the function pointers of one effect record. Nearly all
 * methods go through dispatch(), which fetches the record with live(), so a call on a closed
 * instance throws std::logic_error instead of following a null pointer. Parameter access and audio
 * processing skip the dispatcher and use the record's own functions, with the same check. The
 * constructor receives a record that is already bound to its host; close() ends that binding and
 * clears the pointer that the other methods test.
 */
#include "kyxhost/Instance.h"

#include <cstring>
#include <stdexcept>

namespace kyxhost {

using namespace gravelmor::host;

// Stores its arguments and sends nothing to the module, so OpOpen goes out only when the caller
// uses open().
Instance::Instance(std::shared_ptr<const void> library, EffectRecord* record,
                   std::shared_ptr<Host> host)
    : library_(std::move(library)), record_(record), host_(std::move(host)) {}

// An instance already closed has a null record_, so OpClose is not sent twice. The body runs
// before the members are released, which means library_ still holds the module's code while it
// handles OpClose.
Instance::~Instance() {
    if (record_ != nullptr) {
        close();
    }
}

// The reference must not be used after close(), which gives the record up.
EffectRecord& Instance::record() {
    return live();
}

EffectRecord& Instance::live() {
    if (record_ == nullptr) {
        throw std::logic_error("kyxhost: the instance is closed");
    }
    return *record_;
}

std::intptr_t Instance::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                 void* ptr, float opt) {
    EffectRecord& r = live();
    return r.dispatcher(&r, opcode, index, value, ptr, opt);
}

std::intptr_t Instance::open() {
    return dispatch(OpOpen);
}

std::intptr_t Instance::close() {
    EffectRecord& r = live();
    // The host stays bound while the module handles OpClose and is unbound only afterwards.
    // Clearing record_ last makes isOpen() false and turns later calls into exceptions.
    const std::intptr_t answer = r.dispatcher(&r, OpClose, 0, 0, nullptr, 0.0f);
    Host::unbind(record_);
    record_ = nullptr;
    return answer;
}

std::intptr_t Instance::setProgram(std::intptr_t number) {
    return dispatch(OpSetProgram, 0, number);
}

std::int32_t Instance::getProgram() {
    return static_cast<std::int32_t>(dispatch(OpGetProgram));
}

std::intptr_t Instance::setProgramName(const std::string& name) {
    // The copy gives the module writable memory, which a const string cannot. The added terminator
    // means that even an empty name is passed as a valid pointer to one zero byte.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    return dispatch(OpSetProgramName, 0, 0, buffer.data());
}

std::string Instance::readText(std::int32_t opcode, std::int32_t index) {
    // Zeroed first, so a module that writes nothing yields an empty string. strnlen stops at 512
    // bytes if the module filled the buffer without a terminator. The dispatcher's answer is
    // ignored here, unlike in getVendorText().
    char buffer[TextBufferSize] = {};
    dispatch(opcode, index, 0, buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::string Instance::getProgramName() {
    return readText(OpGetProgramName, 0);
}

std::string Instance::getParameterLabel(std::int32_t index) {
    return readText(OpGetParameterLabel, index);
}

std::string Instance::getParameterDisplay(std::int32_t index) {
    return readText(OpGetParameterDisplay, index);
}

std::string Instance::getParameterName(std::int32_t index) {
    return readText(OpGetParameterName, index);
}

std::intptr_t Instance::getMeter() {
    return dispatch(OpGetMeter);
}

std::intptr_t Instance::setSampleRate(float rate) {
    // The rate travels in the float argument, while setBlockSize() puts its count in the integer
    // value.
    return dispatch(OpSetSampleRate, 0, 0, nullptr, rate);
}

std::intptr_t Instance::setBlockSize(std::intptr_t frames) {
    return dispatch(OpSetBlockSize, 0, frames);
}

std::intptr_t Instance::setActive(std::intptr_t value) {
    return dispatch(OpSetActive, 0, value);
}

std::intptr_t Instance::editorGetRect(Rect16** out) {
    return dispatch(OpEditorGetRect, 0, 0, out);
}

// The pointer starts as null, so a module that leaves it untouched gives nullopt. Otherwise the
// rectangle is copied, and the result no longer depends on the module's memory.
std::optional<Rect16> Instance::editorRect() {
    Rect16* rect = nullptr;
    editorGetRect(&rect);
    if (rect == nullptr) {
        return std::nullopt;
    }
    return *rect;
}

std::intptr_t Instance::editorOpen(void* parentWindow) {
    return dispatch(OpEditorOpen, 0, 0, parentWindow);
}

std::intptr_t Instance::editorClose() {
    return dispatch(OpEditorClose);
}

std::intptr_t Instance::editorIdle() {
    return dispatch(OpEditorIdle);
}

std::intptr_t Instance::identify() {
    return dispatch(OpIdentify);
}

std::intptr_t Instance::getChunk(void** data, bool currentProgramOnly) {
    // The index selects the scope: 1 for the current program alone, 0 for the whole bank. ptr is
    // the address of the caller's pointer, which the module sets to its own memory.
    return dispatch(OpGetChunk, currentProgramOnly ? 1 : 0, 0, data);
}

std::vector<std::uint8_t> Instance::getChunk(bool currentProgramOnly) {
    void* data = nullptr;
    const std::intptr_t size = getChunk(&data, currentProgramOnly);
    // A null pointer or a count of zero or less becomes an empty vector, so the caller cannot tell
    // a refusal from an empty chunk. The check also keeps a negative count out of the pointer
    // arithmetic below.
    if (data == nullptr || size <= 0) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

std::intptr_t Instance::setChunk(const void* data, std::intptr_t byteCount,
                                 bool currentProgramOnly) {
    // The cast is needed because the dispatcher has one untyped, non-const pointer argument for
    // reading and writing alike.
    return dispatch(OpSetChunk, currentProgramOnly ? 1 : 0, byteCount, const_cast<void*>(data));
}

std::intptr_t Instance::setChunk(const std::vector<std::uint8_t>& bytes, bool currentProgramOnly) {
    // The module receives its own copy to read from, as a host's chunk memory would be.
    std::vector<std::uint8_t> copy = bytes;
    // An empty vector is sent as a null pointer with a count of 0. The copy is freed on return, so
    // the pointer is valid only during the call.
    return setChunk(copy.empty() ? nullptr : copy.data(), static_cast<std::intptr_t>(copy.size()),
                    currentProgramOnly);
}

std::intptr_t Instance::extended(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                 void* ptr, float opt) {
    return dispatch(opcode, index, value, ptr, opt);
}

std::intptr_t Instance::setParameterFromText(std::int32_t index, const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return dispatch(OpSetParameterFromText, index, 0, buffer.data());
}

std::intptr_t Instance::getCategory() {
    return dispatch(OpGetCategory);
}

std::intptr_t Instance::setArrangement(std::int32_t outputChannels) {
    // Each arrangement is a pair of 32-bit fields, the first left at 0. Two channels give {0, 2}
    // for both inputs and outputs. ptr has room for one address, so the inputs' address travels as
    // an integer in value. Both arrays live only until the call returns.
    std::int32_t outputs[2] = {0, outputChannels};
    std::int32_t inputs[2] = {0, outputChannels};
    return dispatch(OpSetArrangement, 0, reinterpret_cast<std::intptr_t>(inputs), outputs);
}

std::intptr_t Instance::setBlockSizeAndSampleRate(std::intptr_t frames, float rate) {
    return dispatch(OpSetBlockSizeAndSampleRate, 0, frames, nullptr, rate);
}

std::optional<std::string> Instance::getVendorText() {
    char buffer[TextBufferSize] = {};
    // The answer decides, not the buffer: 0 gives nullopt even if text was written, and a nonzero
    // answer with an untouched buffer gives an empty string.
    if (dispatch(OpGetVendorText, 0, 0, buffer) == 0) {
        return std::nullopt;
    }
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::intptr_t Instance::vendorMessage(std::int32_t index, std::intptr_t value, void* ptr,
                                      float opt) {
    return dispatch(OpVendorMessage, index, value, ptr, opt);
}

std::intptr_t Instance::wheel(float distance) {
    return vendorMessage(WheelMessageIndex, WheelMessageValue, nullptr, distance);
}

bool Instance::setEditorScale(double scale) {
    // Only an answer of exactly 1 counts as acceptance; another nonzero answer gives false. The
    // scale is narrowed to float because opt carries it.
    return vendorMessage(ScaleMessageIndex, ScaleMessageValue, nullptr, float(scale)) == 1;
}

std::intptr_t Instance::queryCapability(const std::string& capability) {
    std::vector<char> buffer(capability.begin(), capability.end());
    buffer.push_back('\0');
    return dispatch(OpQueryCapability, 0, 0, buffer.data());
}

std::intptr_t Instance::getInterfaceVersion() {
    return dispatch(OpGetInterfaceVersion);
}

std::intptr_t Instance::keyDown(std::int32_t character, std::uint8_t virtualKey, float modifiers) {
    // The character takes the index, the virtual key is widened into value, and the modifiers go
    // as a float in opt. keyUp() uses the same layout.
    return dispatch(OpEditorKeyDown, character, virtualKey, nullptr, modifiers);
}

std::intptr_t Instance::keyUp(std::int32_t character, std::uint8_t virtualKey, float modifiers) {
    return dispatch(OpEditorKeyUp, character, virtualKey, nullptr, modifiers);
}

std::intptr_t Instance::setKnobMode(std::intptr_t mode) {
    return dispatch(OpEditorSetKnobMode, 0, mode);
}

void Instance::setParameter(std::int32_t index, float value) {
    // Goes straight to the record's function pointer, so no opcode is involved and nothing is
    // returned. The index is passed on unchecked.
    EffectRecord& r = live();
    r.setParameter(&r, index, value);
}

float Instance::getParameter(std::int32_t index) {
    EffectRecord& r = live();
    return r.getParameter(&r, index);
}

void Instance::processReplace(float** inputs, float** outputs, std::int32_t frames) {
    // The channel pointers and the frame count reach the module unchanged and unchecked, so the
    // caller must supply buffers that fit both.
    EffectRecord& r = live();
    r.processReplace(&r, inputs, outputs, frames);
}

void Instance::processAccumulate(float** inputs, float** outputs, std::int32_t frames) {
    EffectRecord& r = live();
    r.processAccumulate(&r, inputs, outputs, frames);
}

} // namespace kyxhost
