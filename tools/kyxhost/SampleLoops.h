#pragma once

#include <cstdint>

namespace kyxhost {

// The loudest finite sample seen and how many samples were infinite or not a number.
struct PeakMeter {
    float peak = 0.0f;
    std::int64_t nonFinite = 0;

    void add(const float* samples, std::int64_t n);
};

// The conversions between a file's interleaved frames and the per-channel arrays a module
// works on. Each meters every sample in the same pass, so the samples are touched once.
void deinterleave(const float* from, float* const* to, int channels, std::int64_t frames,
                  PeakMeter& meter);
void interleave(const float* const* from, float* to, int channels, std::int64_t frames,
                PeakMeter& meter);

} // namespace kyxhost
