// The stereo kernel of the Butterworth filter pair: left and right in the two lanes of SSE2
// vectors (the x86-64 baseline), the stages run sample by sample with their memory in
// registers across a run of samples, so that the stages of neighbouring samples overlap.
// Every operation is the reference path's (Buttwerworth::processBuffer), in the same order and
// precision, so the two give the same samples.
#include "sulvex/effect/dsp/Buttwerworth.h"

#include <emmintrin.h>

#include <algorithm>

namespace Arbel {

namespace {

constexpr int kMaxStages = (Buttwerworth::kMaxOrder + 1) / 2;
// Frames per run of the settled path.
constexpr int kRun = 128;

// The stages of one cascade to run, coefficients in both lanes.
struct Stages {
    int count = 0;
    __m128d b0[kMaxStages], b1[kMaxStages], b2[kMaxStages], a1[kMaxStages], a2[kMaxStages];
    double* w1[2][kMaxStages];  // memory of each stage run: [channel][stage]
    double* w2[2][kMaxStages];
};

bool isIdentity(const iir::BiquadCascade& c, int s)
{
    return c.currentB0s()[s] == 1.0 && c.currentB1s()[s] == 0.0 && c.currentB2s()[s] == 0.0 &&
           c.currentA1s()[s] == 0.0 && c.currentA2s()[s] == 0.0;
}

void addStage(Stages& set, iir::BiquadCascade& left, iir::BiquadCascade& right, int s)
{
    const int k = set.count++;
    set.b0[k] = _mm_set1_pd(left.currentB0s()[s]);
    set.b1[k] = _mm_set1_pd(left.currentB1s()[s]);
    set.b2[k] = _mm_set1_pd(left.currentB2s()[s]);
    set.a1[k] = _mm_set1_pd(left.currentA1s()[s]);
    set.a2[k] = _mm_set1_pd(left.currentA2s()[s]);
    set.w1[0][k] = left.memory1() + s;
    set.w2[0][k] = left.memory2() + s;
    set.w1[1][k] = right.memory1() + s;
    set.w2[1][k] = right.memory2() + s;
}

// Frames x[0..n) through the stages, in place. N is the stage count when known.
template <int N>
void runStages(__m128d* x, int n, const Stages& set)
{
    const int count = N > 0 ? N : set.count;
    __m128d w1[kMaxStages], w2[kMaxStages];
    for (int k = 0; k < count; ++k) {
        w1[k] = _mm_set_pd(*set.w1[1][k], *set.w1[0][k]);
        w2[k] = _mm_set_pd(*set.w2[1][k], *set.w2[0][k]);
    }
    for (int i = 0; i < n; ++i) {
        __m128d v = x[i];
        for (int k = 0; k < count; ++k) {
            // w = x - a1 w1 - a2 w2; y = b0 w + b1 w1 + b2 w2 (the reference's order)
            const __m128d w = _mm_sub_pd(_mm_sub_pd(v, _mm_mul_pd(set.a1[k], w1[k])), _mm_mul_pd(set.a2[k], w2[k]));
            v = _mm_add_pd(_mm_add_pd(_mm_mul_pd(set.b0[k], w), _mm_mul_pd(set.b1[k], w1[k])),
                           _mm_mul_pd(set.b2[k], w2[k]));
            w2[k] = w1[k];
            w1[k] = w;
        }
        x[i] = v;
    }
    for (int k = 0; k < count; ++k) {
        _mm_storel_pd(set.w1[0][k], w1[k]);
        _mm_storeh_pd(set.w1[1][k], w1[k]);
        _mm_storel_pd(set.w2[0][k], w2[k]);
        _mm_storeh_pd(set.w2[1][k], w2[k]);
    }
}

void run(__m128d* x, int n, const Stages& set)
{
    switch (set.count) {
    case 0: return;
    case 1: runStages<1>(x, n, set); return;
    case 2: runStages<2>(x, n, set); return;
    case 3: runStages<3>(x, n, set); return;
    case 4: runStages<4>(x, n, set); return;
    default: runStages<0>(x, n, set); return;
    }
}

// An identity stage passes its input; its memory takes the last two inputs, as running it
// would have left it.
void passIdentity(iir::BiquadCascade& left, iir::BiquadCascade& right, int s, const __m128d* x, int n)
{
    double* w1[2] = {left.memory1() + s, right.memory1() + s};
    double* w2[2] = {left.memory2() + s, right.memory2() + s};
    if (n >= 2) {
        _mm_storel_pd(w2[0], x[n - 2]);
        _mm_storeh_pd(w2[1], x[n - 2]);
    } else {
        *w2[0] = *w1[0];
        *w2[1] = *w1[1];
    }
    _mm_storel_pd(w1[0], x[n - 1]);
    _mm_storeh_pd(w1[1], x[n - 1]);
}

// One cascade over x[0..n): the stages between the leading and the trailing identity ones
// run; the identity ones at either end pass the samples and only take their memory.
void runCascade(iir::BiquadCascade& left, iir::BiquadCascade& right, __m128d* x, int n, bool skipIdentity)
{
    const int stages = std::min(left.getNumStages(), kMaxStages);
    int first = 0, last = stages;
    if (skipIdentity) {
        while (first < last && isIdentity(left, first)) ++first;
        while (last > first && isIdentity(left, last - 1)) --last;
    }
    for (int s = 0; s < first; ++s) passIdentity(left, right, s, x, n);
    Stages set;
    for (int s = first; s < last; ++s) addStage(set, left, right, s);
    run(x, n, set);
    for (int s = last; s < stages; ++s) passIdentity(left, right, s, x, n);
}

} // namespace

template <int N>
int Buttwerworth::glideRun(Buttwerworth& left, Buttwerworth& right, const float* const* in, float* const* out,
                           int start, int frames)
{
    iir::BiquadCascade* cascades[2][2] = {{left.m_first.get(), right.m_first.get()},
                                          {left.m_second.get(), right.m_second.get()}};
    __m128d w1[2][N], w2[2][N];
    for (int j = 0; j < 2; ++j)
        for (int s = 0; s < N; ++s) {
            w1[j][s] = _mm_set_pd(cascades[j][1]->memory1()[s], cascades[j][0]->memory1()[s]);
            w2[j][s] = _mm_set_pd(cascades[j][1]->memory2()[s], cascades[j][0]->memory2()[s]);
        }
    const __m128d tiny = _mm_set1_pd(1e-19);
    const double target = left.m_targetK;
    double k = left.m_glideK;
    bool reached = false;
    int i = start;
    for (; i < frames; ++i) {
        const double next = k + (target - k) * kGlide;
        if (next == k) {
            reached = true;
            break;
        }
        k = next;
        const double kk = k * k;
        __m128d b0[N], b1[N], b2[N], a1[N], a2[N];
        int s = 0;
        // Two second-order sections at a time, their coefficients in the two lanes (the same
        // operations as sectionAt), then each one spread over both lanes.
        for (; s + 1 < N && !left.m_shapes[s].firstOrder && !left.m_shapes[s + 1].firstOrder; s += 2) {
            const __m128d vk = _mm_set1_pd(k);
            const __m128d vkk = _mm_set1_pd(kk);
            const __m128d one = _mm_set1_pd(1.0);
            const __m128d dk = _mm_mul_pd(_mm_set_pd(left.m_shapes[s + 1].damping, left.m_shapes[s].damping), vk);
            const __m128d norm = _mm_div_pd(one, _mm_add_pd(_mm_add_pd(one, dk), vkk));
            const __m128d pa1 = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(2.0), _mm_sub_pd(vkk, one)), norm);
            const __m128d pa2 = _mm_mul_pd(_mm_add_pd(_mm_sub_pd(one, dk), vkk), norm);
            __m128d pb0, pb1, pb2;
            if (left.m_type == kHighPass) {
                pb0 = pb2 = norm;
                pb1 = _mm_mul_pd(_mm_set1_pd(-2.0), norm);
            } else if (left.m_type == kAllPass) {
                pb0 = pa2;
                pb1 = pa1;
                pb2 = one;
            } else {
                pb0 = pb2 = _mm_mul_pd(vkk, norm);
                pb1 = _mm_mul_pd(_mm_set1_pd(2.0), pb0);
            }
            b0[s] = _mm_unpacklo_pd(pb0, pb0);
            b0[s + 1] = _mm_unpackhi_pd(pb0, pb0);
            b1[s] = _mm_unpacklo_pd(pb1, pb1);
            b1[s + 1] = _mm_unpackhi_pd(pb1, pb1);
            b2[s] = _mm_unpacklo_pd(pb2, pb2);
            b2[s + 1] = _mm_unpackhi_pd(pb2, pb2);
            a1[s] = _mm_unpacklo_pd(pa1, pa1);
            a1[s + 1] = _mm_unpackhi_pd(pa1, pa1);
            a2[s] = _mm_unpacklo_pd(pa2, pa2);
            a2[s + 1] = _mm_unpackhi_pd(pa2, pa2);
        }
        for (; s < N; ++s) {
            double c[5];
            sectionAt(left.m_shapes[s], left.m_type, k, kk, c);
            b0[s] = _mm_set1_pd(c[0]);
            b1[s] = _mm_set1_pd(c[1]);
            b2[s] = _mm_set1_pd(c[2]);
            a1[s] = _mm_set1_pd(c[3]);
            a2[s] = _mm_set1_pd(c[4]);
        }
        __m128d v = _mm_add_pd(_mm_set_pd(static_cast<double>(in[1][i]), static_cast<double>(in[0][i])), tiny);
        for (int j = 0; j < 2; ++j) {
            for (int s = 0; s < N; ++s) {
                const __m128d w = _mm_sub_pd(_mm_sub_pd(v, _mm_mul_pd(a1[s], w1[j][s])), _mm_mul_pd(a2[s], w2[j][s]));
                v = _mm_add_pd(_mm_add_pd(_mm_mul_pd(b0[s], w), _mm_mul_pd(b1[s], w1[j][s])),
                               _mm_mul_pd(b2[s], w2[j][s]));
                w2[j][s] = w1[j][s];
                w1[j][s] = w;
            }
            if (j == 0)
                v = _mm_add_pd(v, tiny);
        }
        const __m128 f = _mm_cvtpd_ps(v);
        _mm_store_ss(out[0] + i, f);
        _mm_store_ss(out[1] + i, _mm_shuffle_ps(f, f, 1));
    }
    for (int j = 0; j < 2; ++j)
        for (int s = 0; s < N; ++s) {
            _mm_storel_pd(cascades[j][0]->memory1() + s, w1[j][s]);
            _mm_storeh_pd(cascades[j][1]->memory1() + s, w1[j][s]);
            _mm_storel_pd(cascades[j][0]->memory2() + s, w2[j][s]);
            _mm_storeh_pd(cascades[j][1]->memory2() + s, w2[j][s]);
        }
    // The current coefficients as the reference path leaves them.
    if (reached) {
        left.m_glideK = target;
        left.m_gliding = false;
        left.m_first->takeDesigned();
        left.m_second->takeDesigned();
    } else {
        left.m_glideK = k;
        left.setCoefficientsAt(k);
    }
    return i - start;
}

