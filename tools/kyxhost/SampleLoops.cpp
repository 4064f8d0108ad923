/*
 * Copies samples between interleaved and per-channel buffers while measuring the peak and counting
 * samples that are not finite. With SSE2, stereo copies and plain metering take four frames or
 * samples at a time, and scalar loops finish the rest; other channel counts are scalar throughout.
 * Results are added to the caller's PeakMeter, so one meter can run across many blocks.
 */
#include "kyxhost/SampleLoops.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KYX_RENDER_SSE2 1
#endif

namespace kyxhost {

namespace {

constexpr float Largest = std::numeric_limits<float>::max();

// A NaN fails the compare and so counts as not finite, like an infinity.
void meterOne(float x, float& peak, std::int64_t& nonFinite) {
    const float a = std::fabs(x);
    // Infinities and NaNs raise the count and leave the peak alone, so one bad sample cannot hide
    // the real level.
    if (a <= Largest) {
        peak = a > peak ? a : peak;
    } else {
        ++nonFinite;
    }
}

#if defined(KYX_RENDER_SSE2)

std::int64_t countNonFinite(const float* samples, std::int64_t n) {
    std::int64_t count = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        count += std::fabs(samples[i]) <= Largest ? 0 : 1;
    }
    return count;
}

// Four samples at a time. Samples that are not finite are kept out of the peak and only noted;
// the rare pass that notes any is counted again afterwards, sample by sample.
class Lanes {
public:
    void add(__m128 x) {
        // Clearing the sign bit gives the absolute value. The compare yields all ones for a finite
        // lane and zeros otherwise, so the AND turns a bad sample into 0, which cannot raise the
        // peak. allFinite_ loses a lane's bits for good once that lane has seen a bad sample.
        const __m128 a = _mm_and_ps(x, absMask_);
        const __m128 finite = _mm_cmple_ps(a, largest_);
        peak_ = _mm_max_ps(peak_, _mm_and_ps(a, finite));
        allFinite_ = _mm_and_ps(allFinite_, finite);
    }

    // Adds the lanes' peak to the meter; true when every sample seen was finite.
    bool finish(PeakMeter& meter) const {
        // _mm_store_ps requires an address aligned to 16 bytes.
        alignas(16) float p[4];
        _mm_store_ps(p, peak_);
        for (const float v : p) {
            meter.peak = v > meter.peak ? v : meter.peak;
        }
        // The mask takes one bit from each lane, so 0xF means that none of the four was cleared.
        return _mm_movemask_ps(allFinite_) == 0xF;
    }

private:
    const __m128 absMask_ = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largest_ = _mm_set1_ps(Largest);
    __m128 peak_ = _mm_setzero_ps();
    __m128 allFinite_ = _mm_castsi128_ps(_mm_set1_epi32(-1));
};

#endif

void deinterleaveAny(const float* from, float* const* to, int channels, std::int64_t begin,
                     std::int64_t frames, float& peak, std::int64_t& nonFinite) {
    // begin is the first frame that the vector loop left undone, or 0 if it did not run.
    for (std::int64_t i = begin; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const float x = from[i * channels + c];
            to[c][i] = x;
            meterOne(x, peak, nonFinite);
        }
    }
}

void interleaveAny(const float* const* from, float* to, int channels, std::int64_t begin,
                   std::int64_t frames, float& peak, std::int64_t& nonFinite) {
    for (std::int64_t i = begin; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const float x = from[c][i];
            to[i * channels + c] = x;
            meterOne(x, peak, nonFinite);
        }
    }
}

} // namespace

void PeakMeter::add(const float* samples, std::int64_t n) {
    std::int64_t i = 0;
#if defined(KYX_RENDER_SSE2)
    Lanes lanes;
    // With n = 10 the loop takes samples 0 to 7 and leaves i at 8, so the scalar loop handles the
    // last two.
    for (; i + 4 <= n; i += 4) {
        lanes.add(_mm_loadu_ps(samples + i));
    }
    if (!lanes.finish(*this)) {
        // Covers just the samples the vector loop took; the tail counts its own, so no sample is
        // counted twice.
        nonFinite += countNonFinite(samples, i);
    }
#endif
    for (; i < n; ++i) {
        meterOne(samples[i], peak, nonFinite);
    }
}

void deinterleave(const float* from, float* const* to, int channels, std::int64_t frames,
                  PeakMeter& meter) {
    std::int64_t i = 0;
#if defined(KYX_RENDER_SSE2)
    if (channels == 2) {
        float* left = to[0];
        float* right = to[1];
        Lanes lanes;
        for (; i + 4 <= frames; i += 4) {
            const __m128 a = _mm_loadu_ps(from + 2 * i);     // l0 r0 l1 r1
            const __m128 b = _mm_loadu_ps(from + 2 * i + 4); // l2 r2 l3 r3
            // The first shuffle picks elements 0 and 2 of both registers, giving l0 l1 l2 l3. The
            // second picks elements 1 and 3, giving r0 r1 r2 r3.
            _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
            lanes.add(a);
            lanes.add(b);
        }
        if (!lanes.finish(meter)) {
            // i counts frames, and a stereo frame holds two samples, hence 2 * i.
            meter.nonFinite += countNonFinite(from, 2 * i);
        }
    }
#endif
    deinterleaveAny(from, to, channels, i, frames, meter.peak, meter.nonFinite);
}

void interleave(const float* const* from, float* to, int channels, std::int64_t frames,
                PeakMeter& meter) {
    std::int64_t i = 0;
#if defined(KYX_RENDER_SSE2)
    if (channels == 2) {
        const float* left = from[0];
        const float* right = from[1];
        Lanes lanes;
        for (; i + 4 <= frames; i += 4) {
            const __m128 l = _mm_loadu_ps(left + i);
            const __m128 r = _mm_loadu_ps(right + i);
            // The low halves interleave to l0 r0 l1 r1 and the high halves to l2 r2 l3 r3, which
            // fills eight consecutive output samples.
            _mm_storeu_ps(to + 2 * i, _mm_unpacklo_ps(l, r));
            _mm_storeu_ps(to + 2 * i + 4, _mm_unpackhi_ps(l, r));
            lanes.add(l);
            lanes.add(r);
        }
        if (!lanes.finish(meter)) {
            // Reads the output just written, where both channels lie in one run, so a single call
            // covers them.
            meter.nonFinite += countNonFinite(to, 2 * i);
        }
    }
#endif
    // Finishes up to three stereo frames after the vector loop, or does the whole block when that
    // loop did not apply.
    interleaveAny(from, to, channels, i, frames, meter.peak, meter.nonFinite);
}

} // namespace kyxhost
