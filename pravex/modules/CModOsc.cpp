/*
 * Renders one voice of the oscillator from a set of wavetable copies, m_set, which also caches the
 * control values last applied. A pin event reaches OnPinChanged, which passes the change to the
 * table set while the voice sounds and picks a render routine by which inputs are dynamic.
 * RenderState runs that routine per slice: it mixes the copies, or draws noise, and scales the
 * result by envelope, volume and pan. PrepareModule must come first, since it creates the table
 * set and the noise source. Falling silent leads through one block of zeros to idle.
 */
#include "pravex/modules/CModOsc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The 23 fraction bits of y (1 <= y < 2) as a fraction of a whole cycle of 2^32.
uint32_t PhaseBits(float y)
{
    uint32_t bits;
    // The shift below drops the sign and the eight exponent bits and leaves the fraction at the
    // top of the word: 1.25 is 0x3FA00000 and gives 0x40000000, a quarter of 2^32.
    std::memcpy(&bits, &y, sizeof bits);
    return bits << 9;
}

}  // namespace

bool CModOsc::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kPitch: *out = {&m_pitch, kPinInput, kPinAudio, "Pitch", 0, 0}; return true;
    case kWaveform: *out = {&m_waveform, kPinInput, kPinInt, "Waveform", 0, 0}; return true;
    case kVoices: *out = {&m_voices, kPinInput, kPinInt, "Voices", 1, 0}; return true;
    case kDetune: *out = {&m_detune, kPinInput, kPinAudio, "Detune", 0, 0}; return true;
    case kStereo: *out = {&m_stereo, kPinInput, kPinAudio, "Stereo", 0, 0}; return true;
    case kPan: *out = {&m_pan, kPinInput, kPinAudio, "Pan", 0, 0}; return true;
    case kPhase: *out = {&m_phase, kPinInput, kPinAudio, "Phase", 0, 0}; return true;
    case kVolume: *out = {&m_volume, kPinInput, kPinAudio, "Volume", 0, 0}; return true;
    case kInvert: *out = {&m_invert, kPinInput, kPinAudio, "Invert", 0, 0}; return true;
    case kRetrigger: *out = {&m_retrigger, kPinInput, kPinAudio, "Retrigger", 0, 0}; return true;
    case kADSR: *out = {&m_adsr, kPinInput, kPinAudio, "ADSR", 0, 0}; return true;
    case kGateSync: *out = {&m_gateSync, kPinInput, kPinAudio, "GateSync", 0, 0}; return true;
    case kOutputL: *out = {&m_outputL, kPinOutput, kPinAudio, "OutputL", 0, 0}; return true;
    case kOutputR: *out = {&m_outputR, kPinOutput, kPinAudio, "OutputR", 0, 0}; return true;
    default: return false;
    }
}

void CModOsc::PrepareModule()
{
    m_prepared = true;
    m_set = std::make_unique<COscTableSet>(getSampleRate());
    m_noise = std::make_unique<CRandom>();
    // For white noise, an amplitude that grows with the square root of the sample rate keeps the
    // power per hertz constant: at 176400 Hz the range is -2 to 2.
    const float s = sqrtf(getSampleRate() / 44100.f);
    m_noise->SetRange(-s, s);
    // The first refresh sets up all eight table oscillators.
    const int32_t voices = m_voices;
    // FullRefresh takes its loop count from m_voices, so the pin's own variable is raised to the
    // maximum for this call and restored afterwards.
    m_voices = COscTableSet::kOscillators;
    ApplyPinChange(kVoices);
    m_voices = voices;
}

void CModOsc::Resume()
{
    m_silenceCountdown = m_blockSize;
    SetProcessState(kStateHold);
    GetPin(kOutputL)->SendState(m_position, StateStatic);
    GetPin(kOutputR)->SendState(m_position, StateStatic);
}

int CModOsc::VoiceCount() const
{
    return std::min(std::max(int(m_voices), 0), COscTableSet::kOscillators);
}

void CModOsc::OnPinChanged(CPin* pin)
{
    // A change that arrives while silent is not applied to the table set; a later FullRefresh
    // picks it up by rereading the pins.
    const bool sounding =
        (IsDynamic(kADSR) || Value(kADSR) != 0.f) && m_voices != 0;
    CPin* left = GetPin(kOutputL);
    if (sounding) {
        if (left->GetState() != StateDynamic) {
            left->SendState(m_position, StateDynamic);
            GetPin(kOutputR)->SendState(m_position, StateDynamic);
        }
        ApplyPinChange(pin->GetIndex());
        int state = kStateRun;
        // Noise uses no tables, so it is tested first. The modulated routine also follows Detune
        // and Stereo and reads Pan per frame, so it outranks the detune state when both kinds of
        // input move.
        if (m_waveform == kNoiseWave)
            state = kStateNoise;
        else if (IsDynamic(kPitch) || IsDynamic(kPhase))
            state = kStateModulated;
        else if (IsDynamic(kDetune) || IsDynamic(kPan) || IsDynamic(kStereo))
            state = kStateDetune;
        SetProcessState(state);
        return;
    }
    // Outputs already static mean the hold has begun or is over; returning keeps further events
    // from restarting the countdown.
    if (left->GetState() == StateStatic)
        return;
    m_silenceCountdown = m_blockSize;
    SetProcessState(kStateHold);
    left->SendState(m_position, StateStatic);
    GetPin(kOutputR)->SendState(m_position, StateStatic);
}

