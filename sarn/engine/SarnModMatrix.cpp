// The modulation matrix: both passes per voice and slice, and the block's global slots.
#include "sarn/engine/VoiceRender.h"

#include <algorithm>
#include <cmath>

using namespace sarnvoice;

namespace {

// Filter type ids in the order the Filter Type destination walks them.
constexpr int kFilterModulationTable[18] = {0, 1, 17, 7, 8, 9, 10, 11, 3, 2, 4, 5, 6, 16, 12, 13, 14, 15};

// Saturates at plus or minus 2,000,000,000 and turns NaN into 0, because casting an out-of-range
// double to int is undefined.
int toInt(double x)
{
    if (!(x > -2.0e9))
        return x != x ? 0 : -2000000000;
    if (x > 2.0e9)
        return 2000000000;
    return static_cast<int>(x);
}

// A phase preset: int(x * 2^32), modulo 2^32.
uint32_t phaseOf(double x)
{
    // Going through int64_t makes the narrowing to 32 bits a plain modulo: 0.25 becomes 0x40000000
    // and -0.25 becomes 0xC0000000.
    const double p = std::clamp(std::isfinite(x) ? x : 0.0, -2.0, 2.0) * 4294967296.0;
    return static_cast<uint32_t>(static_cast<int64_t>(p));
}

double clamp01(double x)
{
    return std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0;
}

double signedSquare(double a, double v)
{
    return a >= 0.0 ? a * a * v : -a * a * v;
}

// Bit n of the mask admits layer n; layers outside 0..30 are refused, which keeps the shift
// defined.
bool layerIn(int32_t mask, int layer)
{
    return layer >= 0 && layer < 31 && ((mask >> layer) & 1) != 0;
}

bool isBipolar(int src)
{
    switch (src) {
    case 3: case 9: case 10: case 11: case 12: case 22: case 23: case 25: return false;
    default: return true;
    }
}

float frameValue(const std::vector<float>& buf, int pos)
{
    return buf[static_cast<size_t>(std::clamp(pos, 0, SarnEngine::kFrameBuf - 1))];
}

// Value of source src for voice v in pass 1 (amount scaling) or pass 2.
double voiceSource(const SarnEngine& e, const VoiceSlot& v, const LfoValues& l, const VoiceMod& m,
                   int src, bool pass1, double amount)
{
    switch (src) {
    case 1: {
        double u = v.m_nVelocity / 128.0;
        if (e.m_bCurveOn[1])
            u = ApplyCurve(e.m_dCurve[1], u);
        return 2.0 * u - 1.0;
    }
    // Pitch counts 128 units per semitone, so 7680 is note 60 and reads 0, while note 120 reads 1.
    case 2: return (v.m_fPitch - 7680.0) / 7680.0;
    case 3: {
        double w = e.m_dModWheel;
        if (e.m_bCurveOn[0]) {
            w = ApplyCurve(e.m_dCurve[0], w);
            if (!pass1)
                w = clamp01(w);
        }
        return w;
    }
    case 4: return e.m_dPitchWheel;
    case 5: return e.m_dAftertouch;
    case 6: return v.m_fRandom;
    case 7: return 1.0;
    case 8: return (pass1 || e.m_bArpOn) ? frameValue(e.m_pArpNote, e.m_nSlicePos) : 0.5;
    case 9: return (pass1 || e.m_bArpOn) ? frameValue(e.m_pArpVel, e.m_nSlicePos) : 0.5;
    case 10: {
        double b = e.m_dBreath;
        if (!pass1 && e.m_bCurveOn[2])
            b = clamp01(ApplyCurve(e.m_dCurve[2], b));
        return b;
    }
    case 11: return e.m_dFoot;
    case 12: return e.m_dExpression;
    case 13: case 14: case 15: {
        const double x = static_cast<double>(l.raw[src - 13]) * l.fade[src - 13];
        // In pass 1 a positive amount rectifies the LFO, so it scales another slot without
        // flipping its sign; a negative amount keeps both polarities.
        return (pass1 && amount > 0.0) ? std::fabs(x) : x;
    }
    case 16: case 17: case 18:
        return e.m_dModWheel * l.raw[src - 16] * l.fade[src - 16];
    case 19: case 20: case 21:
        return e.m_dAftertouch * l.raw[src - 19] * l.fade[src - 19];
    case 22: return v.m_fAmpEnv;
    case 23: return v.m_fFltEnv;
    case 24: return v.m_nLayer;
    case 25:
        // At note start with an instant attack the mod envelope already stands at 1.
        if (v.m_nAge == 0 && e.m_fModAttack + m.mod[0] < 1e-5)
            return 1.0;
        return v.m_fModEnv;
    default: return 1.0; // pass 1: no source scales by the amount alone
    }
}

} // namespace

