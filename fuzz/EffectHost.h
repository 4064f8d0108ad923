#pragma once

// The host side for fuzz targets: creates the effect through the module's entry glue and drives
// it only through its record, with buffers of exactly the sizes a legal host hands over (so that
// AddressSanitizer sees every access beyond them) and the checks every call must pass.
//
// It is a host of its own rather than kyxhost's: kyxhost reads texts into buffers larger than
// any the protocol carries, which is right for tools and hides the very overruns a fuzz target
// is here to find; and the effect is linked in, not loaded from a file, so that libFuzzer's
// coverage reaches into it. The pin answers come from the input, one bit per pin.

#include "host/EffectRecord.h"

#include <cstdint>
#include <vector>

namespace gravelmor::fuzz {

// Stops the run with a message: libFuzzer records the input that led here.
[[noreturn]] void fail(const char* what);

class EffectHost {
public:
    // The size of every text buffer the host hands over.
    static constexpr std::size_t TextSize = 64;
    // The most channels the host ever passes pointers for.
    static constexpr int MaxChannels = 96;

    // Calls the entry as a host loads the module; pinAnswers' bit k is the host's answer for
    // pin k of the inputs (low byte) and of the outputs (next byte): set means not connected.
    explicit EffectHost(std::uint32_t pinAnswers = 0);
    ~EffectHost();
    EffectHost(const EffectHost&) = delete;
    EffectHost& operator=(const EffectHost&) = delete;

    host::EffectRecord* record() const { return record_; }

    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                           float opt);
    // The text opcodes with a TextSize buffer; fails unless the answer is terminated in it.
    void readText(std::int32_t opcode, std::int32_t index);
    // OpSetArrangement with an arrangement record of exactly two 32-bit fields; a host passes
    // max(channels, 0) pointers from then on (at most MaxChannels).
    std::intptr_t setArrangement(std::int32_t channels);
    // OpGetChunk: a copy of every byte the effect points to, as a host takes it.
    std::vector<std::uint8_t> getChunk(bool preset);
    // OpSetChunk with a buffer of exactly the bytes, and a count of at most their number.
    void setChunk(const std::vector<std::uint8_t>& bytes, std::int32_t count, bool preset);
    void setParameter(std::int32_t index, float value);
    // Fails for an answer that is not finite.
    float getParameter(std::int32_t index);

    // One process call with pointer arrays of exactly the declared channel count, each channel
    // max(frames, 1) samples long, the inputs repeating `signal`. With finite inputs (and
    // outputs, which start finite) every output sample must come back finite.
    void process(bool accumulate, int frames, const std::vector<float>& signal);

    int declaredChannels() const { return declared_; }

private:
    host::EffectRecord* record_ = nullptr;
    // Channels of the pointer arrays: the record's count until the host arranges others.
    int declared_;
};

} // namespace gravelmor::fuzz
