// The voice filters: 18 types built from a state-variable stage, a four-stage ladder, a short
// feed-forward comb and insert stages, run per sample with the filter envelope.
#include "sarn/engine/VoiceRender.h"

#include <algorithm>
#include <cmath>

using namespace sarnvoice;

namespace {

// Filter state layout in VoiceSlot::m_fFilterState.
enum : int {
    // Each low slot must be directly followed by its band slot, since sv finds the pair from the
    // first index alone.
    kSv1Low = 0, kSv1Band = 1, kSv2Low = 2, kSv2Band = 3,
    kLd1 = 4, kLd2 = 5, kLd3 = 6, kLd4 = 7, kLdOut = 8, kZPrev = 9,
};

struct Sv {
    float low, band, high, notch;
};

// One state-variable step, updating the stored low and band in place. The order matters: high uses
// the old low and band, band uses the new high, and low uses the new band. From zero state with x
// = 1, g = 0.5 and d = 1, high is 1, band 0.5 and low 0.25.
inline Sv sv(float x, float g, float d, float* st, int at)
{
    float& low = st[at];
    float& band = st[at + 1];
    const float high = x - low - d * band;
    band += g * high;
    low += g * band;
    return {low, band, high, x - band};
}

// Four-stage ladder: returns y, the value after all four stages; two gets the value after two.
inline float ladder(float u, float G, float* st, float* two = nullptr)
{
    const float P = G + 1.0f;
    // Adding a times a stage's old value to its new one raises a steady level by 1 + a. At G = 0
    // that is about 1.84 after two stages and 3.39 after four, which is why callers scale the
    // input down.
    const float a = 0.3569f - 0.0742f * G;
    // The old values are copied first because every later stage needs the previous sample of the
    // one before it.
    const float s1o = st[kLd1], s2o = st[kLd2], s3o = st[kLd3], s4o = st[kLd4];
    const float s1 = u * P - G * s1o;
    const float s2 = (s1o * a + s1) * P - G * s2o;
    const float s3 = (s2o * a + s2) * P - G * s3o;
    const float s4 = (s3o * a + s3) * P - G * s4o;
    st[kLd1] = s1;
    st[kLd2] = s2;
    st[kLd3] = s3;
    st[kLd4] = s4;
    if (two)
        *two = s2o * a + s2;
    return a * s4o + s4;
}

// The ladders' feedback in FM Mode 2: z - z^3/12 with z = clamp(y, -2, 2).
inline float softClip(float y)
{
    // The curve is flat where the clamp takes over: at z = 2 it gives 2 - 8/12 = 1.33 with slope
    // 0, so there is no corner.
    const float z = std::clamp(y, -2.0f, 2.0f);
    return z - z * z * z / 12.0f;
}

// Runs body(i, p) for every sample with the cutoff position p (x 2,048) after the filter
// envelope's step for that sample.
template <typename Body>
void filterLoop(VoiceSlot& v, const FilterSetup& f, const EnvCoefs& c, int n, const float* fm, Body&& body)
{
    // The attack works on x, the distance left to 1, which shrinks by a factor per sample. With
    // cAf = 0.5 from silence fe runs 0.5, 0.75, 0.875, 0.9375, and the last value passes 0.9 and
    // starts the decay.
    float fe = v.m_fFltEnv, x = 1.0f - fe, cp = f.cStart;
    int stage = v.m_nFltStage;
    for (int i = 0; i < n; ++i) {
        switch (stage) {
        case 0:
            x *= c.cAf;
            fe = 1.0f - x;
            if (fe >= 0.9f)
                stage = 1;
            break;
        case 1:
            // Decay multiplies while fe is above Sf, so the held level can end slightly below it.
            // Stage 2 then holds through the default case.
            if (c.Sf < fe)
                fe *= c.cDf;
            else
                stage = 2;
            break;
        case 3: fe *= c.cRf; break;
        default: break;
        }
        // The buffer fm is read only when f.fm2 is set. With fe = 0.5, envAmt = 0.4 and cp = 0.3
        // the position is 0.5 x 2,048 = 1,024.
        const float p = (fe * f.envAmt + cp + (f.fm2 ? fm[i] : 0.0f)) * 2048.0f;
        cp += f.cStep;
        body(i, p);
    }
    // Tiny values become exactly 0 so a release does not run on into denormals, and a non-finite
    // envelope restarts from 0 instead of persisting into the next slice.
    v.m_fFltEnv = (fe < 1e-8f || !std::isfinite(fe)) ? 0.0f : fe;
    v.m_nFltStage = static_cast<uint8_t>(stage);
}

} // namespace

