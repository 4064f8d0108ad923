#pragma once

// Kernels for processors with AVX2, chosen at run time. They are built in a source file of
// their own with the wider instruction set, so this header declares only plain data and
// functions: an inline function compiled there could otherwise stand in for the baseline one
// in the rest of the library. The arithmetic per sample is the baseline kernels', operation by
// operation, so the samples are the same bit for bit.
namespace gravelmor::dsp::wide {

// True where this build has the wide kernels and the processor and the operating system run
// AVX2 code.
bool available();
// Whether the shared passes and the shaper use them: by default wherever available. Tests and
// benchmarks turn them off to compare the two.
bool inUse();
void use(bool on);

// A stereo filter's coefficients (the same in both lanes) and histories, lane 0 left, lane 1
// right.
struct alignas(16) FilterLanes {
    double b0[2], b1[2], b2[2], a1[2], a2[2];
    double x1[2], x2[2], y1[2], y2[2];
};

// The DC blocker's two states and its constants as doubles.
struct BlockerLanes {
    float state[2];
    double pole, weight;
};

// A run of the DC blocker (when `blocker` is given) and `filters` filters over `count`
// interleaved stereo frames in place, in one pass as the baseline shared pass does. The
// histories are handed back unflushed; the caller applies the end-of-chunk rules.
void runStereo(BlockerLanes* blocker, FilterLanes* filters, int filterCount, float* frames,
               int count);

// A shaper's drive and the linear map (x0, slope, y0) of its curve.
struct ShaperLanes {
    float drive;
    double x0, slope, y0;
};

// One filter over `count` interleaved stereo frames in place, with the shaper before it and the
// one after it (either may be null) in the same pass: the filter's recursion is latency-bound
// and leaves the processor free for the shapers' arithmetic, which runs four frames ahead of
// it and four frames behind. The histories are handed back unflushed.
void runShapedStereo(const ShaperLanes* before, FilterLanes& filter, const ShaperLanes* after,
                     float* frames, int count);

// The shaper over `count` consecutive samples: drive, then the linear map (x0, slope, y0) and
// the curve.
void shape(float drive, double x0, double slope, double y0, const float* in, float* out, int count);

} // namespace gravelmor::dsp::wide
