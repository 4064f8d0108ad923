// The chain the JACK process callback runs, without JACK: it allocates nothing while blocks
// are processed, answers silence instead of waiting while another thread sets it up, and never
// hands the module a block longer than it was set up for.
#include "LiveChain.h"

#include "AllocationCounter.h"
#include "FilePlayer.h"
#include "kyxhost/Session.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {

using kyxview::LiveChain;
using kyxview::LoopBuffer;

// The size both the session and the chain are set up for. The tests stay at or below it, except
// the one that asks for twice as much.
constexpr int Block = 256;

// Two sines that differ in level, rate and phase, so the channels are never copies of each other.
// At 48000 Hz the first is about 229 Hz (0.03 * 48000 / 2 pi).
std::vector<std::vector<float>> tone(std::size_t frames) {
    std::vector<std::vector<float>> t(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        t[0][i] = static_cast<float>(0.4 * std::sin(0.03 * double(i)));
        t[1][i] = static_cast<float>(0.3 * std::sin(0.05 * double(i) + 1.0));
    }
    return t;
}

// The module from its file, set up as kyx-view sets it up, with the chain around it.
struct Rig {
    explicit Rig(bool play) : session(GRAVELMOR_MODULE_PATH) {
        session.configure(48000.0, Block, 2, 2);
        session.activate();
        LiveChain::Setup setup;
        setup.processor = session.processor(false);
        setup.blockSize = Block;
        setup.moduleInputs = 2;
        setup.moduleOutputs = 2;
        if (play) {
            setup.play = std::make_unique<LoopBuffer>(tone(3000), 48000.0);
        }
        // The setup is swapped in under hold, the state in which a block processed by another
        // thread is answered with silence.
        chain.hold([&] { chain.install(std::move(setup)); });
        const auto t = tone(Block);
        for (int c = 0; c < 2; ++c) {
            in[c] = t[c];
            // Filled with a non-zero value so that silence has to be written: a chain that
            // returned without touching the outputs would leave 0.5 and fail silent().
            out[c].assign(Block, 0.5f);
        }
    }
    ~Rig() { session.deactivate(); }

    // Passes the rig's own buffers, so frames must not exceed their length; a test that wants a
    // longer block enlarges them first.
    void process(int frames) {
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        chain.process(ins, outs, frames);
    }
    bool silent(int frames) const {
        for (const auto& o : out) {
            for (int i = 0; i < frames; ++i) {
                if (o[std::size_t(i)] != 0.0f) {
                    return false;
                }
            }
        }
        return true;
    }

    // Declared before the chain and so destroyed after it, because the chain was given a processor
    // taken from this session.
    kyxhost::Session session;
    LiveChain chain;
    std::vector<float> in[2];
    std::vector<float> out[2];
};

TEST(LiveChain, processesBlocksWithoutAllocating) {
    if (!testsupport::allocationsAreCounted()) {
        GTEST_SKIP() << "allocations are counted only without sanitizers";
    }
    for (const bool play : {false, true}) {
        SCOPED_TRACE(play ? "playing a file" : "from the input ports");
        Rig rig(play);
        const int lengths[] = {Block, 1, 7, Block, 255, 64};
        testsupport::resetCounts();
        for (int b = 0; b < 600; ++b) {
            // Hits b = 25, 75, 125 and so on, where b % 100 is 25 or 75 in turn, so the parameter
            // swings between 0.25 and 0.75. The change comes before the counting object is made,
            // which leaves the block itself as the thing measured.
            if (b % 50 == 25) {
                // A parameter change between blocks, as the control thread makes it.
                rig.session.setParameterNormalised(3, float(b % 100) / 100.0f);
            }
            const testsupport::CountingAllocations counting;
            rig.process(lengths[b % 6]);
        }
        EXPECT_EQ(testsupport::allocationCount(), 0);
        // The last block is b = 599, and 599 % 6 = 5 picks length 64, so exactly the frames
        // written last are looked at.
        EXPECT_FALSE(rig.silent(64)) << "the module did not play";
    }
}

TEST(LiveChain, answersSilenceWhileHeldAndNeverWaits) {
    Rig rig(false);
    rig.process(Block);
    ASSERT_FALSE(rig.silent(Block));
    const auto silentBefore = rig.chain.silentBlocks();
    rig.chain.hold([&] {
        // The audio thread runs while the chain is held: it must come back at once.
        std::thread audio([&] { rig.process(Block); });
        // Joined inside the hold: if process() waited for the hold to end, neither thread could go
        // on and the test would hang here.
        audio.join();
    });
    EXPECT_TRUE(rig.silent(Block));
    EXPECT_EQ(rig.chain.silentBlocks(), silentBefore + 1);
    rig.process(Block);
    EXPECT_FALSE(rig.silent(Block)) << "the chain stayed silent after the hold";
}

TEST(LiveChain, aLongerBlockThanSetUpIsSilentAndAskedFor) {
    Rig rig(false);
    // Both sides grow to 512 frames because process() hands out raw pointers with that length.
    for (auto& channel : rig.in) {
        channel = tone(2 * Block)[0];
    }
    for (auto& channel : rig.out) {
        channel.assign(2 * Block, 0.5f);
    }
    rig.process(2 * Block);
    EXPECT_TRUE(rig.silent(2 * Block));
    EXPECT_EQ(rig.chain.wantedBlockSize(), 2 * Block);
    // No new setup in between: refusing the long block must not keep the chain from playing one
    // that fits.
    rig.process(Block);
    EXPECT_FALSE(rig.silent(Block));
}

TEST(LiveChain, aLoopReadsTheFileOverAndOverInAnyBlockLengths) {
    // Files shorter than, equal to and longer than the block. With length 10 and block 3 the
    // fourth read starts at frame 9 and must give 10, 1, 2, so the wrap falls inside a block.
    const struct {
        std::size_t length;
        int block;
    } cases[] = {{1, 5}, {10, 3}, {10, 10}, {10, 64}, {300, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<float> data(c.length);
        for (std::size_t i = 0; i < c.length; ++i) {
            // Starts at 1, so a frame left at zero is never taken for data.
            data[i] = float(i + 1);
        }
        LoopBuffer loop({data}, 48000.0);
        std::vector<float> got(std::size_t(c.block));
        float* to[1] = {got.data()};
        std::size_t at = 0;
        for (int b = 0; b < 7; ++b) {
            loop.read(to, c.block);
            for (int i = 0; i < c.block; ++i, ++at) {
                ASSERT_EQ(got[std::size_t(i)], data[at % c.length]) << "frame " << at;
            }
        }
    }
}

} // namespace
