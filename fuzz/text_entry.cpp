// Parameter text entry as a host's generic editor sends it: any text for any parameter index,
// in a buffer of the host's size. Whatever the text, the value must stay finite, its display
// text terminated, and the effect must still give finite output.
#include "EffectHost.h"
#include "FuzzInput.h"
#include "host/Opcodes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace gravelmor::host;
using gravelmor::fuzz::EffectHost;
using gravelmor::fuzz::FuzzInput;

constexpr int Parameters = 8;
constexpr int MaxEntries = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    EffectHost host;
    host.dispatch(OpSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(OpSetBlockSize, 0, 256, nullptr, 0.0f);
    host.dispatch(OpSetActive, 0, 1, nullptr, 0.0f);

    for (int entry = 0; entry < MaxEntries && !in.empty(); ++entry) {
        // Mostly a real parameter; sometimes any index a host might send.
        const std::int32_t index =
            in.choice(8) == 0 ? in.hostileInt() : static_cast<std::int32_t>(in.choice(Parameters));
        const std::string text = in.text(EffectHost::TextSize - 1);
        auto buffer = std::make_unique<char[]>(EffectHost::TextSize);
        std::memset(buffer.get(), 0, EffectHost::TextSize);
        std::memcpy(buffer.get(), text.data(), text.size());
        host.dispatch(OpSetParameterFromText, index, 0, buffer.get(), 0.0f);
        if (index >= 0 && index < Parameters) {
            host.getParameter(index);
            host.readText(OpGetParameterDisplay, index);
        }
    }

    std::vector<float> signal(64);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        signal[i] = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * double(i) / 32.0));
    }
    host.process(false, 256, signal);
    return 0;
}
