// Host call sequences on the effect: every dispatcher opcode with the buffer it takes and
// hostile numbers around it, both record parameter functions, both process calls with pointer
// arrays of exactly the size the host declared, channel arrangements, and chunks going out and
// coming back in. The first bytes are the host's pin answers; the rest is read as one call after
// another until the input ends.
#include "EffectHost.h"
#include "FuzzInput.h"
#include "host/EffectRecord.h"
#include "host/Opcodes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace gravelmor;
using namespace gravelmor::host;
using gravelmor::fuzz::EffectHost;
using gravelmor::fuzz::FuzzInput;

constexpr int MaxFrames = 4500;
constexpr int MaxCalls = 64;

// An input signal for all channels: silence, a tone, odd samples in a tone, or raw floats.
std::vector<float> signal(FuzzInput& in) {
    std::vector<float> s(64);
    switch (in.choice(4)) {
    case 0:
        break;
    case 1:
        for (std::size_t i = 0; i < s.size(); ++i) {
            s[i] = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * i / 64.0));
        }
        break;
    case 2: {
        for (std::size_t i = 0; i < s.size(); ++i) {
            s[i] = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * i / 16.0));
        }
        const unsigned odd = in.choice(4) + 1;
        for (unsigned k = 0; k < odd; ++k) {
            s[in.choice(64)] = in.hostileFloat();
        }
        break;
    }
    default:
        s.resize(in.choice(64) + 1);
        for (float& v : s) {
            v = in.hostileFloat();
        }
        break;
    }
    return s;
}

int frames(FuzzInput& in) {
    switch (in.choice(4)) {
    case 0:
        return 512;
    case 1:
        return static_cast<int>(in.choice(65)) - 1; // -1 .. 63
    case 2:
        return 1 + static_cast<int>((in.u32() >> 16) % MaxFrames);
    default:
        return in.hostileInt() % (MaxFrames + 1);
    }
}

// One dispatcher call with the buffer its opcode takes and hostile numbers around it.
void anyOpcode(EffectHost& host, FuzzInput& in) {
    std::int32_t opcode = static_cast<std::int32_t>(in.choice(72)) - 1;
    if (in.choice(16) == 0) {
        opcode = in.i32();
    }
    if (opcode == OpClose) {
        opcode = OpIdentify;
    }
    const std::int32_t index = in.hostileInt();
    const std::intptr_t value = in.hostileInt();
    const float opt = in.hostileFloat();
    switch (opcode) {
    case OpSetProgramName:
    case OpSetParameterFromText:
    case OpQueryCapability: {
        const std::string t = in.text(EffectHost::TextSize - 1);
        auto text = std::make_unique<char[]>(EffectHost::TextSize);
        std::memset(text.get(), 0, EffectHost::TextSize);
        std::memcpy(text.get(), t.data(), t.size());
        host.dispatch(opcode, index, value, text.get(), opt);
        break;
    }
    case OpGetProgramName:
    case OpGetParameterLabel:
    case OpGetParameterDisplay:
    case OpGetParameterName:
    case OpGetVendorText:
        host.readText(opcode, index);
        break;
    case OpEditorGetRect: {
        auto rect = std::make_unique<Rect16*[]>(1);
        host.dispatch(opcode, index, value, rect.get(), opt);
        break;
    }
    case OpGetChunk:
        host.getChunk(index != 0);
        break;
    case OpSetChunk: {
        const std::vector<std::uint8_t> bytes = in.bytes(in.choice(255) * 4);
        host.setChunk(bytes, static_cast<std::int32_t>(value), index != 0);
        break;
    }
    case OpSetArrangement:
        host.setArrangement(index);
        break;
    default:
        // Opcodes without a buffer get none, or a small zeroed one.
        if (in.flag()) {
            auto scratch = std::make_unique<std::uint8_t[]>(16);
            std::memset(scratch.get(), 0, 16);
            host.dispatch(opcode, index, value, scratch.get(), opt);
        } else {
            host.dispatch(opcode, index, value, nullptr, opt);
        }
        break;
    }
}

void call(EffectHost& host, FuzzInput& in) {
    switch (in.choice(12)) {
    case 0:
    case 1:
        anyOpcode(host, in);
        break;
    case 2:
        host.setParameter(static_cast<std::int32_t>(in.choice(10)) - 1, in.hostileFloat());
        break;
    case 3:
        host.getParameter(in.flag() ? static_cast<std::int32_t>(in.choice(10)) - 1
                                    : in.hostileInt());
        break;
    case 4:
    case 5: {
        const bool accumulate = in.flag();
        const int n = frames(in);
        host.process(accumulate, n, signal(in));
        break;
    }
    case 6: {
        const std::int32_t channels = static_cast<std::int32_t>(in.choice(12));
        host.setArrangement(in.choice(8) == 0 ? in.hostileInt() : channels);
        break;
    }
    case 7:
        host.dispatch(OpSetActive, 0, in.flag() ? 1 : 0, nullptr, 0.0f);
        break;
    case 8:
        host.dispatch(OpSetSampleRate, 0, 0, nullptr, in.hostileFloat());
        break;
    case 9:
        if (in.flag()) {
            host.dispatch(OpSetBlockSize, 0, in.hostileInt(), nullptr, 0.0f);
        } else {
            host.dispatch(OpSetBlockSizeAndSampleRate, 0, in.hostileInt(), nullptr,
                          in.hostileFloat());
        }
        break;
    case 10:
        host.dispatch(OpSetProgram, 0, static_cast<std::intptr_t>(in.choice(10)) - 1, nullptr,
                      0.0f);
        break;
    default: {
        // A chunk taken from the effect, changed a little, and handed back.
        const bool preset = in.flag();
        void* data = nullptr;
        const std::intptr_t size = host.dispatch(OpGetChunk, preset ? 1 : 0, 0, &data, 0.0f);
        std::vector<std::uint8_t> bytes;
        if (size > 0 && data != nullptr) {
            const auto* b = static_cast<const std::uint8_t*>(data);
            bytes.assign(b, b + size);
        }
        const unsigned changes = in.choice(4);
        for (unsigned k = 0; k < changes && !bytes.empty(); ++k) {
            const std::size_t at = (in.u32() % bytes.size()) & ~std::size_t{3};
            const float v = in.hostileFloat();
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (std::size_t j = 0; j < 4 && at + j < bytes.size(); ++j) {
                bytes[at + j] = static_cast<std::uint8_t>(bits >> (24 - 8 * j));
            }
        }
        host.setChunk(bytes, static_cast<std::int32_t>(bytes.size()), preset);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint32_t pins = (std::uint32_t{in.byte()} << 8) | in.byte();
    EffectHost host(in.choice(4) == 0 ? pins : 0);
    for (int k = 0; k < MaxCalls && !in.empty(); ++k) {
        call(host, in);
    }
    return 0;
}
