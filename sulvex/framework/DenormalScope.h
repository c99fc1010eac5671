// Flush-to-zero and denormals-are-zero for the duration of a render call: results too small
// for a normal float or double become 0, and denormal operands count as 0, so the filters
// neither compute on nor emit denormals. The caller's floating-point mode is restored on exit.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace Arbel {

class DenormalScope {
public:
#if defined(__SSE__) || defined(__x86_64__)
    DenormalScope() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | kFlushToZero | kDenormalsAreZero); }
    ~DenormalScope() { _mm_setcsr(m_saved); }
#else
    DenormalScope() = default;
#endif
    DenormalScope(const DenormalScope&) = delete;
    DenormalScope& operator=(const DenormalScope&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr unsigned kFlushToZero = 0x8000;       // MXCSR FTZ
    static constexpr unsigned kDenormalsAreZero = 0x0040;  // MXCSR DAZ
    unsigned m_saved;
#endif
};

}  // namespace Arbel
