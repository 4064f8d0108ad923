#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <xmmintrin.h>
#define GRAVELMOR_HAVE_MXCSR 1
#endif

namespace gravelmor::dsp {

// Sets flush-to-zero and denormals-are-zero for its lifetime and gives the caller's
// floating-point control state back when it ends, so a decaying tail costs no more than signal.
class DenormalGuard {
public:
    static constexpr unsigned flushToZero = 0x8000;
    static constexpr unsigned denormalsAreZero = 0x0040;

#if defined(GRAVELMOR_HAVE_MXCSR)
    DenormalGuard() : saved_(_mm_getcsr()) {
        _mm_setcsr(saved_ | flushToZero | denormalsAreZero);
    }
    ~DenormalGuard() {
        _mm_setcsr(saved_);
    }
#else
    DenormalGuard() = default;
    ~DenormalGuard() = default;
#endif

    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#if defined(GRAVELMOR_HAVE_MXCSR)
    unsigned saved_;
#endif
};

} // namespace gravelmor::dsp
