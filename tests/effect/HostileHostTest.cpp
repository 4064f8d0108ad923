// Call sequences of a hostile but legal host, each through the record of the loaded module: what
// the process calls may touch after channel arrangements, what far out-of-range values do, and
// how the effect recovers from a block of non-finite samples.
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int Frames = 512;
constexpr float Canary = 0.25f;
// More pointers than the effect will ever follow, whatever an arrangement claims.
constexpr int ArraySize = 80;

std::vector<float> tone(int frames, double frequency, int from = 0) {
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        v[static_cast<std::size_t>(i)] = static_cast<float>(
            0.5 * std::sin(2.0 * std::numbers::pi * frequency * (from + i) / 44100.0));
    }
    return v;
}

bool allFinite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float s) { return std::isfinite(s); });
}

float peak(const std::vector<float>& v) {
    float p = 0.0f;
    for (float s : v) {
        p = std::max(p, std::fabs(s));
    }
    return p;
}

// The pointer arrays of a host that declared `declared` channels, followed by pointers the
// effect must never follow: their inputs hold NaN (a read shows in the outputs) and their
// outputs a canary (a write shows there).
struct HostArrays {
    HostArrays(int declared, int frames = Frames) : declared(declared) {
        for (int c = 0; c < ArraySize; ++c) {
            const bool real = c < declared;
            in.push_back(real ? tone(frames, 110.0 * (c + 1))
                              : std::vector<float>(static_cast<std::size_t>(frames),
                                                   std::numeric_limits<float>::quiet_NaN()));
            out.emplace_back(static_cast<std::size_t>(frames), Canary);
        }
        for (int c = 0; c < ArraySize; ++c) {
            ins.push_back(in[c].data());
            outs.push_back(out[c].data());
        }
    }

    // Nothing beyond the declared channels was written.
    bool guardsUntouched() const {
        for (int c = declared; c < ArraySize; ++c) {
            if (out[c] != std::vector<float>(out[c].size(), Canary)) {
                return false;
            }
        }
        return true;
    }

    void replace(kyxhost::Instance& fx, int frames = Frames) {
        fx.processReplace(ins.data(), outs.data(), frames);
    }
    void accumulate(kyxhost::Instance& fx, int frames = Frames) {
        fx.processAccumulate(ins.data(), outs.data(), frames);
    }

    int declared;
    std::vector<std::vector<float>> in, out;
    std::vector<float*> ins, outs;
};

class HostileHost : public ::testing::Test {
protected:
    HostileHost() : module(kyxhost::Module::load(GRAVELMOR_MODULE_PATH)) {}

    kyxhost::Module module;
};

// ---- channel counts -----------------------------------------------------------------------

struct ArrangementCase {
    const char* what;
    // Host calls after main, ending with the arrangement the last process call follows.
    std::function<void(kyxhost::Instance&)> calls;
    int declared;
    // How many of the declared channels the effect answers: 0 and 1 sound, the rest are
    // silenced in replacing mode.
    int served;
};