void CModOsc::UnisonRatios(float detune, int n, float* r)
{
    // The cube makes low settings fine: 0.5 gives an eighth of the full spread. With two copies at
    // full detune s is about 0.0595 and the ratios are 0.9439 and 1.0595, equal musical distances
    // from the pitch because down is the reciprocal of up.
    const float s = detune * detune * detune * 0.059463095f * (float(n) * 0.5f);
    auto up = [s](float f) { return 1.f + s * f; };
    auto down = [s](float f) { return 1.f / (1.f + s * f); };
    switch (n) {
    case 1: r[0] = 1.f; break;
    case 2: r[0] = down(1.f); r[1] = up(1.f); break;
    case 3: r[0] = down(1.f); r[1] = 1.f; r[2] = up(1.f); break;
    case 4:
        r[0] = down(1.f); r[1] = up(1.f / 3.f); r[2] = up(1.f); r[3] = down(1.f / 3.f);
        break;
    case 5:
        r[0] = down(1.f); r[1] = up(0.5f); r[2] = 1.f; r[3] = up(1.f); r[4] = down(0.5f);
        break;
    case 6:
        r[0] = down(1.f); r[1] = up(0.2f); r[2] = up(0.6f); r[3] = down(0.6f); r[4] = down(0.2f);
        r[5] = up(1.f);
        break;
    case 7:
        r[0] = down(1.f); r[1] = up(2.f / 3.f); r[2] = down(1.f / 3.f); r[3] = 1.f;
        r[4] = up(1.f / 3.f); r[5] = down(2.f / 3.f); r[6] = up(1.f);
        break;
    case 8:
        // The offsets step by 2/7 from -1 to 1, and slots k and 7 - k are opposites: slot 1 is up
        // by 5/7, slot 6 down by 5/7. StereoGains gives such slots mirrored sides, so the two are
        // panned apart.
        r[0] = down(1.f); r[1] = up(5.f / 7.f); r[2] = down(1.f / 7.f); r[3] = up(3.f / 7.f);
        r[4] = down(3.f / 7.f); r[5] = up(1.f / 7.f); r[6] = down(5.f / 7.f); r[7] = up(1.f);
        break;
    default: break;
    }
}

void CModOsc::ApplyGain()
{
    COscTableSet& S = *m_set;
    S.count = VoiceCount();
    // One copy gets 1.25, eight get 0.375 each; the max avoids dividing by zero when Voices is 0.
    // The sign of Invert travels in S.gain, so StereoGains has to run afterwards to carry it into
    // the gains of each copy.
    const float g = 1.f / float(std::max(S.count, 1)) + 0.25f;
    S.gain = Value(kInvert) > 0.5f ? -g : g;
}

void CModOsc::StereoGains()
{
    COscTableSet& S = *m_set;
    const float v = S.stereo;
    const float g = S.gain;
    // The two gains add up to g. At Stereo 0 both are g/2; at 1 the first half of the copies is
    // wholly left and the second half wholly right. The middle copy of an odd count has no partner
    // and stays centred.
    const float gA = (v * 0.5f + 0.5f) * g;
    const float gB = (0.5f - v * 0.5f) * g;
    const int n = S.count;
    for (int k = 0; k < n / 2; ++k) {
        S.leftGain[k] = gA;
        S.rightGain[k] = gB;
        S.leftGain[n - 1 - k] = gB;
        S.rightGain[n - 1 - k] = gA;
    }
    if (n % 2 == 1)
        S.leftGain[n / 2] = S.rightGain[n / 2] = g * 0.5f;
}

void CModOsc::ApplyWaveform()
{
    COscTableSet& S = *m_set;
    const int w = m_waveform;
    S.wave = w;
    // Noise has no table, but its number is recorded above, so a later return to a table wave is
    // seen as a change.
    if (w < 0 || w >= COscWaveTable::kWaves)
        return;
    for (int k = 0; k < S.count; ++k) {
        COscWaveTable& osc = S.Oscillator(k);
        osc.wave = w;
        if (w == 0)
            osc.tableIndex = 0;
        const bool naive = COscWaveTable::IsDiscontinuous(w) && osc.tableIndex == 0;
        osc.SetTables(COscWaveTable::Table(w, osc.tableIndex), osc.GetSecondTable(),
                      osc.GetCrossfadeWeight(), w != 0 && osc.IsCrossfading(), naive,
                      osc.increment);
    }
}

