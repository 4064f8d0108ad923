// The plug-in library driven as an LV2 host drives it: state through the state interface, the
// host's block length and buffers, and the values a host may write to control ports.
#include "Lv2Host.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <random>

namespace lv2test {
namespace {

const PluginLibrary& library() {
    static const PluginLibrary lib(bundlePath(), GRAVELMOR_LV2_BINARY);
    return lib;
}

enum Control { Bass, Mid, Hi, Drive, Input, Output, Speaker, Style };

// The defaults of the bundle's ports, as a host sets them before the first run: dB, percent,
// the speaker's switch and the style's number.
void setDefaults(PluginInstance& p) {
    const float defaults[Parameters] = {0.0f, 0.0f, 0.0f, 50.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < Parameters; ++i) {
        p.control(i) = defaults[i];
    }
}

// A stereo test signal: two sines with different levels, loud enough to be driven. No frame is
// silent on both channels: the module skips silent blocks, so a one-frame block of silence
// would sound different from the same frame inside a longer block.
struct Signal {
    explicit Signal(std::size_t frames) : left(frames), right(frames) {
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = static_cast<float>(0.5 * std::sin(0.031 * double(i) + 0.3));
            right[i] = static_cast<float>(0.3 * std::sin(0.017 * double(i) + 1.0));
        }
    }
    std::vector<float> left, right;
};

struct Rendered {
    std::vector<float> left, right;
    bool operator==(const Rendered& o) const { return left == o.left && right == o.right; }
};

// Where two renderings first differ ("same" when they do not), for the failure message.
std::string difference(const Rendered& a, const Rendered& b) {
    if (a.left.size() != b.left.size()) {
        return "lengths " + std::to_string(a.left.size()) + " and " + std::to_string(b.left.size());
    }
    for (std::size_t i = 0; i < a.left.size(); ++i) {
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i]) {
            return "frame " + std::to_string(i) + ": " + std::to_string(a.left[i]) + " and " +
                   std::to_string(b.left[i]);
        }
    }
    return "same";
}

// Runs `total` frames of the signal in host blocks of `block` frames, on separate buffers or
// with each output on its input.
Rendered render(PluginInstance& p, const Signal& s, std::size_t total, std::size_t block,
                bool inPlace) {
    std::vector<float> in1(block), in2(block), out1(block), out2(block);
    if (inPlace) {
        p.connectAudio(in1.data(), in2.data(), in1.data(), in2.data());
    } else {
        p.connectAudio(in1.data(), in2.data(), out1.data(), out2.data());
    }
    Rendered result;
    for (std::size_t offset = 0; offset < total; offset += block) {
        const std::size_t n = std::min(block, total - offset);
        std::copy_n(s.left.begin() + static_cast<std::ptrdiff_t>(offset), n, in1.begin());
        std::copy_n(s.right.begin() + static_cast<std::ptrdiff_t>(offset), n, in2.begin());
        p.run(static_cast<std::uint32_t>(n));
        const std::vector<float>& l = inPlace ? in1 : out1;
        const std::vector<float>& r = inPlace ? in2 : out2;
        result.left.insert(result.left.end(), l.begin(), l.begin() + static_cast<long>(n));
        result.right.insert(result.right.end(), r.begin(), r.begin() + static_cast<long>(n));
    }
    return result;
}

void driven(PluginInstance& p) {
    setDefaults(p);
    p.control(Drive) = 90.0f;
    p.control(Style) = 3.0f; // "fat drive"
    p.control(Bass) = -6.0f;
    p.control(Speaker) = 1.0f;
}

TEST(Lv2Plugin, DescribesOnePluginWithTheBundlesUri) {
    EXPECT_EQ(std::string(library().descriptor()->URI), pluginUri());
}

