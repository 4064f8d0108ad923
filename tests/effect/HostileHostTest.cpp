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

TEST_F(HostileHost, ValuesWhosePlainValueOverflowsAreIgnored) {
    auto fx = module.instantiate();
    // Speaker's range is 0..1, so its plain value of FLT_MAX is finite and taken; every other
    // parameter's overflows.
    for (int i = 0; i < 8; ++i) {
        for (float v : {FLT_MAX, -FLT_MAX}) {
            const float before = fx->getParameter(i);
            const std::string display = fx->getParameterDisplay(i);
            fx->setParameter(i, v);
            if (i == 6) {
                EXPECT_EQ(fx->getParameter(i), v);
                continue;
            }
            EXPECT_EQ(std::bit_cast<std::uint32_t>(fx->getParameter(i)),
                      std::bit_cast<std::uint32_t>(before))
                << i << " " << v;
            EXPECT_EQ(fx->getParameterDisplay(i), display) << i << " " << v;
        }
    }
    // Far out of range but with a finite plain value: taken, as before.
    for (int i = 0; i < 8; ++i) {
        fx->setParameter(i, 1e30f);
        EXPECT_TRUE(std::isfinite(fx->getParameter(i))) << i;
        EXPECT_EQ(fx->getParameterDisplay(i).find("inf"), std::string::npos) << i;
    }
    fx->setParameter(1, 30.0f);
    EXPECT_FLOAT_EQ(fx->getParameter(1), 30.0f);
    EXPECT_EQ(fx->getParameterDisplay(1), "885.0");

    // The same rule for a chunk: the overflowing field leaves Mid alone, the others are taken.
    std::vector<std::uint8_t> program = fx->getChunk(true);
    ASSERT_GE(program.size(), 32u);
    const auto put = [&](int index, float value) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
        for (int b = 0; b < 4; ++b) {
            program[static_cast<std::size_t>(4 * index + b)] =
                static_cast<std::uint8_t>(bits >> (24 - 8 * b));
        }
    };
    put(0, 2.0f);
    put(1, FLT_MAX);
    fx->setChunk(program, true);
    EXPECT_FLOAT_EQ(fx->getParameter(0), 2.0f);
    EXPECT_FLOAT_EQ(fx->getParameter(1), 30.0f);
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