float sarnvoice::ReadTanh(const float* T, float v)
{
    const float av = std::fabs(v);
    float t;
    // Written as a negated test so that a NaN also takes this branch and never reaches the index
    // cast.
    if (!(av < 4095.0f / 4096.0f)) {
        t = T[4095];
    } else {
        const float pos = av * 4096.0f;
        // The position is rounded to 1/1024 before the cut, so 10.9996 gives j = 11; the clamp
        // below then turns the slightly negative fraction into 0. The limit 4094 keeps j + 1
        // within the table.
        const int j = std::min(static_cast<int>(std::floor(pos * 1024.0f + 0.5f) / 1024.0f), 4094);
        const float fr = std::clamp(pos - static_cast<float>(j), 0.0f, 1.0f);
        t = (1.0f - fr) * T[j] + fr * T[j + 1];
    }
    return v < 0.0f ? -t : t;
}

void sarnvoice::RunFilterInsert(SarnEngine& e, VoiceSlot& v, const FilterSetup& f, int n, float* A)
{
    // Types 2, 4 and 6 change A in place here, and RunFilter's default low-pass then works on the
    // result, so this has to run first.
    const float O = f.offset;
    switch (f.type) {
    case 2: {
        const float D = e.calcExpScale(O, 0.0125f, 1.0f);
        for (int i = 0; i < n; ++i)
            A[i] = ReadTanh(e.m_fTanhTab, D * A[i]);
        break;
    }
    case 4: {
        // Cuts the signal to multiples of 1/q: with q = 4 a sample of 0.9 becomes 0.75. A higher
        // offset lowers q and makes the steps coarser.
        const float q = e.calcExpScale(1.0f - O, 0.75f, 512.0f);
        for (int i = 0; i < n; ++i)
            A[i] = std::trunc(q * A[i]) / q;
        break;
    }
    case 6: {
        float a1, b0;
        // The corner follows the oscillator's frequency, from 1/16 to 16 times f.osc1Hz. The last
        // input and output live in m_fNoiseState[2] and [3], so the filter carries on across
        // slices.
        e.calcHp1(e.calcExpScale(O, 1.0f / 16.0f, 16.0f) * f.osc1Hz, &a1, &b0);
        float xp = v.m_fNoiseState[2], yp = v.m_fNoiseState[3];
        for (int i = 0; i < n; ++i) {
            const float y = (A[i] - xp) * b0 - yp * a1;
            xp = A[i];
            yp = y;
            A[i] = y;
        }
        v.m_fNoiseState[2] = xp;
        v.m_fNoiseState[3] = yp;
        break;
    }
    default: break;
    }
}

