// The stereo kernel of the Butterworth filter pair: left and right in the two lanes of SSE2
// vectors (the x86-64 baseline), the stages run sample by sample with their memory in
// registers across a run of samples, so that the stages of neighbouring samples overlap. A
// settled run of some length goes through the pipelined form instead (CascadePipeline.h), in
// the widest vectors the processor query found. Every SSE2 operation is the reference path's
// (Buttwerworth::processBuffer), in the same order and precision, so those give the same
// samples; the wider pipelined forms fuse the multiply-adds (CascadePipeline.h).
#include "sulvex/effect/dsp/Buttwerworth.h"

#include "sulvex/effect/dsp/CascadePipeline.h"
#include "sulvex/effect/dsp/CpuFeatures.h"

#include <emmintrin.h>

#include <algorithm>

namespace Arbel {

namespace {

constexpr int kMaxStages = (Buttwerworth::kMaxOrder + 1) / 2;
// Frames per run of the settled path.
constexpr int kRun = 128;

// One stage of the transposed direct form II in both lanes, in the reference path's order:
// y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y.
inline __m128d stage(__m128d x, __m128d b0, __m128d b1, __m128d b2, __m128d a1, __m128d a2, __m128d& s1,
                     __m128d& s2)
{
    const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), s1);
    s1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), s2);
    s2 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y));
    return y;
}

// The stages of one cascade to run, coefficients in both lanes.
struct Stages {
    int count = 0;
    __m128d b0[kMaxStages], b1[kMaxStages], b2[kMaxStages], a1[kMaxStages], a2[kMaxStages];
    double* s1[2][kMaxStages];  // memory of each stage run: [channel][stage]
    double* s2[2][kMaxStages];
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
    set.s1[0][k] = left.memory1() + s;
    set.s2[0][k] = left.memory2() + s;
    set.s1[1][k] = right.memory1() + s;
    set.s2[1][k] = right.memory2() + s;
}