// Fills m for one voice and slice. Pass 1 settles the slot amounts, the working values are then
// loaded, and pass 2 applies the slots to their destinations. Many fields of m are added to, so
// the caller has to hand in a VoiceMod holding its starting values. Phases, filter type and some
// engine-wide values are written directly to v and e.
void sarnvoice::EvaluateVoiceMatrix(SarnEngine& e, VoiceSlot& v, const LfoValues& l, VoiceMod& m)
{
    const bool first = v.m_nAge == 0;
    const int layer = v.m_nLayer;
    for (int s = 0; s < SarnEngine::kNumMod; ++s)
        m.amount[s] = e.m_dModAmt[s];

    // Pass 1: slots that scale other slots' amounts.
    for (int s = SarnEngine::kNumMod - 1; s >= 0; --s) {
        // Destinations 61..84 stand for slots 0..23. Walking downwards means a slot that scales a
        // lower-numbered one has its own amount settled first, so chains work from high numbers to
        // low.
        const int d = e.m_nModDst[s];
        if (d < 61 || d > 84 || !layerIn(e.m_nModMask[s], layer))
            continue;
        const int src = e.m_nModSrc[s];
        // Source 0 or an id above 25 counts as 1 here, so the amount alone scales the target; pass
        // 2 skips such slots.
        const double val = (src == 0 || src > 25) ? 1.0 : voiceSource(e, v, l, m, src, true, m.amount[s]);
        // Several slots aimed at one target multiply: 0.5 scaled by amount 0.5 and source 0.8
        // becomes 0.2.
        m.amount[d - 61] *= m.amount[s] * val;
    }

    // Working values that start from their parameters.
    m.noiseLevel = e.m_fNoiseLevel;
    m.noiseColour = e.m_fNoiseColour;
    m.osc3Level = e.m_fOsc3Level;
    m.offset = clamp01(e.m_fFilterOffset);
    m.spread = clamp01(e.m_fUnisonSpread);
    m.keyTrackFilter = e.m_fFilterKeytrack;
    m.fat[0] = e.m_bOsc1Fat * 64;
    m.fat[1] = e.m_bOsc2Fat * 64;
    m.fatRatio[0] = e.m_fOsc1Fat;
    m.fatRatio[1] = e.m_fOsc2Fat;
    for (int k = 0; k < 3; ++k)
        m.lfoRate[k] = e.m_fLfoRate[k];
    const double fs = e.m_dSamplingFrequency;

    // Pass 2: every other destination, lowest-numbered slot last.
    for (int s = SarnEngine::kNumMod - 1; s >= 0; --s) {
        const int src = e.m_nModSrc[s];
        if (src == 0 || src > 25)
            continue;
        const double val = voiceSource(e, v, l, m, src, false, m.amount[s]);
        if (src == 25)
            m.usesModEnv = true;
        if (!layerIn(e.m_nModMask[s], layer))
            continue;
        const double a = m.amount[s];
        const double av = a * val;
        switch (const int d = e.m_nModDst[s]) {
        case 1: case 11: case 12: {
            // The arp note source moves in whole semitones and ignores the amount. Otherwise the
            // amount is cut to whole percents, one semitone each: 0.25 with source 0.5 gives 25 *
            // 0.5 * 128 = 1600 units, 12.5 semitones.
            const int add = src == 8 ? (toInt(val * 128.0) - 1) * 128 : toInt(toInt(a * 100.0) * val * 128.0);
            int& p = d == 1 ? m.common : (d == 11 ? m.osc1 : m.osc2);
            p = toInt(static_cast<double>(p) + add);
            break;
        }
        case 2: m.common = toInt(m.common + static_cast<double>(toInt(av * 128.0))); break;
        case 3: m.volume += av; break;
        // A source that runs 0..1 is stretched to -1..1 first, so that its middle leaves the voice
        // centred.
        case 4: m.pan += isBipolar(src) ? av : a * (2.0 * val - 1.0); break;
        case 5: m.cutoff += signedSquare(a, val); break;
        case 6: m.envAmt += signedSquare(a, val); break;
        case 7: m.detune = toInt(m.detune + static_cast<double>(toInt(av * 64.0))); break;
        case 8: m.mix += av; break;
        case 9: m.common = toInt(m.common + static_cast<double>(toInt(l.raw[0] * av * 128.0 * l.fade[0]))); break;
        case 10: {
            const double x = l.raw[1] * val * a * a * l.fade[1];
            m.cutoff += a < 0.0 ? -x : x;
            break;
        }
        case 13:
            if (first) {
                // The small bias keeps a product such as 0.29 * 100, which lands just under 29,
                // from truncating to 28.
                const int i = toInt(av * 100.0 + 1e-7);
                // Four percent per table entry: 40 gives k = 10 and entry 9, type 2; below 8 stays
                // on entry 0, and 76 or more takes the last, entry 17.
                const int k = i < 76 ? i / 4 : 18;
                v.m_nFilterType = kFilterModulationTable[std::max(k - 1, 0)];
            }
            break;
        case 14: m.ring += av; break;
        case 15: case 16: {
            int& w = d == 15 ? m.wave1 : m.wave2;
            // Each percent spans one wave of 1024 positions at full source: 3 percent with source
            // 0.5 adds 3 * 512 = 1536, a wave and a half.
            w = toInt(w + static_cast<double>(toInt(a * 100.0 + 0.001)) * toInt(val * 1024.0));
            if (!e.m_bOscSync)
                m.waveMod = true;
            break;
        }
        case 17: case 18: case 19: case 20: m.amp[d - 17] += av; break;
        case 21: case 22: case 23: case 24: m.flt[d - 21] += av; break;
        case 25: m.pw += av; break;
        case 26: m.reso += av; break;
        case 27: m.noiseLevel = std::max(0.0, m.noiseLevel + av); break;
        // The floor applies after each slot, so the order of slots can matter: from 0.2, -0.5 and
        // then +0.3 gives 0.3, not 0.
        case 28: {
            const double x = av * l.raw[2] * l.fade[2];
            m.lfo3Amp += x >= 0.0 ? x * x : -x * x;
            break;
        }
        case 29: m.pan += l.raw[2] * av * l.fade[2]; break;
        case 30:
            m.fm1 += 4.0 * av;
            m.fmSlot = true;
            break;
        case 31: m.hold = std::max(0, toInt(m.hold + static_cast<double>(toInt(av * fs * 0.1)))); break;
        case 32: case 33:
            // Phases are preset in the voice's first slice only; later writes would restart the
            // oscillator in every slice.
            if (first)
                v.m_dwOscPhase[d - 32] = phaseOf(av);
            break;
        case 34: case 35: case 36:
            m.lfoRate[d - 34] = clamp01(m.lfoRate[d - 34] + av);
            m.lfoRateMod = true;
            break;
        case 37: m.osc3Level = std::max(0.0, m.osc3Level + av); break;
        case 38: m.pw += val * a * a * l.raw[0] * l.fade[0]; break;
        case 39:
            m.common = toInt(m.common + static_cast<double>(toInt(a * 100.0)) * toInt(val * l.raw[0] * l.fade[0] * 128.0));
            break;
        case 41: m.comb += av; break;
        case 42: {
            const double x = l.raw[1] * val * a * a * l.fade[1];
            m.envAmt += a < 0.0 ? -x : x;
            break;
        }
        case 43: case 44: case 45:
            if (first)
                v.m_dwLfoPhase[d - 43] = phaseOf(av);
            break;
        case 47: m.osc1 = toInt(m.osc1 + static_cast<double>(toInt(av * 128.0))); break;
        case 48: m.osc2 = toInt(m.osc2 + static_cast<double>(toInt(av * 128.0))); break;
        case 49: case 50: {
            const int j = d - 49;
            m.fat[j] = std::max(0, toInt(m.fat[j] + static_cast<double>(toInt(av * 8192.0))));
            m.fatRatio[j] = std::max(0.0, m.fatRatio[j] + av * 0.01);
            break;
        }
        case 51: m.offset = clamp01(m.offset + av); break;
        case 52:
            m.fm2 += av;
            m.fmSlot = true;
            break;
        // Assigned, not summed: with several slots on this destination the lowest-numbered one
        // decides.
        case 53: m.keyTrack1 = toInt(av * 1024.0); break;
        case 54: m.keyTrack2 = toInt(av * 1024.0); break;
        case 55: m.spike += val * a * a; break;
        case 57: case 58: case 59: case 60: m.mod[d - 57] += av; break;
        case 85:
            m.spike += val * a * a;
            m.spikeHard = true;
            break;
        case 86: m.send += av; break;
        case 87:
            if (first)
                v.m_dwOscPhase[2] = v.m_dwFmPhase = phaseOf(av);
            break;
        // An av of 0.1 multiplies the level by 10^0.5, about 3.16; the cap of 0.9 limits one slot
        // to about 7.94, while cuts have no limit.
        case 88: m.level *= std::pow(10.0, std::min(av * 5.0, 0.9)); break;
        case 89:
            m.noiseColour += av;
            m.noiseColourMod = true;
            break;
        case 90: m.spread = clamp01(m.spread + av); break;
        case 91: m.fmDepth = av; break;
        case 92: m.keyTrackFilter += av; break;
        case 93:
            // One-shot starts oscillator 2 at phase 0 so that its single pass covers a whole
            // cycle, unless a lower-numbered slot presets the phase afterwards.
            if (!e.m_bOscSync && av > 0.0) {
                m.oneShot = true;
                if (first)
                    v.m_dwOscPhase[1] = 0;
            }
            break;
        default: break; // amount slots, global-only destinations, ids without a meaning
        }
    }

    // Engine-wide values the voice's modulation changes.
    if (m.noiseColourMod)
        e.calcHp1(e.calcExpScale(static_cast<float>(clamp01(m.noiseColour)), 5.0f, 20000.0f), &e.m_fNoiseA1,
                  &e.m_fNoiseB0);
    // The rates live in the engine, so a later voice with such a slot overwrites what this one
    // set.
    if (m.lfoRateMod)
        for (int k = 0; k < 3; ++k)
            e.RecalcLfoRate(k, static_cast<float>(m.lfoRate[k]));
    e.m_fCombMod = std::isfinite(m.comb) ? static_cast<float>(m.comb) : 0.0f;
}