void sarnvoice::RunFilter(SarnEngine& e, VoiceSlot& v, const FilterSetup& f, const EnvCoefs& c, int n, float* A,
                          const float* B, const float* fm)
{
    float* st = v.m_fFilterState;
    const float* g = e.m_fPwFreq.data();
    const float* G = e.m_fPwFreq9.data();
    const float R = f.reso, d = 1.0f - 0.9f * R, O = f.offset;
    const int maxIdx = std::clamp(e.m_nMaxCutoffIdx, 0, 2253);

    switch (f.type) {
    case 1:
        filterLoop(v, f, c, n, fm, [&](int i, float p) {
            const float gk = g[CutoffIndex(p, 2047)];
            A[i] = sv(sv(A[i], gk, d, st, kSv1Low).low, gk, d, st, kSv2Low).low;
        });
        break;
    case 3: {
        const float r3 = e.calcExpScale(O, 0.25f, 4.0f);
        const float fbk = std::min(0.95f * R, 1.0f);
        const float L = f.combL;
        // The phase is advanced per sample only where that may matter; otherwise one step of n x
        // combInc after the loop ends at the same phase.
        const bool perSample = L > 1e-7f || f.fm2;
        const float* lfo3 = e.m_pLfoTab[2].data();
        const float* comb = e.m_fPwFreqComb.data();
        float* buf = v.m_fCombBuf;
        int w = v.m_nCombPos & 255;
        filterLoop(v, f, c, n, fm, [&](int i, float p) {
            float D = comb[CutoffIndex(p, 2048)];
            if (L > 1e-7f)
                D += L * lfo3[v.m_dwCombLfoPhase >> 21];
            // With a 256-sample ring, a delay of 255 reads back to the slot at w, which still
            // holds its oldest sample because the new one is written only after the read.
            D = std::clamp(D, 2.0f, 255.0f);
            const int Di = static_cast<int>(std::floor(D * 1024.0f + 0.5f) / 1024.0f);
            const float fr = D - static_cast<float>(Di);
            const float x = A[i];
            const float y0 = fr * buf[(w - Di - 1) & 255] + (1.0f - fr) * buf[(w - Di) & 255];
            buf[w] = x;
            w = (w + 1) & 255;
            const float y = ladder((y0 + x) * 0.35f - st[kLdOut] * fbk, G[CutoffIndex(p * r3, 2048)], st);
            st[kLdOut] = y;
            A[i] = y;
            if (perSample)
                v.m_dwCombLfoPhase += f.combInc;
        });
        v.m_nCombPos = w;
        if (!perSample)
            v.m_dwCombLfoPhase += f.combInc * static_cast<uint32_t>(n);
        break;
    }
    case 5:
    case 7:
    case 17: {
        const bool two = f.type == 17;
        const float in = two ? 0.5f : 0.35f;
        filterLoop(v, f, c, n, fm, [&](int i, float p) {
            const float fb = f.fm2 ? softClip(st[kLdOut]) : st[kLdOut];
            float y2;
            const float y = ladder(in * A[i] - fb * R * 0.95f, G[CutoffIndex(p, maxIdx)], st, &y2);
            st[kLdOut] = y;
            // Type 17 outputs the level after two stages, yet its feedback still comes from all
            // four.
            A[i] = two ? y2 : y;
        });
        break;
    }
    case 8: {
        const float rb = e.calcExpScale(O, 0.25f, 4.0f);
        const float fbk = std::min(0.96f * R, 1.0f);
        filterLoop(v, f, c, n, fm, [&](int i, float p) {
            const float y = ladder(0.025f * A[i] - st[kZPrev] * fbk, G[CutoffIndex(p, 2048)], st);
            st[kLdOut] = y;
            // The feedback is taken after the table, which bounds it however strong the ladder's
            // output gets. The factor 1/16 is undone after the low-pass that follows.
            const float z = ReadTanh(e.m_fTanhTab, y) * (1.0f / 16.0f);
            st[kZPrev] = z;
            A[i] = sv(z, g[CutoffIndex(p * rb, 2048)], d, st, kSv1Low).low * 16.0f;
        });
        break;
    }
    case 9:
    case 10:
    case 11: {
        // Both scales give 1 at the centre, so the second cutoff moves without a jump: down to
        // half at O = 0 and up to four times at O = 1.
        const float r2 = O > 0.5f ? e.calcExpScale(O, 0.25f, 4.0f) : e.calcExpScale(O, 0.5f, 2.0f);
        const bool bypass = f.type != 10 && O >= 0.999f;
        const int type = f.type;
        filterLoop(v, f, c, n, fm, [&](int i, float p) {
            const Sv s = sv(A[i], g[CutoffIndex(p, 2047)], d, st, kSv1Low);
            const float first = type == 9 ? s.band : (type == 10 ? s.notch : s.high);
            A[i] = bypass ? first : sv(first, g[CutoffIndex(p * r2, 2047)], d, st, kSv2Low).low;
        });
        break;
    }
    case 12:
    case 13:
    case 14:
    case 15: {
        const float rs = e.calcExpScale(O, 0.5f, 2.0f);
        const int type = f.type;
        filterLoop(v, f, c, n, fm, [&](int i, float p) {
            const Sv s = sv(A[i], g[CutoffIndex(p, 2047)], d, st, kSv1Low);
            const float a = type == 12 ? s.low : (type == 13 ? s.band : (type == 14 ? s.notch : s.high));
            // B passes through its own low-pass, with separate state, and is added to the chosen
            // output of A.
            A[i] = a + sv(B[i], g[CutoffIndex(p * rs, 2047)], d, st, kSv2Low).low;
        });
        break;
    }
    case 16: {
        const float o = 2.0f * O;
        // The weights add up to 1 and fade from low through band to high: O = 0.25 gives half low
        // and half band, O = 0.75 half band and half high.
        const float wh = std::max(o - 1.0f, 0.0f), wb = O < 0.5f ? o : 2.0f - o, wl = std::max(1.0f - o, 0.0f);
        filterLoop(v, f, c, n, fm, [&](int i, float p) {
            const Sv s = sv(A[i], g[CutoffIndex(p, 2047)], d, st, kSv1Low);
            A[i] = s.high * wh + s.band * wb + s.low * wl;
        });
        break;
    }
    default: // 0, and 2, 4, 6 after their inserts
        filterLoop(v, f, c, n, fm, [&](int i, float p) {
            A[i] = sv(A[i], g[CutoffIndex(p, 2047)], d, st, kSv1Low).low;
        });
        break;
    }
}

