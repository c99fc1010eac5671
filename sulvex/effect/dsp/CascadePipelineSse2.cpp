// The pipelined cascade in SSE2 vectors (the x86-64 baseline): one section, both channels, per
// vector.
#include "sulvex/effect/dsp/CascadePipeline.h"

#include <emmintrin.h>

namespace {

struct Lanes {
    using Vec = __m128d;
    static constexpr int kWidth = 2;
    static constexpr bool kFused = false;
    // Not fused (the steps take the per-sample path's order instead; these only keep the fused
    // branch well-formed).
    static Vec mulAdd(Vec a, Vec b, Vec c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
    static Vec mulSubFrom(Vec a, Vec b, Vec c) { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }
    static Vec load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, Vec v) { _mm_storeu_pd(p, v); }
    static Vec add(Vec a, Vec b) { return _mm_add_pd(a, b); }
    static Vec sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
    static Vec mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
    static Vec div(Vec a, Vec b) { return _mm_div_pd(a, b); }
    static Vec set1(double d) { return _mm_set1_pd(d); }
    static Vec zero() { return _mm_setzero_pd(); }
    static Vec broadcastPair(__m128d p) { return p; }
    static Vec shiftIn(Vec prev, Vec) { return prev; }
    // Both lanes belong to one section: both bits or none.
    static Vec select(unsigned bits, Vec a, Vec b) { return bits != 0 ? a : b; }
    template <int k>
    static __m128d extractPair(Vec v)
    {
        static_assert(k == 0, "one pair of lanes");
        return v;
    }
    static Vec roundToFloat(Vec v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
};

#include "sulvex/effect/dsp/CascadePipelineSteps.h"

constexpr int kSkew = 1;

} // namespace

bool Arbel::runCascadePipelineSse2(const CascadePipelineJob& job)
{
    return runAnyPipeline<kSkew>(job);
}
