#pragma once

#include "sarn/engine/SarnEngine.h"

#include <cstdint>

// The pieces of the voice renderer, shared by its source files and reachable by tests. One
// voice and one slice (1..64 frames) at a time: the LFO values, the modulation matrix's working
// values, the envelope coefficients, the oscillators into the voice buffers and the filter.
namespace sarnvoice {

constexpr int kMaxSlice = SarnEngine::kMaxSlice;

// LFO k of one voice for one slice: the raw value (without fade) and the fade factor 0..1.
struct LfoValues {
    float raw[3] = {};
    float fade[3] = {1.0f, 1.0f, 1.0f};
    uint32_t inc[3] = {};
};

// What the matrix gives one voice for one slice. Every field starts from its parameter (or its
// neutral value) and collects the slots that target it.
struct VoiceMod {
    double amount[SarnEngine::kNumMod] = {}; // working amounts (pass 1 scales them)

    // Pitch, 1/128 semitone.
    int common = 0, osc1 = 0, osc2 = 0, detune = 0;
    int keyTrack1 = 1024, keyTrack2 = 1024;
    int wave1 = 0, wave2 = 0;
    bool waveMod = false;

    double volume = 0.0, pan = 0.0, lfo3Amp = 1.0, level = 0.2, send = 1.0, spread = 0.0;
    double cutoff = 0.0, envAmt = 0.0, reso = 0.0, offset = 0.0, keyTrackFilter = 0.0;
    double mix = 0.0, ring = 0.0, pw = 0.0, noiseLevel = 0.0, noiseColour = 0.0, osc3Level = 0.0;
    bool noiseColourMod = false;
    double amp[4] = {}, flt[4] = {}, mod[4] = {}; // attack, decay, sustain, release sums
    int hold = 0;
    double fm1 = 0.0, fm2 = 0.0, fmDepth = 1.0;
    bool fmSlot = false;
    int fat[2] = {};
    double fatRatio[2] = {1.0, 1.0};
    double comb = 0.0;
    double spike = 0.0;
    bool spikeHard = false;
    bool oneShot = false;
    double lfoRate[3] = {};
    bool lfoRateMod = false;
    bool usesModEnv = false;
};

// The envelope coefficients of one voice and slice.
struct EnvCoefs {
    float cA = 0, cD = 0, cR = 0, S = 0; // amplitude
    int hold = 0;                        // samples from note start before decay and release
    float cAf = 0, cDf = 0, cRf = 0, Sf = 0; // filter
    float r = 0, cDm = 0, cRm = 0, Sm = 0;   // mod envelope
    int modAttackIdx = 0, fltAttackIdx = 0;
};

// What the filter needs for one slice besides the voice's own state.
struct FilterSetup {
    int type = 0;
    float cStart = 0.0f;  // cutoff position at the first sample (0..1 spans the table)
    float cStep = 0.0f;   // per-sample change of the cutoff position
    float envAmt = 0.0f;  // E
    float reso = 0.0f;    // R, 0..1
    float offset = 0.0f;  // O, 0..1
    bool fm2 = false;     // FM Mode 2: the filter-FM buffer is added, the ladders soft-clip
    float osc1Hz = 0.0f;  // for the Follow insert
    float combL = 0.0f;   // comb modulation depth in samples
    uint32_t combInc = 0; // LFO 3 increment per sample for the comb's LFO
};

// Time index of a time parameter plus modulation: int(t * 1024) within 0..1024.
int TimeIndex(double t);

// Envelope coefficients from the parameters and the voice's time modulations.
EnvCoefs MakeEnvCoefs(const SarnEngine& e, const VoiceMod& m);

// Both passes of the voice matrix for voice v in this slice; fills m. May change engine-wide
// values (noise high-pass, LFO frequencies, comb modulation) and, in the first slice, phases and
// the filter type of the voice.
void EvaluateVoiceMatrix(SarnEngine& e, VoiceSlot& v, const LfoValues& lfo, VoiceMod& m);

// The oscillators, noise and mix of one voice into A (and B for the split filter types 12..15)
// over n frames; fmBuf receives the filter modulation in FM Mode 2. Returns oscillator 1's
// frequency (untuned, as oscillator 3 uses it) for the Follow filter.
float RenderOscillators(SarnEngine& e, VoiceSlot& v, const VoiceMod& m, int n, float* A, float* B,
                        float* fmBuf);

// The insert stage of filter types 2, 4 and 6, in place on A.
void RunFilterInsert(SarnEngine& e, VoiceSlot& v, const FilterSetup& f, int n, float* A);

// The filter of the voice's type over n frames, advancing the filter envelope per sample; the
// result replaces A. B is the second buffer of the split types, fmBuf the FM Mode 2 buffer.
void RunFilter(SarnEngine& e, VoiceSlot& v, const FilterSetup& f, const EnvCoefs& c, int n,
               float* A, const float* B, const float* fmBuf);

// The saturation stage of filter type 5, in place on A.
void RunSaturation(const SarnEngine& e, const FilterSetup& f, int n, float* A);

// Sets every filter state of the voice whose magnitude is below 1e-9 to 0.
void FlushFilterState(VoiceSlot& v);

// tanh(16 v) read from the engine's 4,097-entry table with linear interpolation, signed.
float ReadTanh(const float* T, float v);

// Index of cutoff position p (already scaled by 2,048) within 0..hi.
inline int CutoffIndex(float p, int hi)
{
    if (!(p > 0.0f))
        return 0;
    if (p >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(p);
}

// The response curve x of the wheel, velocity or breath: a two-segment line through (0, 0),
// (x, 1 - x) and (1, 1).
inline double ApplyCurve(const double c[3], double u)
{
    return u <= c[0] ? u * c[1] : u * c[2] + 1.0 - c[2];
}

// Waveform pitch offsets in 1/128 semitone.
extern const int16_t kWaveTuning[70];

} // namespace sarnvoice