void Buttwerworth::takeJump()
{
    if (!m_jump)
        return;
    m_glideK = m_targetK;
    m_gliding = false;
    m_first->takeDesigned();
    m_second->takeDesigned();
    m_jump = false;
}

bool Buttwerworth::runsLike(const Buttwerworth& other) const
{
    if (m_type != other.m_type || m_order != other.m_order || m_sampleRate != other.m_sampleRate ||
        m_targetK != other.m_targetK || m_glideK != other.m_glideK || m_gliding != other.m_gliding ||
        m_jump != other.m_jump)
        return false;
    for (const auto& pair : {std::make_pair(m_first.get(), other.m_first.get()),
                             std::make_pair(m_second.get(), other.m_second.get())}) {
        const iir::BiquadCascade& a = *pair.first;
        const iir::BiquadCascade& b = *pair.second;
        const int n = a.getNumStages();
        if (n != b.getNumStages() || n > kMaxStages)
            return false;
        for (int s = 0; s < n; ++s) {
            if (a.b0()[s] != b.b0()[s] || a.b1()[s] != b.b1()[s] || a.b2()[s] != b.b2()[s] || a.a1()[s] != b.a1()[s] ||
                a.a2()[s] != b.a2()[s] || a.currentB0s()[s] != b.currentB0s()[s] ||
                a.currentB1s()[s] != b.currentB1s()[s] || a.currentB2s()[s] != b.currentB2s()[s] ||
                a.currentA1s()[s] != b.currentA1s()[s] || a.currentA2s()[s] != b.currentA2s()[s])
                return false;
        }
    }
    return true;
}

