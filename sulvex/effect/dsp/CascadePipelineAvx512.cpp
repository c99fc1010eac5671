// The pipelined cascade in AVX-512 vectors: four sections, both channels each, per vector. Built
// for processors with the AVX-512 foundation (the caller checks), with fused multiply-adds.
#include "sulvex/effect/dsp/CascadePipeline.h"

#include <immintrin.h>

namespace {

// The all-lanes masked forms of some operations: their plain forms leave GCC 12 warning of the
// undefined source they pass.
struct Lanes {
    using Vec = __m512d;
    static constexpr int kWidth = 8;
    static constexpr bool kFused = true;
    static Vec mulAdd(Vec a, Vec b, Vec c) { return _mm512_fmadd_pd(a, b, c); }
    static Vec mulSubFrom(Vec a, Vec b, Vec c) { return _mm512_fnmadd_pd(a, b, c); }
    static Vec load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, Vec v) { _mm512_storeu_pd(p, v); }
    static Vec add(Vec a, Vec b) { return _mm512_add_pd(a, b); }
    static Vec sub(Vec a, Vec b) { return _mm512_sub_pd(a, b); }
    static Vec mul(Vec a, Vec b) { return _mm512_mul_pd(a, b); }
    static Vec div(Vec a, Vec b) { return _mm512_div_pd(a, b); }
    static Vec set1(double d) { return _mm512_set1_pd(d); }
    static Vec zero() { return _mm512_setzero_pd(); }
    static Vec broadcastPair(__m128d p)
    {
        return _mm512_castps_pd(_mm512_maskz_broadcast_f32x4(0xFFFF, _mm_castpd_ps(p)));
    }
    static Vec shiftIn(Vec prev, Vec cur)
    {
        return _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, _mm512_castpd_si512(cur), _mm512_castpd_si512(prev), 6));
    }
    static Vec select(unsigned bits, Vec a, Vec b) { return _mm512_mask_blend_pd(static_cast<__mmask8>(bits), b, a); }
    template <int k>
    static __m128d extractPair(Vec v)
    {
        return _mm_castps_pd(_mm512_maskz_extractf32x4_ps(0xF, _mm512_castpd_ps(v), k));
    }
    static Vec roundToFloat(Vec v) { return _mm512_maskz_cvtps_pd(0xFF, _mm512_maskz_cvtpd_ps(0xFF, v)); }
};

#include "sulvex/effect/dsp/CascadePipelineSteps.h"

constexpr int kSkew = 2;

} // namespace

bool Arbel::runCascadePipelineAvx512(const CascadePipelineJob& job)
{
    return runAnyPipeline<kSkew>(job);
}