TEST(Lv2Plugin, StateRoundTripGivesTheSameChunkAndTheSameSound) {
    UridMap map;
    const LV2_URID chunkKey = map.map(pluginUri() + ":state:chunk");
    const Signal signal(4096);

    PluginInstance a(library(), map, {});
    ASSERT_TRUE(a.valid());
    ASSERT_NE(a.state(), nullptr);
    driven(a);
    a.activate();
    render(a, signal, 1024, 256, false);
    StateStore saved;
    ASSERT_EQ(a.save(saved), LV2_STATE_SUCCESS);
    ASSERT_EQ(saved.count(chunkKey), 1u);
    EXPECT_EQ(saved[chunkKey].bytes.size(), 8u * 96u); // the whole bank
    EXPECT_EQ(saved[chunkKey].type, map.map(LV2_ATOM__Chunk));

    // A fresh instance whose ports still hold the defaults: the restored state wins over them.
    PluginInstance b(library(), map, {});
    ASSERT_TRUE(b.valid());
    setDefaults(b);
    ASSERT_EQ(b.restore(saved), LV2_STATE_SUCCESS);
    StateStore again;
    ASSERT_EQ(b.save(again), LV2_STATE_SUCCESS);
    EXPECT_EQ(again[chunkKey].bytes, saved[chunkKey].bytes);

    PluginInstance reference(library(), map, {});
    driven(reference);
    b.activate();
    reference.activate();
    EXPECT_EQ(difference(render(b, signal, 4096, 512, false),
                         render(reference, signal, 4096, 512, false)),
              "same");

    // After the restore, a control the host moves reaches the module again.
    b.control(Drive) = 20.0f;
    reference.control(Drive) = 20.0f;
    EXPECT_EQ(difference(render(b, signal, 2048, 512, false),
                         render(reference, signal, 2048, 512, false)),
              "same");
}

// A factory preset's state is its program number; the host sets the preset's port values before
// or after it restores that state. The module's current program becomes the preset's, so the
// state saved afterwards holds the preset's values under the preset's name, and the "Default"
// program keeps its own.
TEST(Lv2Plugin, APresetsProgramBecomesTheCurrentProgramOfTheSavedState) {
    UridMap map;
    const LV2_URID chunkKey = map.map(pluginUri() + ":state:chunk");
    const LV2_URID programKey = map.map(pluginUri() + ":state:program");
    const LV2_URID atomInt = map.map(LV2_ATOM__Int);
    constexpr std::size_t ProgramSize = 96;
    constexpr std::size_t NameOffset = 32;
    const auto programState = [&](std::int32_t program, LV2_URID type) {
        StateStore store;
        std::vector<std::uint8_t> bytes(sizeof program);
        std::memcpy(bytes.data(), &program, sizeof program);
        store[programKey] = StoredValue{bytes, type, 0};
        return store;
    };
    const auto nameOf = [&](const std::vector<std::uint8_t>& bank, int program) {
        return std::string(reinterpret_cast<const char*>(bank.data()) + program * ProgramSize +
                           NameOffset);
    };
    const auto slot = [&](const std::vector<std::uint8_t>& bank, int program) {
        const auto start = bank.begin() + static_cast<std::ptrdiff_t>(program * ProgramSize);
        return std::vector<std::uint8_t>(start, start + static_cast<std::ptrdiff_t>(NameOffset));
    };
    // "Lead Drive", program 3, as its preset's ports hold it.
    const float leadDrive[Parameters] = {-3.0f, 0.0f, 3.0f, 80.0f, 0.0f, 0.0f, 1.0f, 2.0f};
    const Signal signal(4096);

    PluginInstance fresh(library(), map, {});
    ASSERT_TRUE(fresh.valid());
    StateStore factory;
    ASSERT_EQ(fresh.save(factory), LV2_STATE_SUCCESS);
    const std::vector<std::uint8_t> factoryBank = factory[chunkKey].bytes;
    ASSERT_EQ(nameOf(factoryBank, 3), "Lead Drive");

    for (const bool portsFirst : {false, true}) {
        SCOPED_TRACE(portsFirst ? "ports set before the restore" : "ports set after it");
        PluginInstance p(library(), map, {});
        ASSERT_TRUE(p.valid());
        setDefaults(p);
        p.activate();
        render(p, signal, 512, 512, false); // the module's program 0 has played
        const auto setPorts = [&] {
            for (int i = 0; i < Parameters; ++i) {
                p.control(i) = leadDrive[i];
            }
        };
        if (portsFirst) {
            setPorts();
        }
        ASSERT_EQ(p.restore(programState(3, atomInt)), LV2_STATE_SUCCESS);
        if (!portsFirst) {
            setPorts();
        }
        p.control(Drive) = 95.0f; // and the user turns the drive up
        // The same sound as the ports alone make.
        PluginInstance reference(library(), map, {});
        setDefaults(reference);
        reference.activate();
        render(reference, signal, 512, 512, false);
        for (int i = 0; i < Parameters; ++i) {
            reference.control(i) = leadDrive[i];
        }
        reference.control(Drive) = 95.0f;
        EXPECT_EQ(difference(render(p, signal, 4096, 512, false),
                             render(reference, signal, 4096, 512, false)),
                  "same");

        StateStore saved;
        ASSERT_EQ(p.save(saved), LV2_STATE_SUCCESS);
        ASSERT_EQ(saved[programKey].bytes.size(), sizeof(std::int32_t));
        std::int32_t program = -1;
        std::memcpy(&program, saved[programKey].bytes.data(), sizeof program);
        EXPECT_EQ(program, 3);
        const std::vector<std::uint8_t>& bank = saved[chunkKey].bytes;
        EXPECT_EQ(nameOf(bank, 3), "Lead Drive");
        EXPECT_NE(slot(bank, 3), slot(factoryBank, 3)); // it holds the louder drive
        EXPECT_EQ(nameOf(bank, 0), "Default");
        EXPECT_EQ(slot(bank, 0), slot(factoryBank, 0));
    }

    // A program number the module does not have, or not an integer, selects nothing.
    for (const auto& state : {programState(8, atomInt), programState(-1, atomInt),
                              programState(3, map.map(LV2_ATOM__Float))}) {
        PluginInstance p(library(), map, {});
        ASSERT_TRUE(p.valid());
        EXPECT_EQ(p.restore(state), LV2_STATE_SUCCESS);
        StateStore saved;
        ASSERT_EQ(p.save(saved), LV2_STATE_SUCCESS);
        std::int32_t program = -1;
        std::memcpy(&program, saved[programKey].bytes.data(), sizeof program);
        EXPECT_EQ(program, 0);
    }
}

