#pragma once

// The shaper's per-sample arithmetic: the plain form, and the four-at-a-time form that
// reproduces it exactly. Include only from source files.
#include "dsp/Waveshaper.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gravelmor::dsp::kernel {

// The mapper's linear map with its constants held in registers; the same arithmetic as
// RangeMapper::linearMap.
struct LinearMap {
    double x0;
    double slope;
    double y0;
};

inline float shape(float sample, float drive, const LinearMap& map) {
    const float x = static_cast<float>(double(drive) * sample);
    // Branch-free: the limit and the knee are min/max operations. For x = 0 or NaN the result
    // is x itself, selected at the end.
    const float a = std::min(std::fabs(x), Waveshaper::inputLimit);
    float m = static_cast<float>((double(a) - map.x0) * map.slope + map.y0);
    const double over = std::max(double(m) - double(Waveshaper::knee), 0.0);
    m = static_cast<float>(double(m) - over * over * over);
    const float magnitude = static_cast<float>(double(m) * Waveshaper::outputScale);
    float y = std::copysign(magnitude, x);
    y = std::min(std::max(y, -1.0f), 1.0f);
    return (x > 0.0f || x < 0.0f) ? y : x;
}

#if defined(__SSE2__)
// Four samples at a time with the same arithmetic as shape(). Where shape() rounds a single
// operation on two floats, computed in double, to float (drive × sample, m × scale), the float
// operation is used: double has more than twice float's precision plus two bits, so that
// double rounding gives the correctly rounded float result. The map and the cube stay double.
inline __m128 shape4(__m128 s, __m128 drive, const LinearMap& map) {
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 x = _mm_mul_ps(drive, s);
    const __m128 a = _mm_min_ps(_mm_andnot_ps(signMask, x), _mm_set1_ps(Waveshaper::inputLimit));
    __m128 m;
    const __m128d knee = _mm_set1_pd(double(Waveshaper::knee));
    const __m128d zero = _mm_setzero_pd();
    // The cube and the subtraction are two roundings in double before the one to float; they
    // stay double.
    auto bend = [&](__m128d md) {
        const __m128d over = _mm_max_pd(_mm_sub_pd(md, knee), zero);
        return _mm_cvtpd_ps(_mm_sub_pd(md, _mm_mul_pd(_mm_mul_pd(over, over), over)));
    };
    if (map.x0 == 0.0 && map.y0 == 0.0) {
        // (a - 0) × slope + 0 is one product of two floats: the float operation is exact.
        const __m128 mf = _mm_mul_ps(a, _mm_set1_ps(static_cast<float>(map.slope)));
        m = _mm_movelh_ps(bend(_mm_cvtps_pd(mf)), bend(_mm_cvtps_pd(_mm_movehl_ps(mf, mf))));
    } else {
        const __m128d x0 = _mm_set1_pd(map.x0);
        const __m128d slope = _mm_set1_pd(map.slope);
        const __m128d y0 = _mm_set1_pd(map.y0);
        auto mapped = [&](__m128d ad) {
            return _mm_cvtps_pd(
                _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(ad, x0), slope), y0)));
        };
        m = _mm_movelh_ps(bend(mapped(_mm_cvtps_pd(a))),
                          bend(mapped(_mm_cvtps_pd(_mm_movehl_ps(a, a)))));
    }
    const __m128 magnitude = _mm_mul_ps(m, _mm_set1_ps(Waveshaper::outputScale));
    __m128 y = _mm_or_ps(magnitude, _mm_and_ps(signMask, x));
    y = _mm_min_ps(_mm_max_ps(y, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    const __m128 zerof = _mm_setzero_ps();
    const __m128 sounding = _mm_or_ps(_mm_cmplt_ps(x, zerof), _mm_cmpgt_ps(x, zerof));
    return _mm_or_ps(_mm_and_ps(sounding, y), _mm_andnot_ps(sounding, x));
}

#endif

} // namespace gravelmor::dsp::kernel