void sarnvoice::RunSaturation(const SarnEngine& e, const FilterSetup& f, int n, float* A)
{
    const float O = f.offset;
    // Only the lower half of the scale is used, so the drive at O = 1 is 8 x 0.020625 = 0.165.
    const float Dsat = Module::calcExpScale(O * 0.5f, 1.0f, 64.0f) * 0.020625f;
    const float* T = e.m_fTanhTab;
    for (int i = 0; i < n; ++i) {
        const float y = A[i];
        const float u = Dsat * y;
        const float au = std::fabs(u) * 16777216.0f;
        float t;
        if (!(au < 16777216.0f)) {
            t = T[4096];
        } else {
            // In this 24-bit fixed-point value the upper bits are the table index and the low 12
            // the fraction: u = 0.5 gives index 2048, fraction 0. The largest index is 4095, so
            // the entry after it is the table's last.
            const int k = static_cast<int>(au);
            const float fr = static_cast<float>(k & 4095) / 4096.0f;
            t = (1.0f - fr) * T[k >> 12] + fr * T[(k >> 12) + 1];
        }
        A[i] = y * (1.0f - O) + (u < 0.0f ? -t : t) * O;
    }
}

void sarnvoice::FlushFilterState(VoiceSlot& v)
{
    // The negated test also catches NaN, which would otherwise feed back through the state for
    // good. Clearing values within 1e-9 of zero keeps decaying filters out of denormals.
    for (float& s : v.m_fFilterState)
        if (!(s < -1e-9f || s > 1e-9f))
            s = 0.0f;
    for (float& s : v.m_fNoiseState)
        if (!(s < -1e-9f || s > 1e-9f))
            s = 0.0f;
}