TEST_F(HostileHost, TheProcessCallsTouchNoChannelBeyondTheLastArrangement) {
    const ArrangementCase cases[] = {
        {"8 channels, a sample-rate rebuild, then 2",
         [](kyxhost::Instance& fx) {
             fx.setArrangement(8);
             fx.setSampleRate(48000.0f);
             fx.setArrangement(2);
         },
         2, 2},
        {"8 channels, a rebuild by a long block of 8, then 2",
         [](kyxhost::Instance& fx) {
             fx.setArrangement(8);
             HostArrays eight(8, 4096);
             eight.replace(fx, 4096);
             fx.setArrangement(2);
         },
         2, 2},
        // The resume rebuilds for the two channels of the record: a host that passes as many
        // pointers as the record's outputCount says is served, and one that passes eight finds
        // channels 2 to 7 as it left them.
        {"8 channels, resumed",
         [](kyxhost::Instance& fx) {
             fx.setArrangement(8);
             fx.resume();
         },
         2, 2},
        {"8 channels and a rebuild that agrees",
         [](kyxhost::Instance& fx) {
             fx.setArrangement(8);
             fx.setSampleRate(48000.0f);
         },
         8, 8},
        // More channels take effect with the rebuild for them, not before.
        {"2 channels after a rebuild, then 8 without one",
         [](kyxhost::Instance& fx) {
             fx.setSampleRate(44100.0f);
             fx.resume();
             fx.setArrangement(8);
         },
         8, 2},
        // A stereo engine hears the one declared channel on both inputs; the second output
        // stays the host's.
        {"a stereo engine, then 1 channel",
         [](kyxhost::Instance& fx) {
             fx.setSampleRate(44100.0f);
             fx.resume();
             fx.setArrangement(1);
         },
         1, 1},
        {"1 channel, resumed",
         [](kyxhost::Instance& fx) {
             fx.setArrangement(1);
             fx.resume();
         },
         1, 1},
        {"no channels at all",
         [](kyxhost::Instance& fx) {
             fx.resume();
             fx.setArrangement(0);
         },
         0, 0},
        {"a negative count",
         [](kyxhost::Instance& fx) {
             fx.resume();
             fx.setArrangement(-5);
         },
         0, 0},
        {"a huge count, then 3",
         [](kyxhost::Instance& fx) {
             fx.setArrangement(1 << 30);
             fx.setSampleRate(44100.0f);
             fx.setArrangement(3);
         },
         3, 3},
    };
    for (const ArrangementCase& k : cases) {
        SCOPED_TRACE(k.what);
        auto fx = module.instantiate();
        k.calls(*fx);
        for (bool accumulate : {false, true}) {
            HostArrays h(k.declared);
            // Ten blocks: past the first of the fade-in.
            for (int b = 0; b < 10; ++b) {
                if (accumulate) {
                    h.accumulate(*fx);
                } else {
                    h.replace(*fx);
                }
            }
            EXPECT_TRUE(h.guardsUntouched()) << (accumulate ? "accumulating" : "replacing");
            for (int c = 0; c < k.declared; ++c) {
                EXPECT_TRUE(allFinite(h.out[c])) << "channel " << c;
                if (c < std::min(k.served, 2)) {
                    EXPECT_GT(peak(h.out[c]), 0.05f) << "channel " << c;
                } else if (c >= k.served) {
                    EXPECT_EQ(h.out[c], std::vector<float>(Frames, Canary)) << "channel " << c;
                } else {
                    const float expected = accumulate ? Canary : 0.0f;
                    EXPECT_EQ(h.out[c], std::vector<float>(Frames, expected)) << "channel " << c;
                }
            }
        }
    }
}

// ---- out-of-range values --------------------------------------------------------------------

// The loudest a -6 dBFS 110 Hz sine comes out of the effect at any in-range setting: +32.07 dBFS
// (a peak of 40.15), at Bass 0.6, Mid, Hi 0.6, Drive, Input and Output at the top, "warm",
// speaker off (found by a search over every setting in steps of 0.01 around it). Whatever a
// host or a chunk hands over, nothing plays louder.
constexpr double LoudestInRangeDb = 32.1;

// The loudest sample of either output once the fade-in is over, for the -6 dBFS sine.
double loudestDb(kyxhost::Instance& fx) {
    fx.setSampleRate(44100.0f);
    fx.setBlockSize(4096);
    fx.resume();
    float loudest = 0.0f;
    for (int b = 0; b < 4; ++b) {
        std::vector<float> in = tone(4096, 110.0, 4096 * b);
        std::vector<float> outL(4096), outR(4096);
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {outL.data(), outR.data()};
        fx.processReplace(ins, outs, 4096);
        if (!allFinite(outL) || !allFinite(outR)) {
            return INFINITY;
        }
        if (b >= 2) {
            loudest = std::max({loudest, peak(outL), peak(outR)});
        }
    }
    return 20.0 * std::log10(std::max(double(loudest), 1e-30));
}

