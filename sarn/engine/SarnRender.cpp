// The voice renderer's frame: the slice prologue, the voice scan, one voice's order of work,
// the envelopes, panning, level and FX share, the output stage and the slice epilogue.
#include "sarn/engine/VoiceRender.h"

#include <algorithm>
#include <cmath>

using namespace sarnvoice;

namespace {

// Lays a ramp towards target over n frames. A current value below -1 means none has been set yet,
// so it jumps there without a slope; otherwise 0.2 to 0.5 over 300 frames gives a step of 0.001.
// The caller advances the value.
void setRamp(float target, float& now, float& step, int n)
{
    if (now < -1.0f) {
        now = target;
        step = 0.0f;
    } else {
        step = (target - now) / static_cast<float>(n);
    }
}

// LFO phase step per frame, with 2^32 as one cycle. The negated test turns NaN as well as zero and
// negative rates into 0, and the cap at half a cycle keeps the cast in range.
uint32_t lfoIncrement(const SarnEngine& e, int k)
{
    const double inc = static_cast<double>(e.m_fLfoFreq[k]) * e.m_fVoicePhaseIncPerHz;
    if (!(inc > 0.0))
        return 0;
    return inc >= 2147483648.0 ? 0x80000000u : static_cast<uint32_t>(inc);
}

// The mod envelope over one slice (only for voices whose matrix reads it).
void advanceModEnv(VoiceSlot& v, const EnvCoefs& c, int n)
{
    float m = v.m_fModEnv;
    int i = 0;
    if (v.m_nModStage == 0) {
        for (; i < n; ++i) {
            m += c.r;
            if (m >= 1.0f) {
                m = 1.0f;
                v.m_nModStage = 1;
                ++i;
                break;
            }
        }
    }
    if (v.m_nModStage == 1) {
        for (; i < n; ++i) {
            // Tested before multiplying, so the level that stage 2 holds is the first one below
            // the sustain value, not that value itself.
            if (m < c.Sm) {
                v.m_nModStage = 2;
                break;
            }
            m *= c.cDm;
        }
    } else if (v.m_nModStage == 3) {
        for (int k = 0; k < n; ++k)
            m *= c.cRm;
    }
    if (v.m_nModStage != 0 && m < 1e-8f)
        m = 0.0f;
    v.m_fModEnv = m;
}

// A voice whose amplitude has died: free, with its filter state, envelopes and ramps cleared.
void freeVoice(VoiceSlot& v)
{
    v.m_bActive = 0;
    std::fill(std::begin(v.m_fFilterState), std::end(v.m_fFilterState), 0.0f);
    std::fill(std::begin(v.m_fNoiseState), std::end(v.m_fNoiseState), 0.0f);
    v.m_fAmpEnv = v.m_fFltEnv = v.m_fModEnv = 0.0f;
    // These negative values mean "no previous value": the next note's first slice then starts at
    // its own gain and cutoff instead of ramping from this note's. The LFO phases are left alone
    // on purpose of RenderSlice, which keeps them running.
    v.m_fPrevGainL = v.m_fPrevGainR = v.m_fPrevInc1 = v.m_fPrevInc2 = -1.0f;
    v.m_fPrevSend = 0.0f;
    v.m_fPrevCutoff = v.m_fPrevMix = v.m_fPrevOsc3 = v.m_fPrevFm = v.m_fPrevRing = -1000.0f;
}

// Adds n frames of one voice to the outputs. The order matters: the matrix needs the LFO values,
// the coefficients need the matrix, and the release switch comes before the filter so that its
// envelope already releases in this slice. Each stored previous value is replaced only after its
// ramp was built from it.
void renderVoice(SarnEngine& e, VoiceSlot& v, int n, float** main, float** aux)
{
    const bool first = v.m_nAge == 0;
    const float fs = static_cast<float>(e.m_dSamplingFrequency);

    // 1. LFO values at the voice's phases, sample-and-hold draws, fade-ins.
    LfoValues lfo;
    for (int k = 0; k < 3; ++k) {
        lfo.inc[k] = lfoIncrement(e, k);
        if (e.m_nLfoShape[k] < 3) {
            lfo.raw[k] = e.m_pLfoTab[k][v.m_dwLfoPhase[k] >> 21];
        } else {
            // 64 bits keep the carry, so a phase wrap within the slice shows as a value past 2^32.
            // That draws a new random value, at most one per slice however fast the LFO runs.
            const uint64_t end = static_cast<uint64_t>(v.m_dwLfoPhase[k]) + static_cast<uint64_t>(lfo.inc[k]) * n;
            if (first || end >= 0x100000000ull)
                v.m_fSahValue[k] = static_cast<float>(2.0 * e.Random() / 2147483648.0 - 1.0);
            v.m_fSahSmooth[k] += (v.m_fSahValue[k] - v.m_fSahSmooth[k]) * e.m_fLfoGlide[k];
            lfo.raw[k] = v.m_fSahSmooth[k];
        }
        const float fade = e.m_fLfoFade[k];
        lfo.fade[k] = fade > 0.0f ? std::min(1.0f, static_cast<float>(v.m_nAge) / (fade * fs)) : 1.0f;
    }

    // 2. Both passes of the modulation matrix.
    VoiceMod m;
    EvaluateVoiceMatrix(e, v, lfo, m);
    if (m.lfoRateMod)
        for (int k = 0; k < 3; ++k)
            if (e.m_bLfoSync[k])
                lfo.inc[k] = lfoIncrement(e, k);

    // 3. Envelope coefficients and the note-start rules.
    const EnvCoefs c = MakeEnvCoefs(e, m);
    if (first && m.usesModEnv && c.modAttackIdx == 0) {
        v.m_fModEnv = 1.0f;
        v.m_nModStage = 1;
    }
    if (first && m.spikeHard && c.fltAttackIdx == 0) {
        v.m_fFltEnv = 1.0f;
        v.m_nFltStage = 1;
    }

    // 4. Oscillators into the voice buffers.
    float* A = e.m_fScratchA.data();
    float* B = e.m_fScratchB.data();
    float* fm = e.m_fFilterFm.data();
    const float osc1Hz = RenderOscillators(e, v, m, n, A, B, fm);

    FilterSetup f;
    f.type = v.m_nFilterType;
    // Pitch counts 1/128 semitones, so a tracking amount of 1 adds 0.005 per semitone: note 60 is
    // 7680 and adds 0.3.
    const float target = e.m_fCutoffNow + static_cast<float>(m.cutoff)
                         + static_cast<float>(m.keyTrackFilter) * v.m_fPitch * (0.005f / 128.0f);
    f.cStart = v.m_fPrevCutoff <= -999.0f ? target : v.m_fPrevCutoff;
    // Two slopes add up: the way from the last slice's end to this target, and the block's own
    // cutoff ramp. As m_fCutoffNow is the ramp's value at the slice start, the end point meets the
    // next slice's target while the modulation stays the same.
    f.cStep = (target - f.cStart) / static_cast<float>(n) + e.m_fCutoffStep;
    f.envAmt = e.m_fFilterEnvAmt + static_cast<float>(m.envAmt);
    f.reso = std::clamp(e.m_fResonance + static_cast<float>(m.reso), 0.0f, 1.0f);
    f.offset = static_cast<float>(m.offset);
    f.fm2 = e.m_nFmMode == 2;
    f.osc1Hz = osc1Hz;
    f.combL = e.m_fCombMod * e.m_fCombScale * 4.0f;
    f.combInc = lfo.inc[2];

    // 5. Insert stages.
    if (f.type == 2 || f.type == 4 || f.type == 6)
        RunFilterInsert(e, v, f, n, A);
    // 6. A released voice puts all three envelopes into release.
    if (v.m_bReleased)
        v.m_nAmpStage = v.m_nFltStage = v.m_nModStage = 3;
    // 7. Filter with its envelope per sample.
    RunFilter(e, v, f, c, n, A, B, fm);
    FlushFilterState(v);
    v.m_fPrevCutoff = f.cStart + f.cStep * static_cast<float>(n);
    if (!std::isfinite(v.m_fPrevCutoff))
        v.m_fPrevCutoff = -1000.0f;
    // 8. Mod envelope.
    if (m.usesModEnv)
        advanceModEnv(v, c, n);
    // 9. Saturation of type 5.
    if (f.type == 5)
        RunSaturation(e, f, n, A);

    // Pan, level and FX share.
    const int L = std::clamp(e.m_nVoices.load(std::memory_order_relaxed), 1, 8);
    const int h = L / 2, layer = v.m_nLayer;
    const double spread = m.spread;
    double p;
    // An even count has no centre layer: with 4 layers k is 1, 2, -1, -2, which gives half and
    // full spread on either side. With 3 layers the positions are -spread, 0 and +spread.
    if (L % 2 == 0) {
        const int k = layer < h ? layer + 1 : h - 1 - layer;
        p = k * spread / h;
    } else {
        p = (layer - h) * spread;
    }
    const double pan = std::clamp(p + m.pan, -1.0, 1.0);
    double gL = pan > 0.0 ? 1.0 - pan : 1.0;
    double gR = pan < 0.0 ? 1.0 + pan : 1.0;
    const double vol = std::max(m.volume, -1.0);
    // The volume law is a square: -1 is silence, -0.5 gives 0.25, 0 gives 1 and 1 gives 4.
    const double level = (1.0 + vol) * (1.0 + vol) * m.lfo3Amp * m.level;
    gL *= level;
    gR *= level;
    if (e.m_bUnison && !(layer >= 0 && layer < 8 && e.m_bUnisonOn[layer]))
        gL = gR = 0.0;
    const float newL = std::isfinite(gL) ? static_cast<float>(gL) : 0.0f;
    const float newR = std::isfinite(gR) ? static_cast<float>(gR) : 0.0f;
    const float newS = static_cast<float>(std::clamp(m.send, 0.0, 1.0));

    // 10. Output stage with the amplitude envelope per sample.
    float gl = newL, gr = newR, s = newS, dl = 0.0f, dr = 0.0f, ds = 0.0f;
    if (!(v.m_fPrevGainL < 0.0f)) {
        const float inv = 1.0f / static_cast<float>(n);
        gl = v.m_fPrevGainL;
        gr = v.m_fPrevGainR;
        s = v.m_fPrevSend;
        dl = (newL - gl) * inv;
        dr = (newR - gr) * inv;
        ds = (newS - s) * inv;
    }
    const float* spikeTab = m.spikeHard ? e.m_fSpikeHard.data() : e.m_fSpikeSoft.data();
    const float spike = static_cast<float>(m.spike);
    const int64_t spikeLen = std::min<int64_t>(e.m_nSpikeLen, SarnEngine::kFrameBuf);
    const int64_t hold = c.hold;
    const int64_t age = v.m_nAge;
    float a = v.m_fAmpEnv, x = 1.0f - a;
    int stage = v.m_nAmpStage;
    float* m0 = main[0];
    float* m1 = main[1];
    float* a0 = aux[0];
    float* a1 = aux[1];
    // Attack shrinks the distance x to 1 by cA per frame and ends at 0.9, not at 1. After that the
    // level stands still until the voice is hold frames old, and a release waits for this too.
    // Decay stops at the first level below S, so a high sustain ends it after a single step.
    for (int i = 0; i < n; ++i) {
        if (stage == 0) {
            x *= c.cA;
            a = 1.0f - x;
            if (a >= 0.9f)
                stage = 1;
        } else if (age + i >= hold) {
            a *= stage == 1 ? c.cD : (stage == 2 ? 1.0f : c.cR);
            if (a < c.S && stage != 3)
                stage = 2;
        }
        const float in = A[i];
        float y = in * a;
        if (age + i < spikeLen)
            y += in * spikeTab[age + i] * spike;
        const float l = y * gl, r = y * gr;
        // The share s goes to main and the rest to aux, so s = 1 leaves nothing for aux. Voices
        // add up in buffers that RenderSlice has cleared.
        m0[i] += l * s;
        m1[i] += r * s;
        a0[i] += l * (1.0f - s);
        a1[i] += r * (1.0f - s);
        gl += dl;
        gr += dr;
        s += ds;
    }
    // A non-finite level becomes 0, which falls under the limit below and so frees the voice and
    // clears its filter state.
    v.m_fAmpEnv = std::isfinite(a) ? a : 0.0f;
    v.m_nAmpStage = static_cast<uint8_t>(stage);

    // 11. Store the slice's values; free the voice when its amplitude has died.
    v.m_fPrevGainL = newL;
    v.m_fPrevGainR = newR;
    v.m_fPrevSend = newS;
    for (int k = 0; k < 3; ++k)
        v.m_dwLfoPhase[k] += lfo.inc[k] * static_cast<uint32_t>(n);
    // The age stops near the top of its range, because a wrap to 0 would look like a new note.
    v.m_nAge = v.m_nAge > 0xFFFFFF00u ? v.m_nAge : v.m_nAge + static_cast<uint32_t>(n);
    if (v.m_fAmpEnv < 1e-9f)
        freeVoice(v);
}

} // namespace

