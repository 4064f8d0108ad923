// Chunks a host restores: the input, after one byte that picks bank or program and how many of
// its bytes are announced, is handed to the effect as a chunk. Whatever it held, the effect must
// stay usable: names terminated, parameters finite, finite output for a finite signal; and what
// it answers as its chunk afterwards must come back unchanged through another restore.
#include "EffectHost.h"
#include "FuzzInput.h"
#include "host/Opcodes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using namespace gravelmor::host;
using gravelmor::fuzz::EffectHost;
using gravelmor::fuzz::FuzzInput;

constexpr int Parameters = 8;
constexpr int Programs = 8;

std::vector<float> tone() {
    std::vector<float> s(64);
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * double(i) / 64.0));
    }
    return s;
}

float bigEndianFloat(const std::uint8_t* p) {
    const std::uint32_t bits = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                               std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Programs of eight big-endian values and a 64-byte name, back to back.
bool sameChunk(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    constexpr std::size_t ProgramBytes = Parameters * 4 + 64;
    if (a.size() != b.size() || a.size() % ProgramBytes != 0) {
        return false;
    }
    for (std::size_t at = 0; at < a.size(); at += ProgramBytes) {
        for (int i = 0; i < Parameters; ++i) {
            // Stored programs keep the bytes a host gave them, whatever they are.
            if (std::memcmp(&a[at + 4 * std::size_t(i)], &b[at + 4 * std::size_t(i)], 4) == 0) {
                continue;
            }
            const float x = bigEndianFloat(&a[at + 4 * std::size_t(i)]);
            const float y = bigEndianFloat(&b[at + 4 * std::size_t(i)]);
            const bool inRange = x >= 0.0f && x <= 1.0f;
            if (inRange ? x != y : !(std::fabs(x - y) <= 1e-6f * std::fabs(x))) {
                return false;
            }
        }
        if (std::memcmp(&a[at + Parameters * 4], &b[at + Parameters * 4], 64) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const unsigned how = in.byte();
    const bool preset = (how & 1) != 0;
    const std::vector<std::uint8_t> bytes = in.bytes(in.remaining());
    const auto all = static_cast<std::int32_t>(bytes.size());
    // Mostly the whole buffer; sometimes a count that is short of it, or one a hostile host
    // claims while handing over fewer bytes (the host side never passes more than it has).
    std::int32_t count = all;
    if ((how & 6) == 2) {
        count = all / 2;
    } else if ((how & 6) == 4) {
        count = in.hostileInt();
    }

    EffectHost host;
    host.dispatch(OpSetSampleRate, 0, 0, nullptr, 44100.0f);
    host.dispatch(OpSetBlockSize, 0, 512, nullptr, 0.0f);
    host.dispatch(OpSetActive, 0, 1, nullptr, 0.0f);
    host.setChunk(bytes, count, preset);

    for (int p = 0; p < Programs; ++p) {
        host.readText(OpGetProgramName, p);
    }
    for (int i = 0; i < Parameters; ++i) {
        host.getParameter(i);
        host.readText(OpGetParameterDisplay, i);
    }
    const std::vector<float> signal = tone();
    host.process(false, 512, signal);

    // The effect's own chunk is a fixed point: restored and asked again, it answers the same.
    // Values far outside 0..1 (the model keeps them on purpose) may move by their last bits on
    // the way through the plain value and back; everything else must come back as it was.
    for (const bool asPreset : {false, true}) {
        const std::vector<std::uint8_t> first = host.getChunk(asPreset);
        host.setChunk(first, static_cast<std::int32_t>(first.size()), asPreset);
        if (!sameChunk(first, host.getChunk(asPreset))) {
            gravelmor::fuzz::fail("a chunk the effect gave does not come back unchanged");
        }
    }
    host.process(true, 64, signal);
    return 0;
}