// Frames x[0..n) through the stages, in place. N is the stage count when known.
template <int N>
void runStages(__m128d* x, int n, const Stages& set)
{
    const int count = N > 0 ? N : set.count;
    __m128d s1[kMaxStages], s2[kMaxStages];
    for (int k = 0; k < count; ++k) {
        s1[k] = _mm_set_pd(*set.s1[1][k], *set.s1[0][k]);
        s2[k] = _mm_set_pd(*set.s2[1][k], *set.s2[0][k]);
    }
    for (int i = 0; i < n; ++i) {
        __m128d v = x[i];
        for (int k = 0; k < count; ++k)
            v = stage(v, set.b0[k], set.b1[k], set.b2[k], set.a1[k], set.a2[k], s1[k], s2[k]);
        x[i] = v;
    }
    for (int k = 0; k < count; ++k) {
        _mm_storel_pd(set.s1[0][k], s1[k]);
        _mm_storeh_pd(set.s1[1][k], s1[k]);
        _mm_storel_pd(set.s2[0][k], s2[k]);
        _mm_storeh_pd(set.s2[1][k], s2[k]);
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

// An identity stage (b0 = 1, the rest 0) adds what its memory still holds to its first two
// inputs (s1, then s2 as it moves up) and then passes its input as it is, as running it would.
void passIdentity(iir::BiquadCascade& left, iir::BiquadCascade& right, int s, __m128d* x, int n)
{
    double* s1[2] = {left.memory1() + s, right.memory1() + s};
    double* s2[2] = {left.memory2() + s, right.memory2() + s};
    x[0] = _mm_add_pd(x[0], _mm_set_pd(*s1[1], *s1[0]));
    if (n >= 2) {
        x[1] = _mm_add_pd(x[1], _mm_set_pd(*s2[1], *s2[0]));
        *s1[0] = *s1[1] = 0.0;
    } else {
        *s1[0] = *s2[0];
        *s1[1] = *s2[1];
    }
    *s2[0] = *s2[1] = 0.0;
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

// Both cascades over x[0..n) in one pass, the tiny offset between them: the second cascade's
// stages of a frame overlap the first's of the next. N is the stage count of each.
template <int N>
void runBoth(__m128d* x, int n, const Stages& first, const Stages& second, __m128d tiny)
{
    __m128d s1[2][N], s2[2][N];
    const Stages* sets[2] = {&first, &second};
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < N; ++k) {
            s1[j][k] = _mm_set_pd(*sets[j]->s1[1][k], *sets[j]->s1[0][k]);
            s2[j][k] = _mm_set_pd(*sets[j]->s2[1][k], *sets[j]->s2[0][k]);
        }
    for (int i = 0; i < n; ++i) {
        __m128d v = x[i];
        for (int j = 0; j < 2; ++j) {
            const Stages& set = *sets[j];
            if (j == 1)
                v = _mm_add_pd(v, tiny);
            for (int k = 0; k < N; ++k)
                v = stage(v, set.b0[k], set.b1[k], set.b2[k], set.a1[k], set.a2[k], s1[j][k], s2[j][k]);
        }
        x[i] = v;
    }
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < N; ++k) {
            _mm_storel_pd(sets[j]->s1[0][k], s1[j][k]);
            _mm_storeh_pd(sets[j]->s1[1][k], s1[j][k]);
            _mm_storel_pd(sets[j]->s2[0][k], s2[j][k]);
            _mm_storeh_pd(sets[j]->s2[1][k], s2[j][k]);
        }
}

// The four cascades of a pair, as the kernel runs them.
struct Cascades {
    iir::BiquadCascade& firstLeft;
    iir::BiquadCascade& firstRight;
    iir::BiquadCascade& secondLeft;
    iir::BiquadCascade& secondRight;
};

// True when no stage of the cascade is exactly the identity: every stage runs.
bool runsEveryStage(const iir::BiquadCascade& c)
{
    const int stages = std::min(c.getNumStages(), kMaxStages);
    for (int s = 0; s < stages; ++s)
        if (isIdentity(c, s))
            return false;
    return true;
}

// True when the pipelined form takes the pair's cascades: the same stage count, every stage run.
bool pipelines(const Cascades& c)
{
    const int stages = c.firstLeft.getNumStages();
    return stages >= 1 && stages <= kMaxStages && stages == c.secondLeft.getNumStages() &&
           runsEveryStage(c.firstLeft) && runsEveryStage(c.secondLeft);
}

// Runs shorter than this go through the per-sample forms: the pipeline's filling and draining
// take a step per section.
constexpr int kPipelineMinFrames = 16;

// The vector forms of the pipelined cascade.
enum PipelineForm { kSse2Form, kAvx2Form, kAvx512Form };

// The widest form the processor has for a run of that many sections (both channels' count as
// one). Up to four sections fill one AVX-512 vector, whose steps then wait on one another: two
// AVX vectors run them faster.
PipelineForm pipelineForm(int sections)
{
    if (DSP::DSP_AVX512_enable && (sections > 4 || !DSP::DSP_AVX2_enable))
        return kAvx512Form;
    return DSP::DSP_AVX2_enable ? kAvx2Form : kSse2Form;
}

// The cascades of one pair, or of two pairs in series, from in[c][0..n) to out[c][0..n) (in
// place allowed) in the pipelined form named; each pair's cascades have the same stage count and
// run every stage. laidOut: the form's rows of the coefficients (see CascadePipelineJob), valid
// when a run of the same form and coefficients left them there. False, with nothing read or
// written, for stage counts the job cannot hold or the form has no steps for: the caller runs
// the samples another way.
bool runPipelined(const Cascades* pairs, int count, const float* const* in, float* const* out, int n,
                  PipelineForm form, double* laidOut, bool laidOutValid)
{
    constexpr int kRow = CascadePipelineJob::kMaxLanes;
    int sections = 0;
    for (int p = 0; p < count; ++p)
        sections += 2 * pairs[p].firstLeft.getNumStages();
    if (2 * sections > kRow)
        return false;
    // Only the lanes of the sections are written and read.
    alignas(64) double coefficients[5 * kRow];
    alignas(64) double memory1[kRow];
    alignas(64) double memory2[kRow];
    // The cascades in the order the signal takes.
    iir::BiquadCascade* left[4];
    iir::BiquadCascade* right[4];
    for (int p = 0; p < count; ++p) {
        left[2 * p] = &pairs[p].firstLeft;
        left[2 * p + 1] = &pairs[p].secondLeft;
        right[2 * p] = &pairs[p].firstRight;
        right[2 * p + 1] = &pairs[p].secondRight;
    }
    int lane = 0;
    for (int j = 0; j < 2 * count; ++j)
        for (int s = 0; s < left[j]->getNumStages(); ++s, lane += 2) {
            if (!laidOutValid) {
                const iir::BiquadCascade& l = *left[j];
                const double taps[5] = {l.currentB0s()[s], l.currentB1s()[s], l.currentB2s()[s], l.currentA1s()[s],
                                        l.currentA2s()[s]};
                for (int r = 0; r < 5; ++r)
                    coefficients[r * kRow + lane] = coefficients[r * kRow + lane + 1] = taps[r];
            }
            memory1[lane] = left[j]->memory1()[s];
            memory1[lane + 1] = right[j]->memory1()[s];
            memory2[lane] = left[j]->memory2()[s];
            memory2[lane + 1] = right[j]->memory2()[s];
        }
    const CascadePipelineJob job{pairs[0].firstLeft.getNumStages(),
                                 count > 1 ? pairs[1].firstLeft.getNumStages() : 0,
                                 coefficients,
                                 laidOut,
                                 laidOutValid,
                                 memory1,
                                 memory2,
                                 in[0],
                                 in[1],
                                 out[0],
                                 out[1],
                                 n};
    bool ran = false;
    switch (form) {
    case kAvx512Form: ran = runCascadePipelineAvx512(job); break;
    case kAvx2Form: ran = runCascadePipelineAvx2(job); break;
    case kSse2Form: ran = runCascadePipelineSse2(job); break;
    }
    if (!ran)
        return false;
    lane = 0;
    for (int j = 0; j < 2 * count; ++j)
        for (int s = 0; s < left[j]->getNumStages(); ++s, lane += 2) {
            left[j]->memory1()[s] = memory1[lane];
            right[j]->memory1()[s] = memory1[lane + 1];
            left[j]->memory2()[s] = memory2[lane];
            right[j]->memory2()[s] = memory2[lane + 1];
        }
    return true;
}

// The first and then the second cascade over x[0..n), the tiny offset before the second.
void runCascades(const Cascades& c, __m128d* x, int n, __m128d tiny)
{
    const int stages = std::min(c.firstLeft.getNumStages(), kMaxStages);
    if (stages == c.secondLeft.getNumStages() && runsEveryStage(c.firstLeft) && runsEveryStage(c.secondLeft)) {
        Stages first, second;
        for (int s = 0; s < stages; ++s) {
            addStage(first, c.firstLeft, c.firstRight, s);
            addStage(second, c.secondLeft, c.secondRight, s);
        }
        switch (stages) {
        case 1: runBoth<1>(x, n, first, second, tiny); return;
        case 2: runBoth<2>(x, n, first, second, tiny); return;
        case 4: runBoth<4>(x, n, first, second, tiny); return;
        default: break;
        }
    }
    runCascade(c.firstLeft, c.firstRight, x, n, true);
    for (int i = 0; i < n; ++i)
        x[i] = _mm_add_pd(x[i], tiny);
    runCascade(c.secondLeft, c.secondRight, x, n, true);
}

// --- the glide ---
//
// While the design glides, every frame has coefficients of its own. A run of up to kGlideRun
// frames works out every frame's coefficients (two frames per vector) from the design parameters
// of its frames, and then takes each cascade through the run with its memory in registers;
// the design parameters of the next run (a serial recursion) go along with the cascades.

constexpr int kGlideRun = 32;  // even: the coefficients are worked out two frames at a time
// The first run of a call: its parameters are worked out before anything else can run.
constexpr int kFirstGlideRun = kGlideRun / 2;

// How a frame's coefficients are kept: all five of each section (kFull); b0, b1, a1, a2 when
// b2 is b0 (low- and high-pass second-order sections); a1, a2 alone for all-pass second-order
// sections, whose b0 is a2, b1 is a1 and b2 is 1.
enum Form { kFull = 5, kSharedB2 = 4, kPoles = 2 };

// One frame's coefficients of each section, each in both lanes.
template <int N, int F>
struct GlideFrame {
    __m128d c[N][F];
};

// A section's five coefficients, read from the form F keeps them in.
template <int F>
struct Taps {
    const __m128d* c;
    __m128d b0() const { return F == kFull ? c[0] : F == kSharedB2 ? c[0] : c[1]; }
    __m128d b1() const { return F == kFull ? c[1] : F == kSharedB2 ? c[1] : c[0]; }
    __m128d b2() const { return F == kFull ? c[2] : F == kSharedB2 ? c[0] : _mm_set1_pd(1.0); }
    __m128d a1() const { return F == kFull ? c[3] : F == kSharedB2 ? c[2] : c[0]; }
    __m128d a2() const { return F == kFull ? c[4] : F == kSharedB2 ? c[3] : c[1]; }
};

// Both lanes the low or the high lane of v.
inline __m128d lowBoth(__m128d v) { return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_castpd_si128(v), 0x44)); }
inline __m128d highBoth(__m128d v) { return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_castpd_si128(v), 0xee)); }