// Belongs before the slices of a block, with n as the length of the whole block: the ramps laid
// here are moved on by RenderSlice, slice by slice.
void SarnEngine::BeginBlock(int n)
{
    m_nSlicePos = 0;
    n = std::max(n, 1);
    setRamp(m_fCutoff, m_fCutoffNow, m_fCutoffStep, n);
    setRamp(m_fOscFm, m_fFmNow, m_fFmStep, n);
    setRamp(m_fPulseWidth, m_fPwNow, m_fPwStep, n);
}

// Returns 1 when voices were rendered and 0 for silence. It renders at most kMaxSlice frames and
// does not report a cut, so the caller has to split longer blocks. With n <= 0 the outputs are not
// even cleared.
int SarnEngine::RenderSlice(int n, float** main, float** aux, int)
{
    if (n <= 0)
        return 0;
    n = std::min(n, kMaxSlice);

    // 1. Mod wheel smoothing.
    m_dModWheel = (1.0 - m_dModWheelSmooth) * m_dModWheel + m_dModWheelSmooth * m_dModWheelTarget;
    if (m_dModWheel < 1e-5)
        m_dModWheel = 0.0;
    // 2. Pitch bend smoothing, in 1/128 semitone.
    const int t = std::clamp(m_iBendTarget, -8192, 8191);
    const int k = m_iBendSmoothK;
    // Weights are in 1/128: from 0 towards 8191 with k = 32, w is 262112 and the new value 2047.
    // The division drops the fraction, so the approach can stop short: 8188 yields 8188 again.
    const int w = (128 - k) * m_iBendSmooth + k * t;
    m_iBendSmooth = w / 128;
    const int range = w < -127 ? m_nBendDown : m_nBendUp;
    m_iBend = m_iBendSmooth * range * 128 / 8192;
    // 3, 4. Clear the filter-FM buffer and the four outputs.
    std::fill(m_fFilterFm.begin(), m_fFilterFm.end(), 0.0f);
    for (float* b : {main[0], main[1], aux[0], aux[1]})
        std::fill(b, b + n, 0.0f);
    // 5. Nothing sounds: only the frame position moves.
    const int poly = std::clamp(m_nPolyphony, 1, kMaxVoices);
    bool any = false;
    for (int v = 0; v < poly && !any; ++v)
        any = m_voices[v].m_bActive != 0;
    if (!any) {
        m_nSlicePos += n;
        return 0;
    }
    // 6. Synced LFOs follow the tempo within one slice.
    for (int j = 0; j < 3; ++j)
        if (m_bLfoSync[j])
            RecalcLfoRate(j, m_fLfoRate[j]);

    // Voice scan: a free slot only runs its LFO phases.
    for (int v = 0; v < poly; ++v) {
        VoiceSlot& s = m_voices[v];
        if (s.m_bActive) {
            renderVoice(*this, s, n, main, aux);
        } else {
            for (int j = 0; j < 3; ++j)
                s.m_dwLfoPhase[j] += lfoIncrement(*this, j) * static_cast<uint32_t>(n);
        }
    }

    // Epilogue.
    m_nSlicePos += n;
    m_fCutoffNow += static_cast<float>(n) * m_fCutoffStep;
    m_fPwNow += static_cast<float>(n) * m_fPwStep;
    m_fFmNow += static_cast<float>(n) * m_fFmStep;
    // The coefficient is a factor per frame; raising it to n makes the glide independent of how a
    // block is sliced.
    if (m_bGlide)
        m_fGlideOffset *= static_cast<float>(std::pow(static_cast<double>(m_fGlideCoef), n));
    else
        m_fGlideOffset = 0.0f;
    if (!(std::fabs(m_fGlideOffset) >= 1e-9f))
        m_fGlideOffset = 0.0f;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Envelope coefficients

int sarnvoice::TimeIndex(double t)
{
    if (!(t > 0.0))
        return 0;
    if (t >= 1.0)
        return 1024;
    return std::min(static_cast<int>(t * 1024.0), 1024);
}

// Matrix offsets are added to the settings before the lookup, so modulation moves a time along the
// table's scale. The two attack indices are kept for the note-start rules in renderVoice.
EnvCoefs sarnvoice::MakeEnvCoefs(const SarnEngine& e, const VoiceMod& m)
{
    const float* K = e.m_pEnvCoefTab.data();
    const float* R = e.m_pEnvStepTab.data();
    auto sustain = [](double s) { return static_cast<float>(std::isfinite(s) && s > 0.0 ? s : 0.0); };
    EnvCoefs c;
    c.cA = K[TimeIndex(e.m_fAmpAttack + m.amp[0])];
    c.cD = K[TimeIndex(e.m_fAmpDecay + m.amp[1])];
    c.cR = K[TimeIndex(e.m_fAmpRelease + m.amp[3])];
    c.S = sustain(e.m_fAmpSustain + m.amp[2]);
    c.hold = m.hold;
    c.fltAttackIdx = TimeIndex(e.m_fFltAttack + m.flt[0]);
    c.cAf = K[c.fltAttackIdx];
    c.cDf = K[TimeIndex(e.m_fFltDecay + m.flt[1])];
    c.cRf = K[TimeIndex(e.m_fFltRelease + m.flt[3])];
    c.Sf = sustain(e.m_fFltSustain + m.flt[2]);
    c.modAttackIdx = TimeIndex(e.m_fModAttack + m.mod[0]);
    c.r = R[c.modAttackIdx];
    c.cDm = K[TimeIndex(e.m_fModDecay + m.mod[1])];
    const int rel = TimeIndex(e.m_fModRelease + m.mod[3]);
    c.cRm = rel < 1024 ? K[rel] : 1.0f;
    c.Sm = sustain(e.m_fModSustain + m.mod[2]);
    // Puts full sustain just above the peak: advanceModEnv then finds 1 < 1.00001 at its first
    // test and holds 1, not a level one decay step lower.
    if (c.Sm > 0.9999f)
        c.Sm = 1.00001f;
    return c;
}
