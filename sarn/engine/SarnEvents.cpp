/*
 * Turns parameter values into the fields the renderer reads, and replays a whole stored patch.
 * Each value is first made finite and bounded; then a switch handles the single indices, and the
 * code after it handles the regular runs of LFO rows, unison layers, matrix slots and arpeggiator
 * steps. Some cases go beyond a store: they recook tables, clear filter state or switch the note
 * path, and they depend on what is already stored. PresetSelected resets first and sends the
 * record through the plug-in, while ProcessAllParams feeds the current record straight into the
 * dispatch without a reset.
 */
#include "sarn/engine/SarnEngine.h"
#include "sarn/fx/FxDelay.h"
#include "sarn/fx/FxReverb.h"
#include "sarn/fx/FxVintagePhaser.h"

#include <algorithm>
#include <cmath>

namespace {

// Values from chunks and files may be anything: non-finite ones count as 0 and conversions are
// bounded before they reach an int.
float finite(float v)
{
    // This has to run ahead of the clamps in ProcessEvent: std::clamp hands a NaN back unchanged,
    // because both of its comparisons are false.
    return std::isfinite(v) ? v : 0.0f;
}

int toInt(double x)
{
    if (!std::isfinite(x))
        return 0;
    // Casting a double beyond int's range is undefined behaviour, hence the bound. The cast cuts
    // toward zero, so callers add a small bias where a value may sit just under a whole number.
    return static_cast<int>(std::clamp(x, -1.0e9, 1.0e9));
}

int clampInt(int x, int lo, int hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Whether a parameter stores a number from a table (a mode, a type, a slot's source, destination
// or voices, the category, an effect's place) rather than a knob's position.
bool storesNumber(int index)
{
    using namespace sarnparam;
    // These values may exceed 1, so the 0..1 clamp in ProcessEvent would turn a stored id of 7
    // into 1. The slot amounts are left out because they have a clamp of their own.
    return index == kFmMode || index == kArpMode || index == kFilterType ||
           (index >= kModSrc && index < kModAmt) || (index >= kModDst && index < kArpStep) ||
           (index >= kCategory && index < kFxOrder + 6);
}

// A stored id, or 0 when it names nothing in its table.
int storedId(float v, int count)
{
    // The 0.1 absorbs rounding below a whole number: 6.95 becomes id 7, while 6.85 stays 6.
    const int id = toInt(v + 0.1);
    return (id >= 0 && id < count) ? id : 0;
}

} // namespace

void SarnEngine::ProcessEvent(int index, float v)
{
    // The index is used unchecked on m_pCtlInf below, so it has to be bounded first.
    if (index < 0 || index > 346)
        return;
    v = finite(v);
    // A knob's position lies in 0..1 (the volume up to 2, bounded below); a chunk, file or host
    // value beyond would overflow the exponential scales into infinity. A slot amount keeps the
    // range that older patches' filter-type amounts were widened to on loading.
    if (index >= sarnparam::kModAmt && index < sarnparam::kModAmt + kNumMod)
        v = std::clamp(v, kMinSlotAmount, kMaxSlotAmount);
    else if (!storesNumber(index) && index != sarnparam::kVolume)
        v = std::clamp(v, 0.0f, 1.0f);
    // The position as a step number, cut down to a whole step: 0.6 on a row of 4 steps gives 2.
    const int c = toInt(static_cast<double>(m_pCtlInf[index].steps) * v);
    using namespace sarnparam;

    switch (index) {
    case 0: m_nOsc1Shape = clampInt(c, 0, 3); return;
    case 5: m_nOsc2Shape = clampInt(c, 0, 3); return;
    // Gives -36..36 with 0.5 as the centre: 36.0001 is cut to 36, less 36 is 0. The bias keeps a
    // product that lands just under a whole number from losing a step.
    case 1: m_iOsc1Coarse = toInt(72.0f * v + 0.0001f) - 36; return;
    case 6: m_iOsc2Coarse = toInt(72.0f * v + 0.0001f) - 36; return;
    case 2: m_iOsc1Fine = c - 64; return;
    case 7: m_iOsc2Fine = c - 64; return;
    case 3:
        m_fOsc1Fat = 0.01f * v + 1.0f;
        m_bOsc1Fat = static_cast<uint8_t>(c);
        return;
    case 8:
        m_fOsc2Fat = 0.01f * v + 1.0f;
        m_bOsc2Fat = static_cast<uint8_t>(c);
        return;
    // Positions from 70/128 (about 0.547) upward all end on 69, the highest index this allows.
    case 4: m_nOsc1Wave = clampInt(toInt(128.0f * v + 0.001f), 0, 69); return;
    case 9: m_nOsc2Wave = clampInt(toInt(128.0f * v + 0.001f), 0, 69); return;
    case 10: m_nOsc3Shape = clampInt(c, 0, 2); return;
    case 11: m_fOsc3Level = v; return;
    case 12: m_fOscMix = v; return;
    case 13:
        m_fNoiseColour = v;
        calcHp1(calcExpScale(std::clamp(v, 0.0f, 1.0f), 5.0f, 20000.0f), &m_fNoiseA1, &m_fNoiseB0);
        return;
    case 14: m_fNoiseLevel = v; return;
    case 15: m_fRingMod = v; return;
    case 16: m_fPulseWidth = v; return;
    case 17: m_fOscFm = 4.0f * v; return;
    case 18: m_fAmpAttack = m_fAmpParam[0] = v; return;
    case 19: m_fAmpDecay = m_fAmpParam[1] = v; return;
    case 20:
        // Squared, so a position of 0.5 gives a level of 0.25; m_fAmpParam keeps the unsquared
        // position.
        m_fAmpSustain = v * v;
        m_fAmpParam[2] = v;
        return;
    case 21: m_fAmpRelease = m_fAmpParam[3] = v; return;
    case 22: m_fFltAttack = m_fFltParam[0] = v; return;
    case 23: m_fFltDecay = m_fFltParam[1] = v; return;
    case 24:
        m_fFltSustain = v * v;
        m_fFltParam[2] = v;
        return;
    case 25: m_fFltRelease = m_fFltParam[3] = v; return;
    case 26: m_fFilterKeytrack = v; return;
    case 28: m_fCutoff = v; return;
    case 29: m_fResonance = v; return;
    case 30: m_fFilterEnvAmt = v; return;
    case 31: m_fFilterOffset = v; return;
    case 32: m_bOscSync = v > 0.00001f; return;
    case 57: m_fModAttack = v; return;
    case 58: m_fModDecay = v; return;
    case 59: m_fModSustain = v * v; return;
    case 60: m_fModRelease = v; return;
    case 61: m_fFmFeedback = v; return;
    case 70: m_fArpVelMix = v; return;
    case 71:
        m_fArpRate = v;
        m_dArpHz = calcExpScale(static_cast<double>(std::clamp(v, 0.0f, 1.0f)), 0.1, 100.0);
        return;
    case 72:
        // Gives -31..31, with 0 at the centre position. The new offset is stored before
        // ComputeArpDetailed so that the recomputation can use it.
        m_nArpGateOffset = toInt(62.0f * v) - 31;
        ComputeArpDetailed();
        return;
    case 73:
        m_fArpSwing = v;
        ComputeArpDetailed();
        return;
    case kVolume: {
        // Stored volumes reach 2 at most (the oldest records' ring-modulator fix doubles them);
        // a chunk or host value beyond that would overflow the gain into infinity.
        const float x = std::clamp(v, -2.0f, 2.0f);
        const bool ownHost = m_pPlugin && m_pPlugin->isOwnHost();
        // The square makes the sign of x irrelevant. A value of 0.5 gives a gain of 1 with the
        // factor 4 and 2 with the factor 8; without a plug-in the factor is 4.
        m_fVolume = x * x * ((ownHost && m_nBankVersion >= 15) ? 8.0f : 4.0f);
        return;
    }
    case 75: m_fUnisonSpread = v; return;
    case 76: m_nVoiceDetune = c / 2; return;
    // Each voice spans 18 steps: 0..17 give one voice, 18..35 two, and 126 upward eight.
    case kVoices: m_nVoices = clampInt(c / 18 + 1, 1, 8); return;
    case 78:
        m_fGlide = v;
        m_bGlide = v > 1e-7f;
        m_fGlideCoef = calcExpDecay(calcExpScale(std::clamp(v, 0.0f, 1.0f), 1.0f, 1000.0f), 0.1f);
        return;
    // Phaser, delay and reverb take the value unchanged in their own slots.
    case 79: m_pPhaser->ProcessParam(5, v); return;
    // The units' slot numbers do not follow the parameter order: index 79 goes to phaser slot 5,
    // while 80..84 go to slots 0..4.
    case 80: m_pPhaser->ProcessParam(0, v); return;
    case 81: m_pPhaser->ProcessParam(1, v); return;
    case 82: m_pPhaser->ProcessParam(2, v); return;
    case 83: m_pPhaser->ProcessParam(3, v); return;
    case 84: m_pPhaser->ProcessParam(4, v); return;
    case 85: m_pDelay->ProcessParam(0, v); return;
    case 86: m_pDelay->ProcessParam(6, v); return;
    case kDelayFeedback:
        // One value serves two slots of the delay unit, so both have to be sent together to stay
        // equal.
        m_pDelay->ProcessParam(1, v);
        m_pDelay->ProcessParam(4, v);
        return;
    case 88: m_pDelay->ProcessParam(7, v); return;
    case 89: m_pDelay->ProcessParam(2, v); return;
    case 90: m_pDelay->ProcessParam(3, v); return;
    case 91: m_pReverb->ProcessParam(0, v); return;
    case 92: m_pReverb->ProcessParam(2, v); return;
    case 93: m_pReverb->ProcessParam(1, v); return;
    case 94: m_pReverb->ProcessParam(8, v); return;
    case 95: m_pReverb->ProcessParam(4, v); return;
    case 96: m_pReverb->ProcessParam(5, v); return;
    // Distortion and the two EQ bands.
    case kDistType: m_distEq.m_nDistType = clampInt(toInt(8.0f * v), 0, 8); return;
    case 98: m_distEq.m_fDistColour = v; return;
    case 99: m_distEq.m_fDistDrive = v; return;
    case 100: m_distEq.m_fDistAmt = v; return;
    case 101:
    // The comparison with 106 picks the band, 0 for index 101 and 1 for 106. The factor 2.01 lets
    // a position slightly under 0.5, such as 0.498, still give type 1.
    case 106: m_distEq.m_nEqType[index == 106] = static_cast<uint8_t>(clampInt(toInt(2.01f * v), 0, 2)); return;
    case 102:
    case 107: m_distEq.m_fEqFreq[index == 107] = calcExpScale(v, 10.0f, 10000.0f); return;
    case 103:
    case 108: m_distEq.m_fEqQ[index == 108] = calcExpScale(v, 0.1f, 10.0f); return;
    case 104:
    case 109: m_distEq.m_fEqGain[index == 109] = calcGain(v, 10.0f); return;
    case kFmMode: {
        const int mode = toInt(v + 1e-7f);
        m_nFmMode = (mode >= 0 && mode <= 2) ? mode : 0;
        return;
    }
    // Only the target is set here; m_dModWheel itself stays as it is.
    case kModWheel: m_dModWheelTarget = v; return;
    case kArpSync: m_bArpSync = v > 0.001f; return;
    case kArpOn: {
        // Both flags describe the state being left, so they are read before m_bArpOn is
        // overwritten. Mono counts as legato only while the arpeggiator is off.
        const bool wasLegato = m_bMono && !m_bArpOn, wasArp = m_bArpOn;
        m_bArpOn = v > 0.001f;
        SwitchNotePath(wasLegato, wasArp);
        return;
    }
    case kPhaserOn:
    case kDelayOn:
    case kReverbOn:
    case kDistOn:
    case kEq1On:
    // The subtraction relies on the six switches having consecutive indices in the order of
    // m_bFxOn.
    case kEq2On: m_bFxOn[index - kPhaserOn] = v > 0.001f; return;
    case kArpMode: {
        const int mode = toInt(v + 0.0001f);
        // m_nArpMode is not written here, so SwitchArpMode can still see which mode is being left.
        SwitchArpMode((mode >= 0 && mode <= 6) ? mode : 0);
        return;
    }
    case kFilterType: {
        const int type = toInt(v + 1e-7f);
        m_nFilterType = (type >= 0 && type <= 17) ? type : 0;
        // Filter types share state slots, so values left by one type would sound through the next.
        // All voices are cleared, even when the same type is sent again.
        for (VoiceSlot& s : m_voices) {
            std::fill(std::begin(s.m_fFilterState), std::end(s.m_fFilterState), 0.0f);
            std::fill(std::begin(s.m_fSahSmooth), std::end(s.m_fSahSmooth), 0.0f);
        }
        return;
    }
    case kMonoMode: {
        const bool wasLegato = m_bMono && !m_bArpOn;
        m_bMono = v > 0.0001f;
        SwitchNotePath(wasLegato, m_bArpOn);
        return;
    }
    case kArpSteps: m_nArpSteps = static_cast<uint8_t>(clampInt(toInt(31.0f * v) + 1, 1, 32)); return;
    // Gives 8..72, the top being kMaxVoices; a position of 0.0625 gives 4 + 8 = 12.
    case kPoly: m_nPolyphony = clampInt(toInt(64.0f * v) + 8, 8, kMaxVoices); return;
    case kPitchWheel:
        // The centre 0.5 gives 0 in both fields; 0.75 gives 0.5 here and a bend target of 4096.
        m_dPitchWheel = 2.0 * (static_cast<double>(v) - 0.5);
        m_iBendTarget = toInt((static_cast<double>(v) - 0.5) * 16384.0);
        return;
    default: break;
    }

    // LFO rows 33..38, 42..47, 51..56.
    const int lfo = index >= 33 && index <= 38 ? 0 : (index >= 42 && index <= 47 ? 1 : (index >= 51 && index <= 56 ? 2 : -1));
    if (lfo >= 0) {
        // The LFO blocks start nine indices apart, so index 44 is row 2 of lfo 1 (44 - 42).
        const int row = index - (33 + 9 * lfo);
        switch (row) {
        case 0:
            m_nLfoShape[lfo] = clampInt(c, 0, 3);
            CookLfo(lfo);
            break;
        case 1:
            m_fLfoRate[lfo] = v;
            RecalcLfoRate(lfo, v);
            break;
        case 2: {
            const float s = std::clamp(v, 0.0f, 1.0f);
            m_fLfoSawExp[lfo] = calcExpScale(s, 0.25f, 4.0f);
            m_fLfoSinExp[lfo] = calcExpScale(s, 0.5f, 2.0f);
            m_fLfoSkew[lfo] = v;
            // A one-pole smoothing coefficient: low positions give nearly 1, an almost immediate
            // follow, and high ones a slow glide. At 44,100 Hz position 1 gives about 0.00014. It
            // holds only for the sampling rate in force at this call.
            m_fLfoGlide[lfo] = static_cast<float>(
                1.0 - std::exp(-2.0 * 3.14159265358979323846 * calcExpScale(1.0f - s, 1.0f, 100000.0f) /
                               m_dSamplingFrequency));
            CookLfo(lfo);
            break;
        }
        case 3: {
            // An exponential scale cannot start at 0, so it runs from 0.01 and the same 0.01 is
            // taken off again, giving 0..10.
            const float fade = calcExpScale(std::clamp(v, 0.0f, 1.0f), 0.01f, 10.01f) - 0.01f;
            m_fLfoFade[lfo] = fade < 0.001f ? 0.0f : fade;
            break;
        }
        case 4:
            m_bLfoSync[lfo] = v > 0.00001f;
            // A patch arrives in index order, so the rate row was handled under the former sync
            // setting and is worked out again from the stored position.
            RecalcLfoRate(lfo, m_fLfoRate[lfo]);
            break;
        case 5:
            m_bLfoReset[lfo] = v > 0.4f;
            if (lfo == 0)
                CookLfo(0);
            break;
        }
        return;
    }
    // Unison layer switches "Voice 1".."Voice 8".
    if (index >= 62 && index <= 69) {
        // Stored first, because the test for the last layer going off reads all eight flags.
        m_bUnisonOn[index - 62] = v > 0.001f;
        if (v != 0.0f)
            m_bUnison = true;
        else if (std::none_of(std::begin(m_bUnisonOn), std::end(m_bUnisonOn), [](bool b) { return b; }))
            m_bUnison = false;
        return;
    }
    // Modulation matrix slots 1..24.
    if (index >= kModSrc && index < kModSrc + kNumMod) {
        m_nModSrc[index - kModSrc] = storedId(v, 26);
    } else if (index >= kModAmt && index < kModAmt + kNumMod) {
        // Position 0.5 means no modulation and 0..1 maps to -1..1; the widened range reaches about
        // -8..8.
        m_dModAmt[index - kModAmt] = 2.0 * static_cast<double>(v) - 1.0;
    } else if (index >= kModDst && index < kModDst + kNumMod) {
        const int id = storedId(v, 97);
        // Ids 40 and 56 are treated like unknown ones and become destination 0.
        m_nModDst[index - kModDst] = (id == 40 || id == 56) ? 0 : id;
    } else if (index >= kModVoc && index < kModVoc + kNumMod) {
        const int id = toInt(v + 0.1);
        const bool known = id >= 0 && id < 27;
        // Group 0 is a real group, so an unknown id becomes -1 with an empty mask instead of
        // falling back to 0. The check also keeps the voiceMASK lookup within ids 0..26.
        m_nModVoices[index - kModVoc] = known ? id : -1;
        m_nModMask[index - kModVoc] = known ? voiceMASK[id] : 0;
    } else if (index >= kArpStep && index < kArpStep + 32) {
        m_fArpStep[index - kArpStep] = v;
        ComputeArpDetailed();
    } else if (index >= kArpFinger && index < kArpFinger + 32) {
        m_fArpFinger[index - kArpFinger] = v;
        ComputeArpDetailed();
    }
    // Everything else (27, 39..41, 48..50, 105, 110, 112, 122..124, the unused matrix rows,
    // 322..345) changes nothing in the engine.
}

void SarnEngine::PresetSelected(int n)
{
    if (n < 0 || n >= kNumPrograms)
        return;
    m_nSelectedRecord = n;
    if (!m_pPlugin)
        m_nCurProgram = n;
    Reset();
    // No case in ProcessEvent writes these flags, so sending the new values would not turn off a
    // curve of the former patch.
    for (bool& on : m_bCurveOn)
        on = false;
    for (int i = 0; i < kNumPatchParams; ++i)
        setParameterThroughPlugin(i, m_pSoundBank[n].param[i]);
    for (int k = 0; k < 6; ++k) {
        // Floor, unlike a cast, sends -0.5 to -1, so the range test rejects it. A rejected or NaN
        // value leaves that effect slot as it was.
        const double x = std::floor(static_cast<double>(getParameterThroughPlugin(sarnparam::kFxOrder + k)) + 0.1);
        if (x >= 0.0 && x < 6.0 && m_pPlugin)
            m_pPlugin->setEffectSlot(k, static_cast<int>(x));
    }
}

void SarnEngine::ProcessAllParams()
{
    // A negative program number means there is no record to replay.
    const int n = currentProgram();
    if (n < 0)
        return;
    for (int i = 0; i < kNumPatchParams; ++i)
        ProcessEvent(i, m_pSoundBank[n].param[i]);
}