template <int N, int F>
inline void put(GlideFrame<N, F>* frames, int s, int j, __m128d v)
{
    frames[0].c[s][j] = lowBoth(v);
    frames[1].c[s][j] = highBoth(v);
}

// The coefficients of frames [0, n) at the design parameters ks[0..n), with the operations of
// Buttwerworth::sectionAt in the same order. Frames go in pairs: when n is odd, ks[n] must be
// a valid parameter too and out[n] is written (and not used). Type is the filter type; F the
// form the sections allow (anything but kFull only when all of them are second-order).
template <int N, int Type, int F>
void glideCoefficients(const double* ks, int n, const bool* firstOrder, const double* damping,
                       GlideFrame<N, F>* out)
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    __m128d d[N];
    for (int s = 0; s < N; ++s)
        d[s] = _mm_set1_pd(damping[s]);
    for (int f = 0; f < n; f += 2) {
        const __m128d vk = _mm_load_pd(ks + f);
        const __m128d vkk = _mm_mul_pd(vk, vk);
        const __m128d twiceKkLess1 = _mm_mul_pd(two, _mm_sub_pd(vkk, one));
        for (int s = 0; s < N; ++s) {
            if (F == kFull && firstOrder[s]) {
                const __m128d norm = _mm_div_pd(one, _mm_add_pd(one, vk));
                const __m128d a1 = _mm_mul_pd(_mm_sub_pd(vk, one), norm);
                __m128d b0, b1;
                if (Type == Buttwerworth::kHighPass) {
                    b0 = norm;
                    b1 = _mm_xor_pd(norm, _mm_set1_pd(-0.0));
                } else if (Type == Buttwerworth::kAllPass) {
                    b0 = a1;
                    b1 = one;
                } else {
                    b0 = b1 = _mm_mul_pd(vk, norm);
                }
                put(out + f, s, 0, b0);
                put(out + f, s, 1, b1);
                put(out + f, s, 2, _mm_setzero_pd());
                put(out + f, s, 3, a1);
                put(out + f, s, F - 1, _mm_setzero_pd());
                continue;
            }
            const __m128d dk = _mm_mul_pd(d[s], vk);
            const __m128d norm = _mm_div_pd(one, _mm_add_pd(_mm_add_pd(one, dk), vkk));
            const __m128d a1 = _mm_mul_pd(twiceKkLess1, norm);
            const __m128d a2 = _mm_mul_pd(_mm_add_pd(_mm_sub_pd(one, dk), vkk), norm);
            if (F == kPoles) {
                put(out + f, s, 0, a1);
                put(out + f, s, 1, a2);
                continue;
            }
            __m128d b0, b1, b2;
            if (Type == Buttwerworth::kHighPass) {
                b0 = b2 = norm;
                b1 = _mm_mul_pd(_mm_set1_pd(-2.0), norm);
            } else if (Type == Buttwerworth::kAllPass) {
                b0 = a2;
                b1 = a1;
                b2 = one;
            } else {
                b0 = b2 = _mm_mul_pd(vkk, norm);
                b1 = _mm_mul_pd(two, b0);
            }
            put(out + f, s, 0, b0);
            put(out + f, s, 1, b1);
            if (F == kFull) {
                put(out + f, s, 2, b2);
                put(out + f, s, 3, a1);
                put(out + f, s, 4, a2);
            } else {
                put(out + f, s, 2, a1);
                put(out + f, s, 3, a2);
            }
        }
    }
}