// Applies the slots that act on the engine as a whole, reading voice 0 for the per-voice sources.
// It sets the second LFO's rate, the shared m_globLfo and the curves that voiceSource applies.
// Layer masks and the amount scaling of pass 1 play no part here.
void SarnEngine::EvaluateMM()
{
    double rate = m_fLfoRate[1], depth = 0.0, v = 0.0;
    const VoiceSlot& s0 = m_voices[0];
    for (int s = kNumMod - 1; s >= 0; --s) {
        const int src = m_nModSrc[s];
        if (src == 0)
            continue;
        switch (src) {
        case 3: v = m_dModWheel; break;
        case 4: v = m_dPitchWheel; break;
        case 5: v = m_dAftertouch; break;
        case 6: v = s0.m_fRandom; break;
        case 7: v = 1.0; break;
        case 9: v = m_fArpVelOut; break;
        case 10: v = m_dBreath; break;
        case 11: v = m_dFoot; break;
        case 12: v = m_dExpression; break;
        case 13: case 14: case 15: v = m_pLfoTab[src - 13][s0.m_dwLfoPhase[src - 13] >> 21]; break;
        case 22: v = s0.m_fAmpEnv; break;
        case 23: v = s0.m_fFltEnv; break;
        case 25: v = s0.m_fModEnv; break;
        default: break; // no global reading: the previous slot's value stands
        }
        const double a = m_dModAmt[s];
        switch (m_nModDst[s]) {
        case 35: rate += a * v; break;
        case 44:
            // Preset only in the first call after m_bNotePlayed was set; the flag is cleared at
            // the end.
            if (m_bNotePlayed)
                m_globLfo.phase = phaseOf(a * v);
            break;
        // The fourth power gives fine control of small depths, 0.5 becoming 0.0625, and drops the
        // amount's sign.
        case 46: depth += v * a * a * a * a; break;
        case 94: case 95: case 96: {
            const int c = m_nModDst[s] - 94;
            // Keeping x within 0.01..0.99 keeps both divisions finite; x = 0.8 stores 0.8, 0.25
            // and 4.
            const double x = std::clamp(a * v * 0.5 + 0.5, 0.01, 0.99);
            m_dCurve[c][0] = x;
            m_dCurve[c][1] = (1.0 - x) / x;
            m_dCurve[c][2] = x / (1.0 - x);
            m_bCurveOn[c] = true;
            break;
        }
        default: break;
        }
    }
    RecalcLfoRate(1, static_cast<float>(clamp01(rate)));
    const double inc = static_cast<double>(m_fVoicePhaseIncPerHz) * m_fLfoFreq[1];
    // NaN fails the comparison too, so a bad or oversized increment stops the phase instead of
    // overflowing the cast.
    m_globLfo.increment = inc > 0.0 && inc < 2147483647.0 ? static_cast<int32_t>(inc) : 0;
    m_globLfo.depth = std::isfinite(depth) ? static_cast<float>(depth) : 0.0f;
    m_globLfo.table = m_pLfoTab[1].data();
    m_bNotePlayed = false;
}
