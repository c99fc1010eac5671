// Four voice filters in the four lanes of SSE vectors (the x86-64 baseline): the ladder's two
// passes with their sixteen dividing saturators run for four voices per instruction. Every
// operation is process()'s, in its order and precision.
#include <xmmintrin.h>

#include "ulk/engine/Filter3.h"

namespace ulk {

namespace {

inline __m128 splat(float v) { return _mm_set1_ps(v); }
inline __m128 absolute(__m128 v) { return _mm_andnot_ps(splat(-0.0f), v); }
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// Filter3::saturate, lane by lane.
inline __m128 saturate(__m128 v) {
  const __m128 x = _mm_mul_ps(v, splat(2.5e-05f));
  const __m128 a = absolute(x);
  const __m128 p = _mm_add_ps(_mm_mul_ps(_mm_add_ps(a, splat(3.0f)), a), splat(6.0f));
  return _mm_div_ps(_mm_mul_ps(x, p), _mm_add_ps(_mm_mul_ps(p, a), splat(12.0f)));
}

struct Lanes {
  __m128 s[8];
  __m128 feedback;
  __m128 previousFinal;
  __m128 g;
  __m128 resonanceCorrection;
};

// Filter3::filterStages, lane by lane.
__m128 stages(Lanes& f, __m128 input, __m128 resonance) {
  const __m128 u = _mm_mul_ps(
      _mm_sub_ps(input, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(splat(2.5f), resonance), f.feedback), f.resonanceCorrection)),
      splat(2.35f));
  __m128 previous = u;
  for (int k = 0; k < 8; ++k) {
    const __m128 in = k == 0 ? saturate(previous) : saturate(_mm_mul_ps(splat(2.35f), previous));
    f.s[k] = _mm_add_ps(f.s[k], _mm_mul_ps(f.g, _mm_sub_ps(in, saturate(_mm_mul_ps(splat(2.35f), f.s[k])))));
    previous = f.s[k];
  }
  const __m128 r = f.previousFinal;
  f.previousFinal = f.s[7];
  __m128 fb = _mm_mul_ps(r, splat(1.2f));
  fb = select(_mm_cmpngt_ps(fb, _mm_setzero_ps()), _mm_mul_ps(fb, splat(0.985f)), fb);
  const __m128 w = _mm_mul_ps(splat(2.0f), fb);
  const __m128 a = absolute(_mm_mul_ps(splat(2.0f), w));
  const __m128 p = _mm_add_ps(_mm_mul_ps(_mm_add_ps(splat(3.0f), a), a), splat(6.0f));
  f.feedback = _mm_div_ps(_mm_div_ps(_mm_mul_ps(w, p), _mm_add_ps(_mm_mul_ps(p, a), splat(12.0f))), splat(1.2f));
  return r;
}

}  // namespace