// The recursion of the design parameter: from k toward target, into ks[0..room), stopping at
// the frame where k reaches target within the double's resolution (reached; count frames).
struct Recursion {
    double* ks;
    int room;
    int count;
    double k;
    double target;
    bool reached;

    // One frame's step; false once the recursion is done.
    bool step()
    {
        if (count >= room || reached)
            return false;
        const double next = k + (target - k) * Buttwerworth::kGlide;
        if (next == k) {
            reached = true;
            return false;
        }
        k = next;
        ks[count++] = k;
        return true;
    }
    void finish()
    {
        while (step()) {
        }
    }
};

// Frames x[0..n) through one cascade of N stages with each frame's coefficients, in place;
// s1, s2 the stages' memory (both channels), kept in registers over the run. One step of the
// recursion r per frame goes along: a serial chain of its own, which the cascade's arithmetic
// hides.
template <int N, int F>
void glideStages(__m128d* x, int n, const GlideFrame<N, F>* coefs, __m128d* s1, __m128d* s2, Recursion& r)
{
    __m128d m1[N], m2[N];
    for (int s = 0; s < N; ++s) {
        m1[s] = s1[s];
        m2[s] = s2[s];
    }
    Recursion local = r;
    for (int i = 0; i < n; ++i) {
        local.step();
        __m128d v = x[i];
        for (int s = 0; s < N; ++s) {
            const Taps<F> t{coefs[i].c[s]};
            v = stage(v, t.b0(), t.b1(), t.b2(), t.a1(), t.a2(), m1[s], m2[s]);
        }
        x[i] = v;
    }
    for (int s = 0; s < N; ++s) {
        s1[s] = m1[s];
        s2[s] = m2[s];
    }
    r = local;
}