void Buttwerworth::followGlideOf(const Buttwerworth& other)
{
    m_glideK = other.m_glideK;
    m_gliding = other.m_gliding;
    m_jump = other.m_jump;
    for (const auto& pair : {std::make_pair(m_first.get(), other.m_first.get()),
                             std::make_pair(m_second.get(), other.m_second.get())}) {
        const iir::BiquadCascade& from = *pair.second;
        for (int s = 0; s < from.getNumStages(); ++s)
            pair.first->setCurrent(s, from.currentB0s()[s], from.currentB1s()[s], from.currentB2s()[s],
                                   from.currentA1s()[s], from.currentA2s()[s]);
    }
}

void Buttwerworth::processPair(Buttwerworth& left, Buttwerworth& right, const float* const* in, float* const* out,
                               int frames)
{
    if (frames <= 0)
        return;
    if (!left.runsLike(right)) {
        left.processBuffer(in[0], out[0], frames);
        right.processBuffer(in[1], out[1], frames);
        return;
    }
    left.takeJump();
    const __m128d tiny = _mm_set1_pd(1e-19);
    alignas(16) __m128d x[kRun];
    int done = 0;
    while (done < frames) {
        if (left.m_gliding && left.m_first->getNumStages() == left.m_second->getNumStages()) {
            // While the design glides, the coefficients change every sample: worked out per
            // sample in the run itself.
            switch (left.m_first->getNumStages()) {
            case 1: done += glideRun<1>(left, right, in, out, done, frames); continue;
            case 2: done += glideRun<2>(left, right, in, out, done, frames); continue;
            case 4: done += glideRun<4>(left, right, in, out, done, frames); continue;
            default: break;
            }
        }
        // Other stage counts glide one sample at a time.
        const int n = left.m_gliding ? 1 : std::min(kRun, frames - done);
        if (left.m_gliding)
            left.advanceGlide();
        for (int i = 0; i < n; ++i)
            x[i] = _mm_add_pd(_mm_set_pd(static_cast<double>(in[1][done + i]), static_cast<double>(in[0][done + i])), tiny);
        runCascade(*left.m_first, *right.m_first, x, n, true);
        for (int i = 0; i < n; ++i)
            x[i] = _mm_add_pd(x[i], tiny);
        runCascade(*left.m_second, *right.m_second, x, n, true);
        for (int i = 0; i < n; ++i) {
            const __m128 f = _mm_cvtpd_ps(x[i]);
            _mm_store_ss(out[0] + done + i, f);
            _mm_store_ss(out[1] + done + i, _mm_shuffle_ps(f, f, 1));
        }
        done += n;
    }
    right.followGlideOf(left);
}

} // namespace Arbel