void Filter3::processLanes(Filter3* const* filters, float* samples, const float* cutoffs, const float* resonances,
                           int count) {
  if (count <= 0) return;
  if (count > 4) count = 4;
  // Lanes past count repeat the first filter's inputs; their results are dropped.
  alignas(16) float t[4][16];
  for (int l = 0; l < 4; ++l) {
    const Filter3& f = *filters[l < count ? l : 0];
    for (int k = 0; k < 8; ++k) t[l][k] = f.s_[k];
    t[l][8] = f.feedback_;
    t[l][9] = f.previousFinal_;
    t[l][10] = f.rateFactor_;
    t[l][11] = samples[l < count ? l : 0];
    t[l][12] = cutoffs[l < count ? l : 0];
    t[l][13] = resonances[l < count ? l : 0];
  }
  auto lane = [&](int i) { return _mm_set_ps(t[3][i], t[2][i], t[1][i], t[0][i]); };
  Lanes f;
  for (int k = 0; k < 8; ++k) f.s[k] = lane(k);
  f.feedback = lane(8);
  f.previousFinal = lane(9);
  const __m128 cutoff = lane(12);

  const __m128 fc = _mm_mul_ps(_mm_mul_ps(cutoff, lane(10)), splat(0.5f));
  const __m128 frequencyCorrection = _mm_add_ps(
      _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(splat(1.873f), fc), fc), fc),
                            _mm_mul_ps(_mm_mul_ps(splat(0.4955f), fc), fc)),
                 _mm_mul_ps(splat(0.649f), fc)),
      splat(0.9988f));
  f.resonanceCorrection = _mm_add_ps(
      _mm_add_ps(_mm_mul_ps(_mm_mul_ps(splat(-3.5364f), fc), fc), _mm_mul_ps(splat(1.8409f), fc)), splat(0.9968f));
  const __m128 x = _mm_mul_ps(_mm_mul_ps(splat(-kPi), frequencyCorrection), fc);
  const __m128 x2 = _mm_mul_ps(x, x);
  const __m128 e = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(splat(1.0f), x), _mm_mul_ps(x2, splat(0.5f))),
                            _mm_mul_ps(_mm_mul_ps(x2, x), splat(0.16666667f))),
                 _mm_mul_ps(_mm_mul_ps(x2, x2), splat(0.041666668f))),
      _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(x2, x2), x), splat(0.008333334f)));
  f.g = _mm_mul_ps(_mm_sub_ps(splat(1.0f), e), splat(kScale));

  alignas(16) float drift1[4], drift2[4];
  for (int l = 0; l < 4; ++l) {
    Filter3& filter = *filters[l < count ? l : 0];
    const int index = (filter.driftIndex_ + 1) & (kDriftTableSize - 1);
    drift1[l] = filter.drift1Table_[static_cast<size_t>(index)];
    drift2[l] = filter.drift2Table_[static_cast<size_t>(index)];
  }
  const __m128 input = lane(11);
  const __m128 resonance = lane(13);
  stages(f, input, _mm_mul_ps(resonance, _mm_load_ps(drift1)));
  __m128 output = stages(f, input, _mm_mul_ps(resonance, _mm_load_ps(drift2)));

  const __m128 open = _mm_cmpgt_ps(cutoff, splat(0.45f));
  const __m128 d = _mm_sub_ps(splat(1.0f), _mm_mul_ps(_mm_sub_ps(cutoff, splat(0.55f)), splat(1.15f)));
  f.feedback = select(open, _mm_mul_ps(f.feedback, d), f.feedback);
  output = select(open, _mm_add_ps(_mm_mul_ps(output, splat(0.75f)), _mm_mul_ps(_mm_mul_ps(output, d), splat(0.25f))),
                  output);

  alignas(16) float out[16][4];
  for (int k = 0; k < 8; ++k) _mm_store_ps(out[k], f.s[k]);
  _mm_store_ps(out[8], f.feedback);
  _mm_store_ps(out[9], f.previousFinal);
  _mm_store_ps(out[10], fc);
  _mm_store_ps(out[11], frequencyCorrection);
  _mm_store_ps(out[12], f.resonanceCorrection);
  _mm_store_ps(out[13], f.g);
  _mm_store_ps(out[14], output);
  for (int l = 0; l < count; ++l) {
    Filter3& filter = *filters[l];
    for (int k = 0; k < 8; ++k) filter.s_[k] = out[k][l];
    filter.feedback_ = out[8][l];
    filter.previousFinal_ = out[9][l];
    filter.halfRateCutoff_ = out[10][l];
    filter.frequencyCorrection_ = out[11][l];
    filter.resonanceCorrection_ = out[12][l];
    filter.g_ = out[13][l];
    filter.driftIndex_ = (filter.driftIndex_ + 1) & (kDriftTableSize - 1);
    filter.drift1_ = drift1[l];
    filter.drift2_ = drift2[l];
    filter.output_ = out[14][l];
    samples[l] = out[14][l];
  }
}

}  // namespace ulk
