// The pipelined cascade in AVX vectors: two sections, both channels each, per vector. Built for
// processors with AVX2 and FMA (the caller checks), with fused multiply-adds.
#include "sulvex/effect/dsp/CascadePipeline.h"

#include <immintrin.h>

namespace {

struct Lanes {
    using Vec = __m256d;
    static constexpr int kWidth = 4;
    static constexpr bool kFused = true;
    static Vec mulAdd(Vec a, Vec b, Vec c) { return _mm256_fmadd_pd(a, b, c); }
    static Vec mulSubFrom(Vec a, Vec b, Vec c) { return _mm256_fnmadd_pd(a, b, c); }
    static Vec load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, Vec v) { _mm256_storeu_pd(p, v); }
    static Vec add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
    static Vec sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
    static Vec mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
    static Vec div(Vec a, Vec b) { return _mm256_div_pd(a, b); }
    static Vec set1(double d) { return _mm256_set1_pd(d); }
    static Vec zero() { return _mm256_setzero_pd(); }
    static Vec broadcastPair(__m128d p) { return _mm256_set_m128d(p, p); }
    static Vec shiftIn(Vec prev, Vec cur) { return _mm256_permute2f128_pd(cur, prev, 0x03); }
    static Vec select(unsigned bits, Vec a, Vec b)
    {
        const __m256i mask = _mm256_set_epi64x(-static_cast<long long>((bits >> 3) & 1u),
                                               -static_cast<long long>((bits >> 2) & 1u),
                                               -static_cast<long long>((bits >> 1) & 1u),
                                               -static_cast<long long>(bits & 1u));
        return _mm256_blendv_pd(b, a, _mm256_castsi256_pd(mask));
    }
    template <int k>
    static __m128d extractPair(Vec v)
    {
        return _mm256_extractf128_pd(v, k);
    }
    static Vec roundToFloat(Vec v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
};

#include "sulvex/effect/dsp/CascadePipelineSteps.h"

// One step between sections: the five vectors of a step are apart from one another, so a step
// needs no more than the step before it, and filling and draining the pipeline take half the
// steps two would.
constexpr int kSkew = 1;

} // namespace

bool Arbel::runCascadePipelineAvx2(const CascadePipelineJob& job)
{
    return runAnyPipeline<kSkew>(job);
}