// The glide over frames [start, frames) of in/out, up to the frame where the design parameter
// k reaches target (then reached is set; that frame and the ones after it take the designed
// coefficients, and are not run here). s1, s2: both cascades' memory. Returns the frame where
// it stopped; k is the last frame's design parameter.
template <int N, int Type, int F>
int glideFrames(const float* const* in, float* const* out, int start, int frames, double& k, double target,
                bool& reached, const bool* firstOrder, const double* damping, __m128d (*s1)[N], __m128d (*s2)[N])
{
    const __m128d tiny = _mm_set1_pd(1e-19);
    alignas(16) double ks[2][kGlideRun + 2];  // rows of an even length: both 16-byte aligned
    alignas(16) GlideFrame<N, F> coefs[kGlideRun];
    alignas(16) __m128d x[kGlideRun];
    int i = start;
    int cur = 0;
    Recursion r{ks[cur], std::min(kFirstGlideRun, frames - i), 0, k, target, false};
    r.finish();
    while (r.count > 0) {
        const int n = r.count;
        ks[cur][n] = ks[cur][n - 1];  // the unused lane of an odd run
        glideCoefficients<N, Type, F>(ks[cur], n, firstOrder, damping, coefs);
        // The next run's parameters go along with this run's cascades (a step per frame in
        // each, enough for a whole run after the first one).
        cur ^= 1;
        r.ks = ks[cur];
        r.room = std::min(kGlideRun, frames - i - n);
        r.count = 0;
        for (int f = 0; f < n; ++f)
            x[f] = _mm_add_pd(_mm_set_pd(static_cast<double>(in[1][i + f]), static_cast<double>(in[0][i + f])), tiny);
        glideStages<N, F>(x, n, coefs, s1[0], s2[0], r);
        for (int f = 0; f < n; ++f)
            x[f] = _mm_add_pd(x[f], tiny);
        glideStages<N, F>(x, n, coefs, s1[1], s2[1], r);
        r.finish();
        for (int f = 0; f < n; ++f) {
            const __m128 v = _mm_cvtpd_ps(x[f]);
            _mm_store_ss(out[0] + i + f, v);
            _mm_store_ss(out[1] + i + f, _mm_shuffle_ps(v, v, 1));
        }
        i += n;
    }
    k = r.k;
    reached = r.reached;
    return i;
}

} // namespace

