/*
 * Runs one effect inside the fuzz process and aborts when an answer breaks a rule checked here.
 * The constructor creates the record with hostCallback as its host, the other methods call through
 * the record's function pointers, and the destructor closes it. Chunks and audio are passed in
 * fresh heap blocks sized for the call, so an overrun leaves its allocation, where a memory
 * checker can see it. The channel count kept by the constructor and setArrangement decides how
 * many buffers process hands over. The pin answers are shared by the whole file, so a second host
 * would change those of the first.
 */
#include "EffectHost.h"

#include "effect/GravelmorEffect.h"
#include "host/EffectEntry.h"
#include "host/Opcodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace gravelmor::fuzz {

namespace {

using namespace host;

// The pin answers of the host that is loading or running the effect; fuzz targets run one
// input at a time.
std::uint32_t pinAnswers = 0;

// The record argument is ignored, so this also works for calls made while the record is still
// being created. Opcodes without a case get 0.
std::intptr_t hostCallback(EffectRecord*, std::int32_t opcode, std::int32_t index,
                           std::intptr_t value, void*, float) {
    switch (opcode) {
    case HostOpVersion:
        return 2400;
    case HostOpPinStatus: {
        if (index < 0 || index > 7) {
            return 0;
        }
        // Bits 0 to 7 answer for inputs and 8 to 15 for outputs: output pin 1 reads bit 9, mask
        // 0x200. The range check above keeps an input index from reaching the output bits.
        const int bit = index + (value == PinOutput ? 8 : 0);
        return (pinAnswers >> bit) & 1u;
    }
    default:
        return 0;
    }
}

// An empty range counts as finite.
bool allFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// Aborting makes a failed check a crash, which a fuzzer reports together with its input.
void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

EffectHost::EffectHost(std::uint32_t answers) {
    // Set before the record is created, because the effect may ask about its pins during
    // construction.
    pinAnswers = answers;
    record_ = createEffectRecord<GravelmorEffect>(&hostCallback);
    if (record_ == nullptr || record_->magic != EffectMagic) {
        fail("main gave no record");
    }
    // The output count alone sets the number of both input and output buffers in process().
    declared_ = std::clamp(record_->outputCount, 0, MaxChannels);
}

EffectHost::~EffectHost() {
    record_->dispatcher(record_, OpClose, 0, 0, nullptr, 0.0f);
}

std::intptr_t EffectHost::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                   void* ptr, float opt) {
    // The destructor sends OpClose without going through here, so a close from a target would be
    // followed by a second one.
    if (opcode == OpClose) {
        fail("a target closes the record only through the destructor");
    }
    return record_->dispatcher(record_, opcode, index, value, ptr, opt);
}

void EffectHost::readText(std::int32_t opcode, std::int32_t index) {
    auto text = std::make_unique<char[]>(TextSize);
    // The filler is not zero, so a terminator found afterwards was written by the effect. An
    // opcode that writes nothing fails the check.
    std::memset(text.get(), 'x', TextSize);
    dispatch(opcode, index, 0, text.get(), 0.0f);
    if (std::memchr(text.get(), '\0', TextSize) == nullptr) {
        fail("a text without its terminator");
    }
}

std::intptr_t EffectHost::setArrangement(std::int32_t channels) {
    // A record of exactly its type and its channel count.
    auto arrangement = std::make_unique<std::int32_t[]>(2);
    arrangement[0] = 0;
    arrangement[1] = channels;
    const std::intptr_t answer = dispatch(OpSetArrangement, 0, 0, arrangement.get(), 0.0f);
    // Zero means the effect refused, and the earlier channel count stays in force.
    if (answer != 0) {
        declared_ = std::clamp(channels, 0, MaxChannels);
    }
    return answer;
}

std::vector<std::uint8_t> EffectHost::getChunk(bool preset) {
    void* data = nullptr;
    const std::intptr_t size = dispatch(OpGetChunk, preset ? 1 : 0, 0, &data, 0.0f);
    // A null pointer is accepted only with size 0, which is why the copy below is skipped for an
    // empty chunk.
    if (size < 0 || (size > 0 && data == nullptr)) {
        fail("a chunk size without its data");
    }
    // A host copies the chunk away at once.
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(size));
    if (size > 0) {
        std::memcpy(copy.data(), data, copy.size());
    }
    return copy;
}

void EffectHost::setChunk(const std::vector<std::uint8_t>& bytes, std::int32_t count, bool preset) {
    const std::size_t n = bytes.size();
    auto data = std::make_unique<std::uint8_t[]>(n == 0 ? 1 : n);
    if (n > 0) {
        std::memcpy(data.get(), bytes.data(), n);
    }
    // The size told to the effect never exceeds the bytes supplied: a count of 100 with 10 bytes
    // is sent as 10, while 4 stays 4. A negative count goes through unchanged.
    const std::int32_t most = static_cast<std::int32_t>(n);
    dispatch(OpSetChunk, preset ? 1 : 0, std::min(count, most), data.get(), 0.0f);
}

void EffectHost::setParameter(std::int32_t index, float value) {
    record_->setParameter(record_, index, value);
}

float EffectHost::getParameter(std::int32_t index) {
    const float v = record_->getParameter(record_, index);
    // This holds for whatever index and value the target used before, since setParameter passes
    // both on unchecked.
    if (!std::isfinite(v)) {
        fail("getParameter answered a value that is no number");
    }
    return v;
}

void EffectHost::process(bool accumulate, int frames, const std::vector<float>& signal) {
    const int channels = declared_;
    // Zero or negative frames still get buffers of one sample, while the effect receives the count
    // as given.
    const std::size_t length = static_cast<std::size_t>(std::max(frames, 1));
    // Exactly the arrays of the declared size: one entry more is an overflow.
    auto ins = std::make_unique<float*[]>(static_cast<std::size_t>(channels));
    auto outs = std::make_unique<float*[]>(static_cast<std::size_t>(channels));
    std::vector<std::unique_ptr<float[]>> buffers;
    for (int c = 0; c < channels; ++c) {
        buffers.push_back(std::make_unique<float[]>(length));
        for (std::size_t i = 0; i < length; ++i) {
            // A short signal repeats, so three samples fill a buffer as 0, 1, 2, 0, 1 and so on,
            // alike in every channel.
            buffers.back()[i] = signal.empty() ? 0.0f : signal[i % signal.size()];
        }
        // The raw pointer stays valid as the vector grows, because only the owning pointers move.
        ins[c] = buffers.back().get();
        buffers.push_back(std::make_unique<float[]>(length));
        // Accumulating adds to what the output holds, so it must start out finite.
        std::fill_n(buffers.back().get(), length, 0.125f);
        outs[c] = buffers.back().get();
    }
    // The whole signal is tested, so one infinite or NaN sample waives the output check even if it
    // lies beyond the frames used.
    const bool finiteIn = allFinite(signal.data(), static_cast<int>(signal.size()));
    (accumulate ? record_->processAccumulate : record_->processReplace)(record_, ins.get(),
                                                                        outs.get(), frames);
    if (finiteIn && frames > 0) {
        for (int c = 0; c < channels; ++c) {
            if (!allFinite(outs[c], frames)) {
                fail("finite input gave output that is no number");
            }
        }
    }
}

} // namespace gravelmor::fuzz
