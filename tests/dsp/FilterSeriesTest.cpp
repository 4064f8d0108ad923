/*
 * Runs the same signal through two identical banks, one using the combined passes and one calling
 * each filter in turn, and requires the same bits from both. The order is the blocker first, then
 * the filters as listed. Samples, filter histories and blocker states are all compared, because a
 * wrong history might not show until a later call. A second test sends a NaN through the blocker
 * and first filter together.
 */
#include "dsp/BiquadFilter.h"
#include "dsp/DcBlocker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace gravelmor::dsp {
namespace {

// The shared passes against the plain one-filter-at-a-time processing they replace, over chunk
// lengths around the pass's skew and with bypassed filters among active ones.
struct Bank {
    // The bank owns the filters; their order here is the processing order.
    std::vector<std::unique_ptr<BiquadFilter>> filters;
    std::unique_ptr<DcBlocker> blocker;

    Bank(int channels, const std::vector<float>& gains) {
        const float f0[] = {600.0f, 1200.0f, 2500.0f, 400.0f, 4000.0f};
        for (std::size_t k = 0; k < gains.size(); ++k) {
            // Odd positions become peaks and even ones shelves, so neighbours always differ in
            // type. A gain of 0 gives the bypassed case.
            if (k % 2 == 1) {
                filters.push_back(
                    std::make_unique<PeakFilter>(channels, 44100.0, f0[k % 5], gains[k], 5.33f));
            } else {
                filters.push_back(
                    std::make_unique<LowShelfFilter>(channels, 44100.0, f0[k % 5], gains[k]));
            }
        }
        blocker = std::make_unique<DcBlocker>(channels);
    }
    // The raw pointers are borrowed and stay valid only while the bank lives.
    std::vector<BiquadFilter*> pointers() {
        std::vector<BiquadFilter*> p;
        for (auto& f : filters) {
            p.push_back(f.get());
        }
        return p;
    }
};

// The same seed gives the same samples again, which lets a test rebuild an untouched channel for
// comparison. The offset of 0.05 gives the blocker a constant part to remove.
std::vector<float> signal(int frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (float& s : v) {
        s = d(rng) + 0.05f;
    }
    return v;
}

TEST(FilterSeries, SharedPassesEqualOneFilterAtATime) {
    const std::vector<std::vector<float>> gainSets = {
        {6.0f, -4.0f},       {6.0f, -4.0f, 9.0f},       {6.0f, 0.0f, 9.0f, -12.0f},
        {0.0f, 0.0f},        {3.0f, -8.6f, -15.0f, -15.0f, 2.0f}, {0.1f, 5.0f, 5.0f}};
    const int lengths[] = {1, 2, 3, 4, 5, 17, 512};
    for (int channels : {1, 2}) {
        for (const auto& gains : gainSets) {
            Bank shared(channels, gains), plain(channels, gains);
            // Has to equal the sum of the lengths above, since the chunks are laid end to end in
            // these buffers.
            const int total = 1 + 2 + 3 + 4 + 5 + 17 + 512;
            std::vector<float> a0 = signal(total, 1), a1 = signal(total, 2);
            std::vector<float> b0 = a0, b1 = a1;
            int at = 0;
            for (int n : lengths) {
                float* a[2] = {a0.data() + at, a1.data() + at};
                float* b[2] = {b0.data() + at, b1.data() + at};
                auto sp = shared.pointers();
                // The first filter also takes the blocker's pass.
                sp[0]->processAfterBlocker(*shared.blocker, a, n);
                // Takes the filters after the first. The shortest gain set has two, so at least
                // one is left for this call.
                BiquadFilter::processSeries(sp.data() + 1, static_cast<int>(sp.size()) - 1, a, n);
                plain.blocker->process(b, b, n);
                for (auto& f : plain.filters) {
                    f->process(b, b, n);
                }
                at += n;
            }
            const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(total);
            // Comparing bytes also tells -0 from +0, which an ordinary float comparison would
            // treat as equal.
            EXPECT_EQ(0, std::memcmp(a0.data(), b0.data(), bytes))
                << channels << " channels, " << gains.size() << " filters";
            if (channels == 2) {
                EXPECT_EQ(0, std::memcmp(a1.data(), b1.data(), bytes));
            } else {
                EXPECT_EQ(a1, signal(total, 2)); // a mono pass leaves the other buffer alone
            }
            for (std::size_t k = 0; k < gains.size(); ++k) {
                for (int c = 0; c < channels; ++c) {
                    for (int h = 0; h < 2; ++h) {
                        EXPECT_EQ(shared.filters[k]->outputHistory(c, h),
                                  plain.filters[k]->outputHistory(c, h));
                    }
                    for (int h = 0; h < 3; ++h) {
                        EXPECT_EQ(shared.filters[k]->inputHistory(c, h),
                                  plain.filters[k]->inputHistory(c, h));
                    }
                }
            }
            for (int c = 0; c < channels; ++c) {
                EXPECT_EQ(shared.blocker->state(c), plain.blocker->state(c));
            }
        }
    }
}

TEST(FilterSeries, BlockerPassClearsANonFiniteState) {
    Bank bank(2, {6.0f});
    std::vector<float> left = signal(64, 3), right = signal(64, 4);
    left[30] = std::numeric_limits<float>::quiet_NaN();
    float* p[2] = {left.data(), right.data()};
    bank.filters[0]->processAfterBlocker(*bank.blocker, p, 64);
    // 33 finite samples follow the NaN. Had the state been cleared at the NaN itself, they would
    // have made it non-zero again, so a zero here means it was cleared at the end of the pass.
    EXPECT_EQ(bank.blocker->state(0), 0.0f);
    EXPECT_NE(bank.blocker->state(1), 0.0f);
    EXPECT_EQ(bank.filters[0]->outputHistory(0, 0), 0.0);
}

} // namespace
} // namespace gravelmor::dsp