template <int N>
int Buttwerworth::glideRun(Buttwerworth& left, Buttwerworth& right, const float* const* in, float* const* out,
                           int start, int frames)
{
    iir::BiquadCascade* cascades[2][2] = {{left.m_first.get(), right.m_first.get()},
                                          {left.m_second.get(), right.m_second.get()}};
    bool firstOrder[N];
    double damping[N];
    bool allSecond = true;
    for (int s = 0; s < N; ++s) {
        firstOrder[s] = left.m_shapes[s].firstOrder;
        damping[s] = left.m_shapes[s].damping;
        allSecond = allSecond && !firstOrder[s];
    }
    using Run = int (*)(const float* const*, float* const*, int, int, double&, double, bool&, const bool*,
                        const double*, __m128d(*)[N], __m128d(*)[N]);
    Run run;
    if (left.m_type == kHighPass)
        run = allSecond ? glideFrames<N, kHighPass, kSharedB2> : glideFrames<N, kHighPass, kFull>;
    else if (left.m_type == kAllPass)
        run = allSecond ? glideFrames<N, kAllPass, kPoles> : glideFrames<N, kAllPass, kFull>;
    else
        run = allSecond ? glideFrames<N, kLowPass, kSharedB2> : glideFrames<N, kLowPass, kFull>;

    __m128d s1[2][N], s2[2][N];
    for (int j = 0; j < 2; ++j)
        for (int s = 0; s < N; ++s) {
            s1[j][s] = _mm_set_pd(cascades[j][1]->memory1()[s], cascades[j][0]->memory1()[s]);
            s2[j][s] = _mm_set_pd(cascades[j][1]->memory2()[s], cascades[j][0]->memory2()[s]);
        }
    const double target = left.m_targetK;
    double k = left.m_glideK;
    bool reached = false;
    const int end = run(in, out, start, frames, k, target, reached, firstOrder, damping, s1, s2);
    for (int j = 0; j < 2; ++j)
        for (int s = 0; s < N; ++s) {
            _mm_storel_pd(cascades[j][0]->memory1() + s, s1[j][s]);
            _mm_storeh_pd(cascades[j][1]->memory1() + s, s1[j][s]);
            _mm_storel_pd(cascades[j][0]->memory2() + s, s2[j][s]);
            _mm_storeh_pd(cascades[j][1]->memory2() + s, s2[j][s]);
        }
    // The current coefficients as the reference path leaves them.
    left.touch();
    if (reached) {
        left.m_glideK = target;
        left.m_gliding = false;
        left.m_first->takeDesigned();
        left.m_second->takeDesigned();
    } else {
        left.m_glideK = k;
        left.setCoefficientsAt(k);
    }
    return end - start;
}