TEST(Lv2Plugin, RestoreRefusesStateThatIsNotTheModulesBank) {
    UridMap map;
    const LV2_URID chunkKey = map.map(pluginUri() + ":state:chunk");
    const LV2_URID atomChunk = map.map(LV2_ATOM__Chunk);
    PluginInstance p(library(), map, {});
    ASSERT_TRUE(p.valid());
    StateStore before;
    ASSERT_EQ(p.save(before), LV2_STATE_SUCCESS);
    const std::vector<std::uint8_t> bank = before[chunkKey].bytes;

    struct Case {
        const char* what;
        std::size_t size;
        LV2_URID type;
        LV2_State_Status expected;
    };
    const Case cases[] = {
        {"one byte short", bank.size() - 1, atomChunk, LV2_STATE_ERR_UNKNOWN},
        {"one byte long", bank.size() + 1, atomChunk, LV2_STATE_ERR_UNKNOWN},
        {"a megabyte", 1u << 20, atomChunk, LV2_STATE_ERR_UNKNOWN},
        {"not a chunk", bank.size(), map.map(LV2_ATOM__Int), LV2_STATE_ERR_BAD_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StateStore hostile;
        hostile[chunkKey] = StoredValue{std::vector<std::uint8_t>(c.size, 0x7F), c.type, 0};
        EXPECT_EQ(p.restore(hostile), c.expected);
        StateStore after;
        ASSERT_EQ(p.save(after), LV2_STATE_SUCCESS);
        EXPECT_EQ(after[chunkKey].bytes, bank);
    }
    // A state without our keys (saved by a host that only keeps the ports) changes nothing.
    EXPECT_EQ(p.restore(StateStore{}), LV2_STATE_SUCCESS);
}

// The sound must not depend on how the host hands over its buffers: in place or not, in blocks
// shorter or longer than the block length it announced, or with no announcement at all.
TEST(Lv2Plugin, OutputDoesNotDependOnBuffersOrBlockLengths) {
    UridMap map;
    const Signal signal(6000);
    PluginInstance reference(library(), map, {});
    ASSERT_TRUE(reference.valid());
    driven(reference);
    reference.activate();
    const Rendered expected = render(reference, signal, 6000, 512, false);

    struct Case {
        const char* what;
        std::optional<std::int32_t> maxBlock;
        std::optional<std::int32_t> nominalBlock;
        std::size_t hostBlock;
        bool inPlace;
    };
    const Case cases[] = {
        {"in place", 512, {}, 512, true},
        {"short odd blocks", 512, {}, 97, false},
        {"odd blocks in place", 512, {}, 333, true},
        {"blocks longer than announced", 64, {}, 1000, false},
        {"longer and in place", 64, {}, 1000, true},
        {"only a nominal length", {}, 256, 700, false},
        {"no options at all", {}, {}, 6000, false},
        {"a huge announcement", 1 << 30, {}, 3000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostSettings settings;
        settings.maxBlockLength = c.maxBlock;
        settings.nominalBlockLength = c.nominalBlock;
        PluginInstance p(library(), map, settings);
        ASSERT_TRUE(p.valid());
        driven(p);
        p.activate();
        EXPECT_EQ(difference(render(p, signal, 6000, c.hostBlock, c.inPlace), expected), "same");
    }
}

// A host may write any float to a control port: values outside its range act as the nearest
// end, values between two steps as the nearest step, and a value that is not a number leaves
// the module's value as it was.
TEST(Lv2Plugin, ControlValuesAreHeldToTheRangeAndItsSteps) {
    UridMap map;
    const Signal signal(2048);
    struct Case {
        const char* what;
        int control;
        float written;
        float meant;
    };
    const Case cases[] = {
        {"style far above", Style, 1e9f, 5.0f},
        {"style below", Style, -3.0f, 0.0f},
        {"style between two", Style, 1.4f, 1.0f},
        {"drive infinite", Drive, INFINITY, 100.0f},
        {"drive not a number", Drive, NAN, 90.0f},
        {"drive between tenths", Drive, 33.349f, 33.3f},
        {"bass below", Bass, -40.0f, -15.0f},
        {"bass between tenths", Bass, 2.96f, 3.0f},
        {"speaker not a number", Speaker, NAN, 1.0f},
        {"speaker half way", Speaker, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginInstance p(library(), map, {});
        PluginInstance reference(library(), map, {});
        ASSERT_TRUE(p.valid() && reference.valid());
        driven(p);
        driven(reference);
        p.activate();
        reference.activate();
        render(p, signal, 512, 512, false);
        render(reference, signal, 512, 512, false);
        p.control(c.control) = c.written;
        reference.control(c.control) = c.meant;
        const Rendered got = render(p, signal, 2048, 512, false);
        EXPECT_EQ(difference(got, render(reference, signal, 2048, 512, false)), "same");
        for (const float v : got.left) {
            ASSERT_TRUE(std::isfinite(v));
        }
    }
}

// The wrapper is generic: the probe module of the kyxhost tests has its own bundle. It processes
// channel by channel, so a host that hands in 2's buffer as out 1 would see it overwritten
// before it is read unless the plug-in copies its inputs first.
TEST(Lv2Plugin, CrossedInPlaceBuffersAreReadBeforeTheyAreWritten) {
    const PluginLibrary probe(PROBE_LV2_BUNDLE, PROBE_LV2_BINARY);
    UridMap map;
    HostSettings settings;
    settings.parameters = 2;
    PluginInstance p(probe, map, settings);
    ASSERT_TRUE(p.valid());
    p.control(0) = 0.5f; // the probe's gain
    p.control(1) = 0.0f;
    p.activate();
    std::vector<float> x = {0.25f, -0.5f, 1.0f}, y = {0.75f, 0.125f, -1.0f};
    p.connectAudio(x.data(), y.data(), y.data(), x.data());
    p.run(3);
    EXPECT_EQ(y, (std::vector<float>{0.125f, -0.25f, 0.5f}));   // out 1: in 1 x 0.5
    EXPECT_EQ(x, (std::vector<float>{0.375f, 0.0625f, -0.5f})); // out 2: in 2 x 0.5
}

// A host that connects a port the plug-in does not have must not reach its memory.
TEST(Lv2Plugin, PortsBeyondThePluginsOwnAreIgnored) {
    UridMap map;
    PluginInstance p(library(), map, {});
    ASSERT_TRUE(p.valid());
    setDefaults(p);
    float stray = 0.75f;
    for (const std::uint32_t port : {12u, 100u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        p.connectPort(port, &stray);
    }
    p.activate();
    PluginInstance reference(library(), map, {});
    setDefaults(reference);
    reference.activate();
    const Signal signal(1024);
    EXPECT_EQ(difference(render(p, signal, 1024, 512, false),
                         render(reference, signal, 1024, 512, false)),
              "same");
    EXPECT_EQ(stray, 0.75f);
}

TEST(Lv2Plugin, InstantiationFailsWithoutTheModuleInTheBundle) {
    UridMap map;
    HostSettings settings;
    settings.bundle = "/nonexistent-bundle.lv2";
    PluginInstance p(library(), map, settings);
    EXPECT_FALSE(p.valid());
}

TEST(Lv2Plugin, WithoutAUridMapItPlaysButKeepsNoState) {
    UridMap map;
    HostSettings settings;
    settings.withMap = false;
    PluginInstance p(library(), map, settings);
    ASSERT_TRUE(p.valid());
    driven(p);
    p.activate();
    const Rendered out = render(p, Signal(5000), 5000, 5000, false);
    float peak = 0.0f;
    for (const float v : out.left) {
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.01f);
    StateStore store;
    EXPECT_EQ(p.save(store), LV2_STATE_ERR_NO_FEATURE);
    EXPECT_TRUE(store.empty());
}

} // namespace
} // namespace lv2test