bool printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

void putBigEndian(std::vector<std::uint8_t>& chunk, std::size_t at, float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    for (std::size_t b = 0; b < 4; ++b) {
        chunk[at + b] = static_cast<std::uint8_t>(bits >> (24 - 8 * b));
    }
}

float bigEndianAt(const std::vector<std::uint8_t>& chunk, std::size_t at) {
    std::uint32_t bits = 0;
    for (std::size_t b = 0; b < 4; ++b) {
        bits = bits << 8 | chunk[at + b];
    }
    return std::bit_cast<float>(bits);
}

constexpr std::size_t ProgramBytes = 96;

struct ChunkCase {
    const char* what;
    bool bank;
    // Fills the chunk (the effect's own to begin with).
    std::function<void(std::vector<std::uint8_t>&)> fill;
};

std::vector<ChunkCase> hostileChunks() {
    const auto everyValue = [](float v) {
        return [v](std::vector<std::uint8_t>& chunk) {
            for (std::size_t p = 0; p < chunk.size(); p += ProgramBytes) {
                for (std::size_t i = 0; i < 8; ++i) {
                    putBigEndian(chunk, p + 4 * i, v);
                }
            }
        };
    };
    const auto randomBytes = [](unsigned seed) {
        return [seed](std::vector<std::uint8_t>& chunk) {
            std::uint32_t x = seed;
            for (auto& b : chunk) {
                x = x * 1664525u + 1013904223u;
                b = static_cast<std::uint8_t>(x >> 24);
            }
        };
    };
    return {
        {"random bytes, program 1", false, randomBytes(1)},
        {"random bytes, program 2", false, randomBytes(2)},
        {"random bytes, program 3", false, randomBytes(3)},
        {"random bytes, bank", true, randomBytes(4)},
        {"every value 1e30", false, everyValue(1e30f)},
        {"every value FLT_MAX", true, everyValue(FLT_MAX)},
        {"every value -FLT_MAX", false, everyValue(-FLT_MAX)},
        {"every value 1.5", false, everyValue(1.5f)},
        {"every value NaN", true, everyValue(std::numeric_limits<float>::quiet_NaN())},
        {"every value +inf", false, everyValue(INFINITY)},
        {"every value -inf", false, everyValue(-INFINITY)},
        {"the loudest in range, Mid 1e30", false,
         [](std::vector<std::uint8_t>& chunk) {
             const float values[8] = {0.6f, 1e30f, 0.6f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
             for (std::size_t i = 0; i < 8; ++i) {
                 putBigEndian(chunk, 4 * i, values[i]);
             }
         }},
        {"Drive -1.1e11, Input 1, Speaker -FLT_MAX", false,
         [](std::vector<std::uint8_t>& chunk) {
             putBigEndian(chunk, 12, -1.1e11f);
             putBigEndian(chunk, 16, 1.0f);
             putBigEndian(chunk, 24, -FLT_MAX);
         }},
        {"a name without its terminator", false,
         [](std::vector<std::uint8_t>& chunk) {
             std::fill(chunk.begin() + 32, chunk.begin() + 96, 'N');
         }},
        {"a name of control bytes", true,
         [](std::vector<std::uint8_t>& chunk) {
             const char name[] = "\x1b[2J\x07\tBell\r\n\x7f\xff\xfe";
             std::copy(std::begin(name), std::end(name), chunk.begin() + 32);
         }},
    };
}

TEST_F(HostileHost, NoChunkPlaysLouderThanTheRangesAllowOrShowsWhatIsNotHeard) {
    for (const ChunkCase& c : hostileChunks()) {
        SCOPED_TRACE(c.what);
        auto fx = module.instantiate();
        std::vector<std::uint8_t> chunk = fx->getChunk(!c.bank);
        c.fill(chunk);
        fx->setChunk(chunk, !c.bank);

        EXPECT_LE(loudestDb(*fx), LoudestInRangeDb);
        // Each display is the one of the value as it is heard: the field held to 0..1, a field
        // that is no number at the default (a fresh instance's value).
        auto reference = module.instantiate();
        for (int i = 0; i < 8; ++i) {
            const float field = bigEndianAt(chunk, 4 * static_cast<std::size_t>(i));
            const float heard =
                std::isfinite(field) ? std::clamp(field, 0.0f, 1.0f) : reference->getParameter(i);
            reference->setParameter(i, heard);
            EXPECT_EQ(fx->getParameterDisplay(i), reference->getParameterDisplay(i)) << i;
            EXPECT_TRUE(std::isfinite(fx->getParameter(i))) << i;
        }
        const std::string name = fx->getProgramName();
        EXPECT_TRUE(printable(name)) << name;
        EXPECT_LE(name.size(), 63u);
        // Names come back as they went, and so does a field that is no number.
        const std::vector<std::uint8_t> back = fx->getChunk(!c.bank);
        ASSERT_EQ(back.size(), chunk.size());
        for (std::size_t p = 0; p < chunk.size(); p += ProgramBytes) {
            EXPECT_TRUE(
                std::equal(chunk.begin() + p + 32, chunk.begin() + p + 96, back.begin() + p + 32))
                << "name of program " << p / ProgramBytes;
        }
        for (int i = 0; i < 8; ++i) {
            const float sent = bigEndianAt(chunk, 4 * static_cast<std::size_t>(i));
            const std::uint32_t b =
                std::bit_cast<std::uint32_t>(bigEndianAt(back, 4 * static_cast<std::size_t>(i)));
            if (std::isnan(sent)) {
                // A quiet NaN keeps its payload.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(sent) | 0x00400000u, b) << i;
            } else if (sent >= 0.0f && sent <= 1.0f) {
                // In range the value comes back quantised, as every value a host sets does.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(reference->getParameter(i)), b) << i;
            }
        }
    }
}

TEST_F(HostileHost, NoHostValuePlaysLouderThanTheRangesAllow) {
    const float values[] = {-FLT_MAX, -1.1e11f, -1.5f,   1.5f,
                            30.0f,    1e30f,    FLT_MAX, std::numeric_limits<float>::quiet_NaN(),
                            INFINITY, -INFINITY};
    for (float v : values) {
        auto fx = module.instantiate();
        // The loudest in-range setting, then each parameter in turn taken far out.
        const float loudest[8] = {0.6f, 1.0f, 0.6f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) {
                fx->setParameter(j, loudest[j]);
            }
            fx->setParameter(i, v);
            EXPECT_LE(loudestDb(*fx), LoudestInRangeDb) << "parameter " << i << " at " << v;
            const std::string display = fx->getParameterDisplay(i);
            EXPECT_TRUE(printable(display) && display.size() <= 9) << display;
        }
    }
}