void CModOsc::ShiftPhases(float v)
{
    COscTableSet& S = *m_set;
    const uint32_t shift = PhaseBits((v + 1.f) - S.phase);
    for (int k = 0; k < S.count; ++k)
        S.Oscillator(k).accumulator += shift;
    S.phase = v;
}

void CModOsc::FullRefresh()
{
    COscTableSet& S = *m_set;
    // This goes first because it sets S.count, by which the steps below loop.
    ApplyGain();
    ApplyWaveform();
    // Only recorded: the accumulators do not move here, and a later phase change is measured from
    // this value.
    S.phase = Value(kPhase);
    S.detune = Value(kDetune);
    UnisonRatios(S.detune, S.count, S.ratio);
    S.SelectTables(S.pitch);
    S.pitch = Value(kPitch);
    S.SelectTables(S.pitch);
    S.stereo = Value(kStereo);
    StereoGains();
    S.retrigger = Value(kRetrigger) > 0.5f;
}

void CModOsc::Retrigger()
{
    COscTableSet& S = *m_set;
    const float ph = Value(kPhase);
    for (int k = 0; k < S.count; ++k) {
        COscWaveTable& osc = S.Oscillator(k);
        if (S.retrigger) {
            osc.appliedPhase = 0.f;
            osc.accumulator = 0;
            if (ph != 0.f) {
                // PhaseBits needs a value from 1 up to 2, hence the added 1: Phase 0.25 starts the
                // copy at 0x40000000.
                osc.accumulator = PhaseBits(ph + 1.f);
                osc.appliedPhase = ph;
            }
        } else {
            const float r = osc.random.Next();
            const float jump = float(COscWaveTable::kLength) * r * 16777216.f;
            // Going through int64_t keeps the low 32 bits of a negative or large jump, where
            // converting such a float directly to uint32_t would be undefined; -1 becomes
            // 0xFFFFFFFF, one step back.
            osc.accumulator += uint32_t(uint64_t(int64_t(jump)));
        }
    }
}

void CModOsc::ApplyPinChange(int i)
{
    // Pitch, Detune, Stereo and Phase are compared with the cached copies, so a repeated value
    // costs no rebuild. Pan, Volume and ADSR fall to the default because the render loops read
    // their buffers.
    COscTableSet& S = *m_set;
    float v;
    switch (i) {
    case kPitch:
        v = Value(kPitch);
        if (v == S.pitch)
            return;
        S.pitch = v;
        S.SelectTables(v);
        break;
    case kWaveform:
        if (m_waveform != S.wave)
            ApplyWaveform();
        S.pitch = Value(kPitch);
        S.SelectTables(S.pitch);
        break;
    case kVoices: FullRefresh(); break;
    case kDetune:
        v = Value(kDetune);
        if (v == S.detune)
            return;
        S.detune = v;
        UnisonRatios(v, S.count, S.ratio);
        // The pitch has not moved, but each copy plays its ratio times the pitch, so the tables
        // are selected again.
        S.SelectTables(S.pitch);
        break;
    case kStereo:
        v = Value(kStereo);
        if (v == S.stereo)
            return;
        S.stereo = v;
        StereoGains();
        break;
    case kPhase:
        v = Value(kPhase);
        if (v != S.phase)
            ShiftPhases(v);
        break;
    case kInvert:
        ApplyGain();
        S.stereo = Value(kStereo);
        StereoGains();
        break;
    case kRetrigger: S.retrigger = Value(kRetrigger) > 0.5f; break;
    case kGateSync:
        // The end of a gate leaves tables and phases alone, so the tail of the note continues
        // unbroken.
        if (Value(kGateSync) == 0.f)
            return;
        FullRefresh();
        Retrigger();
        break;
    default: break;
    }
}

void CModOsc::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateHold: ProcessHold(start, frames); break;
    case kStateRun: ProcessRun(start, frames); break;
    case kStateModulated: ProcessRunModulated(start, frames); break;
    case kStateDetune: ProcessRunDetune(start, frames); break;
    case kStateNoise: ProcessNoise(start, frames); break;
    default: break;
    }
}

void CModOsc::ProcessHold(int start, int frames)
{
    if (m_silenceCountdown > 0) {
        // Only the countdown's share is cleared. When a block of 64 is split at frame 20, two
        // calls clear 20 and 44 frames, and the call after that finds zero and idles.
        const int k = std::min(int(m_silenceCountdown), frames);
        std::fill(m_outputL + start, m_outputL + start + k, 0.f);
        std::fill(m_outputR + start, m_outputR + start + k, 0.f);
        m_silenceCountdown -= k;
        return;
    }
    m_processState = kStateIdle;
    Deactivate();
}

