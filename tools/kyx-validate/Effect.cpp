// The traced instance: every call into the module is written into its thread's status page
// first, so that a crash or a hang names the call that was running.

#include "Context.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
// On other processors this stays undefined, #if reads it as 0, and process() leaves out the
// control register check.
#define KYX_VALIDATE_HAS_MXCSR 1
#endif

namespace kyxvalidate {

using namespace gravelmor::host;

namespace {

// Upper limit on the channel counts taken from the module's record: a claim of 1000 inputs is used
// as 64 and a negative one as 0, which bounds the buffers callers size from inputs() and
// outputs().
constexpr int MaxChannels = 64;

} // namespace

Effect::Effect(Context& context, std::shared_ptr<kyxhost::Instance> instance, int slot)
    : context_(context), instance_(std::move(instance)), slot_(slot) {}

// Only an owner closes, and only while the instance still reports itself open. Going through
// close() puts OpClose on the status page before teardown starts.
Effect::~Effect() {
    if (owner_ && instance_ != nullptr && instance_->isOpen()) {
        close();
    }
}

// Shares the instance under another slot, so that calls made through the view are recorded
// separately. The shared pointer keeps the Instance object alive but not open: once the owner is
// destroyed, the module is closed for its views too.
std::unique_ptr<Effect> Effect::view(int slot) {
    auto v = std::make_unique<Effect>(context_, instance_, slot);
    v->owner_ = false;
    return v;
}

int Effect::inputs() {
    return std::clamp(record().inputCount, 0, MaxChannels);
}

int Effect::outputs() {
    return std::clamp(record().outputCount, 0, MaxChannels);
}

int Effect::programs() {
    return std::max(record().programCount, 0);
}

int Effect::parameters() {
    return std::max(record().parameterCount, 0);
}

bool Effect::hasEditor() {
    return (record().flags & FlagHasEditor) != 0;
}

bool Effect::hasChunks() {
    return (record().flags & FlagChunkState) != 0;
}

// The casts match the format: value is widened to long long for %lld whatever the width of
// intptr_t.
std::intptr_t Effect::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                               void* ptr, float opt) {
    context_.call(slot_, "dispatch(opcode %d, index %d, value %lld, ptr %p, opt %g)", opcode, index,
                  static_cast<long long>(value), ptr, static_cast<double>(opt));
    return instance_->dispatch(opcode, index, value, ptr, opt);
}

// Sample rate and block size are set between suspend and resume, so they change only while the
// module is inactive. Each step is recorded on its own, so a hang names the step and not just the
// whole sequence.
void Effect::configure(float sampleRate, int blockSize) {
    context_.call(slot_, "OpSetActive(0) before %g Hz, %d frames", static_cast<double>(sampleRate),
                  blockSize);
    instance_->suspend();
    context_.call(slot_, "OpSetSampleRate(%g)", static_cast<double>(sampleRate));
    instance_->setSampleRate(sampleRate);
    context_.call(slot_, "OpSetBlockSize(%d) at %g Hz", blockSize, static_cast<double>(sampleRate));
    instance_->setBlockSize(blockSize);
    context_.call(slot_, "OpSetActive(1) at %g Hz, %d frames", static_cast<double>(sampleRate),
                  blockSize);
    instance_->resume();
}

// The in-place mark compares the two arrays of channel pointers. Separate arrays that hold the
// same channel pointers are not marked.
void Effect::process(bool accumulate, float** in, float** out, std::int32_t frames) {
    context_.call(slot_, "%s(%d frames%s)", accumulate ? "processAccumulate" : "processReplace",
                  frames, in == out ? ", in place" : "");
#if KYX_VALIDATE_HAS_MXCSR
    // MXCSR belongs to the calling thread, so both readings must be taken on the thread that makes
    // the call.
    const unsigned before = _mm_getcsr();
#endif
    if (accumulate) {
        instance_->processAccumulate(in, out, frames);
    } else {
        instance_->processReplace(in, out, frames);
    }
#if KYX_VALIDATE_HAS_MXCSR
    const unsigned after = _mm_getcsr();
    // With 0x1F80 before, 0x1FA0 after differs only in a status flag and passes, while 0x9FC0 has
    // control bits changed and fails. The old value is put back so that the next call does not
    // start from the changed one.
    if ((after & ~0x3Fu) != (before & ~0x3Fu)) {
        // The exception flags (low six bits) are sticky status, not state a host relies on.
        _mm_setcsr(before);
        context_.fail("%s left the floating-point control register changed (MXCSR 0x%04X -> "
                      "0x%04X)",
                      accumulate ? "processAccumulate" : "processReplace", before, after);
    }
#endif
}

void Effect::processReplace(float** in, float** out, std::int32_t frames) {
    process(false, in, out, frames);
}

void Effect::processAccumulate(float** in, float** out, std::int32_t frames) {
    process(true, in, out, frames);
}

void Effect::setParameter(std::int32_t index, float value) {
    context_.call(slot_, "setParameter(%d, %g)", index, static_cast<double>(value));
    instance_->setParameter(index, value);
}

float Effect::getParameter(std::int32_t index) {
    context_.call(slot_, "getParameter(%d)", index);
    return instance_->getParameter(index);
}

void Effect::setProgram(std::int32_t program) {
    context_.call(slot_, "OpSetProgram(%d)", program);
    instance_->setProgram(program);
}

std::int32_t Effect::getProgram() {
    context_.call(slot_, "OpGetProgram");
    return instance_->getProgram();
}

std::vector<std::uint8_t> Effect::getChunk(bool preset) {
    context_.call(slot_, "OpGetChunk(%s)", preset ? "program" : "bank");
    void* data = nullptr;
    const std::intptr_t size = instance_->getChunk(&data, preset);
    // A null pointer or a size of zero or less gives an empty vector, which callers read as having
    // no state to restore.
    if (data == nullptr || size <= 0) {
        return {};
    }
    // The copy below reads memory the module pointed to and can crash by itself, so it gets its
    // own status text; otherwise the finished OpGetChunk would be named.
    context_.call(slot_, "reading the %lld bytes of the %s chunk OpGetChunk pointed to",
                  static_cast<long long>(size), preset ? "program" : "bank");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

std::intptr_t Effect::setChunk(const void* data, std::intptr_t size, bool preset) {
    context_.call(slot_, "OpSetChunk(%s, %lld bytes)", preset ? "program" : "bank",
                  static_cast<long long>(size));
    return instance_->setChunk(data, size, preset);
}

// The module is given a separate copy that lives only until this call returns. An empty vector is
// passed as a null pointer with size 0.
std::intptr_t Effect::setChunk(const std::vector<std::uint8_t>& bytes, bool preset) {
    FencedBytes copy(bytes.data(), bytes.size());
    return setChunk(copy.size() == 0 ? nullptr : copy.data(),
                    static_cast<std::intptr_t>(copy.size()), preset);
}

// Checks neither ownership nor whether the instance is open, unlike the destructor: called on a
// view, it closes the instance its owner is using.
void Effect::close() {
    context_.call(slot_, "OpClose");
    instance_->close();
}

} // namespace kyxvalidate