TEST_F(HostileHost, ChunksOfInRangeValuesComeBackByteForByte) {
    auto source = module.instantiate();
    const std::vector<std::uint8_t> bank = source->getChunk(false);
    auto fx = module.instantiate();
    fx->setProgram(5);
    fx->setChunk(bank, false);
    EXPECT_EQ(fx->getChunk(false), bank);
    for (int p = 0; p < 8; ++p) {
        source->setProgram(p);
        const std::vector<std::uint8_t> program = source->getChunk(true);
        fx->setChunk(program, true);
        EXPECT_EQ(fx->getChunk(true), program) << p;
    }
}

// Plays about a third of a second (past the output's fade-in) and answers whether every output
// sample was finite.
::testing::AssertionResult playsFinite(kyxhost::Instance& fx) {
    fx.setBlockSize(4096);
    fx.resume();
    for (int b = 0; b < 4; ++b) {
        std::vector<float> left = tone(4096, 110.0, 4096 * b), right = tone(4096, 1200.0, 4096 * b);
        std::vector<float> outL(4096), outR(4096);
        float* ins[2] = {left.data(), right.data()};
        float* outs[2] = {outL.data(), outR.data()};
        fx.processReplace(ins, outs, 4096);
        for (const std::vector<float>* out : {&outL, &outR}) {
            if (!allFinite(*out)) {
                return ::testing::AssertionFailure() << "non-finite output in block " << b;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(HostileHost, NoValueMakesTheOutputOfFiniteInputNonFinite) {
    // 27 to 103 once took Mid's peak past float's range, 26 to 26.2 the output gain.
    const float values[] = {-FLT_MAX, -1e30f, -1e6f, -103.0f, -30.0f, -2.0f, 2.0f,   26.0f,
                            26.1f,    26.2f,  27.0f, 30.0f,   103.0f, 1e6f,  FLT_MAX};
    for (int i = 0; i < 8; ++i) {
        for (float v : values) {
            auto fx = module.instantiate();
            fx->setParameter(i, v);
            EXPECT_TRUE(playsFinite(*fx)) << "parameter " << i << " at " << v;
        }
    }
    // Every boost at once, in every style, with and without the speaker.
    for (float v : {5.0f, 26.0f, 30.0f}) {
        for (int style = 0; style < 6; ++style) {
            for (float speaker : {0.0f, 1.0f}) {
                auto fx = module.instantiate();
                for (int i : {0, 1, 2, 3, 4, 5}) {
                    fx->setParameter(i, v);
                }
                fx->setParameter(6, speaker);
                fx->setParameter(7, style / 5.0f);
                EXPECT_TRUE(playsFinite(*fx))
                    << v << ", style " << style << ", speaker " << speaker;
            }
        }
    }
}

// ---- non-finite samples -----------------------------------------------------------------

TEST_F(HostileHost, TheBlockAfterNonFiniteSamplesIsClean) {
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int program = 0; program < 8; ++program) {
        for (float sample : odd) {
            for (bool accumulate : {false, true}) {
                SCOPED_TRACE("program " + std::to_string(program) + ", sample " +
                             std::to_string(sample) + (accumulate ? ", accumulating" : ""));
                auto fx = module.instantiate();
                fx->setProgram(program);
                fx->setSampleRate(44100.0f);
                fx->setBlockSize(Frames);
                fx->resume();
                int at = 0;
                const auto block = [&](bool spoiled) {
                    std::vector<float> left = tone(Frames, 110.0, at),
                                       right = tone(Frames, 165.0, at);
                    if (spoiled) {
                        for (int i : {3, 200, 201, 509}) {
                            left[static_cast<std::size_t>(i)] = sample;
                            right[static_cast<std::size_t>(i + 1)] = sample;
                        }
                    }
                    std::vector<float> outL(Frames), outR(Frames);
                    float* ins[2] = {left.data(), right.data()};
                    float* outs[2] = {outL.data(), outR.data()};
                    if (accumulate) {
                        fx->processAccumulate(ins, outs, Frames);
                    } else {
                        fx->processReplace(ins, outs, Frames);
                    }
                    at += Frames;
                    return std::vector<std::vector<float>>{outL, outR};
                };
                for (int b = 0; b < 4; ++b) {
                    block(false);
                }
                block(true);
                // Every clean block from the first one on is finite and sounds.
                for (int b = 0; b < 7; ++b) {
                    for (const std::vector<float>& out : block(false)) {
                        EXPECT_TRUE(allFinite(out)) << "clean block " << b;
                        EXPECT_GT(peak(out), 0.01f) << "clean block " << b;
                    }
                }
            }
        }
    }
}

} // namespace