void Buttwerworth::takeJump()
{
    if (!m_jump)
        return;
    touch();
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
    // The glide works out both sides' coefficients from this side's section shapes: they must be
    // the other's too (a shape is read back from the latest design, so two sides with different
    // design histories can differ in its last bits).
    const int shapes = std::min(m_first->getNumStages(), kTableStages);
    for (int s = 0; s < shapes; ++s)
        if (m_shapes[s].firstOrder != other.m_shapes[s].firstOrder || m_shapes[s].damping != other.m_shapes[s].damping)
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
    touch();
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

bool Buttwerworth::pipelinesWith(Buttwerworth& other)
{
    if (m_pairCheck.other == &other && m_pairCheck.mine == m_revision && m_pairCheck.theirs == other.m_revision)
        return true;
    if (!runsLike(other))
        return false;
    // A pending jump takes the design at once, as the pair's own run would.
    takeJump();
    other.takeJump();
    if (m_gliding || m_first->getNumStages() != m_second->getNumStages() || m_first->getNumStages() < 1 ||
        m_first->getNumStages() > kMaxStages || !runsEveryStage(*m_first) || !runsEveryStage(*m_second))
        return false;
    m_pairCheck = {&other, m_revision, other.m_revision};
    return true;
}

void Buttwerworth::processSeries(ButtwerworthStereo& first, ButtwerworthStereo& second, float* const* io, int frames)
{
    if (frames <= 0)
        return;
    if (frames < kPipelineMinFrames || !first.left.pipelinesWith(first.right) ||
        !second.left.pipelinesWith(second.right)) {
        first.processBuffer(io, io, frames);
        second.processBuffer(io, io, frames);
        return;
    }
    const Cascades pairs[2] = {{*first.left.m_first, *first.right.m_first, *first.left.m_second, *first.right.m_second},
                               {*second.left.m_first, *second.right.m_first, *second.left.m_second,
                                *second.right.m_second}};
    const PipelineForm form =
        pipelineForm(2 * (first.left.m_first->getNumStages() + second.left.m_first->getNumStages()));
    // The rows laid out for the last run hold while neither left filter (whose coefficients
    // both sides run) has changed since.
    SeriesRows& rows = first.left.m_seriesRows;
    const bool valid = rows.second == &second.left && rows.mine == first.left.m_revision &&
                       rows.theirs == second.left.m_revision && rows.form == form;
    if (!runPipelined(pairs, 2, io, io, frames, form, rows.rows, valid)) {
        // A layout the pipelined form has no steps for: each pair on its own.
        rows.second = nullptr;
        first.processBuffer(io, io, frames);
        second.processBuffer(io, io, frames);
        return;
    }
    rows.second = &second.left;
    rows.mine = first.left.m_revision;
    rows.theirs = second.left.m_revision;
    rows.form = form;
}

void Buttwerworth::processPair(Buttwerworth& left, Buttwerworth& right, const float* const* in, float* const* out,
                               int frames)
{
    if (frames <= 0)
        return;
    if (!left.runsLike(right)) {
        left.touch();
        right.touch();
        left.processBuffer(in[0], out[0], frames);
        right.processBuffer(in[1], out[1], frames);
        return;
    }
    left.takeJump();
    const __m128d tiny = _mm_set1_pd(1e-19);
    alignas(16) __m128d x[kRun];
    int done = 0;
    bool pipelined = true;  // until the pipelined form turns a layout down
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
        const Cascades cascades{*left.m_first, *right.m_first, *left.m_second, *right.m_second};
        if (pipelined && !left.m_gliding && frames - done >= kPipelineMinFrames && pipelines(cascades)) {
            const float* from[2] = {in[0] + done, in[1] + done};
            float* to[2] = {out[0] + done, out[1] + done};
            // The rows laid out for the last run hold while the left filter (whose coefficients
            // both sides run) has not changed since.
            const PipelineForm form = pipelineForm(2 * left.m_first->getNumStages());
            PairRows& rows = left.m_pairRows;
            const bool valid = rows.revision == left.m_revision && rows.form == form;
            if (runPipelined(&cascades, 1, from, to, frames - done, form, rows.rows, valid)) {
                rows.revision = left.m_revision;
                rows.form = form;
                break;
            }
            rows.form = -1;
            pipelined = false;
        }
        // Other stage counts glide one sample at a time.
        const int n = left.m_gliding ? 1 : std::min(kRun, frames - done);
        if (left.m_gliding)
            left.advanceGlide();
        for (int i = 0; i < n; ++i)
            x[i] = _mm_add_pd(_mm_set_pd(static_cast<double>(in[1][done + i]), static_cast<double>(in[0][done + i])), tiny);
        runCascades(cascades, x, n, tiny);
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