void CModOsc::ApplyEnvelope(int start, int frames)
{
    for (int j = start; j < start + frames; ++j) {
        // Left gets a * (1 - pan) and right a * pan: with a = 0.8 and pan 0.25 that is 0.6 and
        // 0.2.
        const float a = m_adsr[j] * m_volume[j];
        const float b = m_pan[j] * a;
        m_outputL[j] = (a - b) * m_outputL[j];
        m_outputR[j] = m_outputR[j] * b;
    }
}

void CModOsc::ProcessRun(int start, int frames)
{
    COscTableSet& S = *m_set;
    float* L = m_outputL;
    float* R = m_outputR;
    // The copies add into the output buffers, so the old contents must go first; the envelope
    // comes last because it scales the finished sum in place.
    std::fill(L + start, L + start + frames, 0.f);
    std::fill(R + start, R + start + frames, 0.f);
    for (int k = 0; k < S.count; ++k) {
        COscWaveTable& osc = S.Oscillator(k);
        const float gl = S.leftGain[k];
        const float gr = S.rightGain[k];
        for (int j = start; j < start + frames; ++j) {
            const float v = osc.ReadSample();
            L[j] += gl * v;
            R[j] += gr * v;
        }
    }
    ApplyEnvelope(start, frames);
}

void CModOsc::ApplyStereoDetune(int frame)
{
    COscTableSet& S = *m_set;
    // Stereo and Detune are read at the slice's first frame only, so they move in steps of one
    // slice.
    const float stereo = ReadAt(m_stereo, frame);
    if (stereo != S.stereo) {
        S.stereo = stereo;
        StereoGains();
    }
    const float detune = ReadAt(m_detune, frame);
    if (detune != S.detune) {
        S.detune = detune;
        UnisonRatios(detune, S.count, S.ratio);
        S.SelectTables(S.pitch);
    }
}

void CModOsc::ProcessRunDetune(int start, int frames)
{
    ApplyStereoDetune(start);
    ProcessRun(start, frames);
}

void CModOsc::ProcessRunModulated(int start, int frames)
{
    COscTableSet& S = *m_set;
    ApplyStereoDetune(start);
    for (int j = 0; j < frames; ++j) {
        const int f = start + j;
        const float p = m_pitch[f];
        if (p != S.pitch) {
            // The smaller the distance from the pitch last applied, the rarer the update: 0.0003
            // waits for a multiple of 8 frames. A slow glide lets the distance grow until it
            // crosses a threshold or meets its frame. Frame 0 of a slice takes up a difference of
            // whatever size.
            const float c = std::fabs(p - S.pitch);
            int every = 1;
            if (c <= 0.0001f)
                every = 16;
            else if (c <= 0.0005f)
                every = 8;
            else if (c <= 0.001f)
                every = 4;
            if (j % every == 0) {
                S.pitch = p;
                S.SelectTables(p);
            }
        }
        const float ph = m_phase[f];
        if (ph != S.phase)
            ShiftPhases(ph);
        float l = 0.f;
        float r = 0.f;
        for (int k = 0; k < S.count; ++k) {
            const float x = S.Oscillator(k).ReadSample();
            l += S.leftGain[k] * x;
            r += S.rightGain[k] * x;
        }
        const float a = m_adsr[f] * m_volume[f];
        const float b = m_pan[f] * a;
        m_outputL[f] = l * (a - b);
        m_outputR[f] = r * b;
    }
}

void CModOsc::ProcessNoise(int start, int frames)
{
    CRandom& noise = *m_noise;
    // One draw feeds both channels, so the noise of a single voice is mono.
    if (m_voices == 1) {
        for (int j = start; j < start + frames; ++j) {
            const float n = noise.Next();
            const float a = m_adsr[j] * m_volume[j];
            const float b = m_pan[j] * a;
            m_outputL[j] = (a - b) * n;
            m_outputR[j] = n * b;
        }
        return;
    }
    // Stereo 0 gives both channels the same half-and-half mix, 1 gives each its own draw. Invert
    // and the unison gains play no part here.
    const float t = ReadAt(m_stereo, start) * 0.5f;
    const float gA = t + 0.5f;
    const float gB = 0.5f - t;
    for (int j = start; j < start + frames; ++j) {
        const float d1 = noise.Next();
        const float d2 = noise.Next();
        const float a = m_adsr[j] * m_volume[j];
        const float b = m_pan[j] * a;
        m_outputL[j] = (gA * d1 + gB * d2) * (a - b);
        m_outputR[j] = (gB * d1 + gA * d2) * b;
    }
}
