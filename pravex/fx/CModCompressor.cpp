/*
 * Scales both channels by one gain built from the compressor core, the automatic make-up and the
 * Gain pin. Pin events choose the state in OnPinChanged, and RenderState then sends each span of
 * frames to the matching Process method. SetParameters writes the core's settings and m_makeup
 * together, on an event or at the start of a modulated render call. PrepareModule has to run
 * first, since it gives the core its sample rate.
 */
#include "pravex/fx/CModCompressor.h"

#include "pravex/fx/EffectPins.h"

// Audio pins hand over the address of a buffer pointer, integer pins the address of the value
// itself, so the render code indexes the former per frame and reads the latter directly. An
// unknown index returns false and leaves *out untouched.
bool CModCompressor::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInputL: *out = {&m_inputL, kPinInput, kPinAudio, "InputL", 0, 0}; return true;
    case kInputR: *out = {&m_inputR, kPinInput, kPinAudio, "InputR", 0, 0}; return true;
    case kRatio: *out = {&m_ratio, kPinInput, kPinAudio, "Ratio", 0, 0}; return true;
    case kThreshold: *out = {&m_threshold, kPinInput, kPinAudio, "Threshold", 0, 0}; return true;
    case kAttack: *out = {&m_attack, kPinInput, kPinAudio, "Attack", 0, 0}; return true;
    case kRelease: *out = {&m_release, kPinInput, kPinAudio, "Release", 0, 0}; return true;
    case kMode: *out = {&m_mode, kPinInput, kPinInt, "Mode", 1, 0}; return true;
    case kGain: *out = {&m_gain, kPinInput, kPinAudio, "Gain", 0, 0}; return true;
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    case kOutputL: *out = {&m_outputL, kPinOutput, kPinAudio, "OutputL", 0, 0}; return true;
    case kOutputR: *out = {&m_outputR, kPinOutput, kPinAudio, "OutputR", 0, 0}; return true;
    default: return false;
    }
}

void CModCompressor::PrepareModule()
{
    m_core.setSampleRate(getSampleRate());
    m_core.setRatio(double(0.1f));
    m_core.setAttack(0.0);
    m_core.setRelease(100.0);
    m_core.setThresh(-8.0);
    m_core.initRuntime();
    m_makeup = 1.f;
}

void CModCompressor::SetParameters(float ratio, float thresh, float attack, float release)
{
    const float r = 10.f * ratio;
    const float t = 10.f * thresh;
    // The make-up grows with the square of this product, so it does not fall below 1. Ratio 0.05
    // and threshold -2 give r = 0.5, t = -20, over = 10 and a make-up of about 1 + 100 * 0.003 =
    // 1.3; r = 1 or t = 0 gives 1.
    const float over = (r - 1.f) * t;
    m_makeup = 1.f + over * over * 0.003f;
    m_core.setRatio(double(r));
    m_core.setThresh(double(t));
    m_core.setAttack(double(10.f * attack));
    m_core.setRelease(double(10.f * release));
}

void CModCompressor::OnPinChanged(CPin* pin)
{
    if (fxpins::InputsSilent(*this, kInputL, kInputR) || fxpins::IsSilentInput(*this, kGain)) {
        SetProcessState(kStateHold);
        // The countdown is armed only while the outputs are not yet static, so further events
        // during the same silence do not start another block of zeros.
        if (GetPin(kOutputL)->GetState() != StateStatic) {
            m_silenceLeft = m_blockSize;
            fxpins::SendOutputs(*this, kOutputL, kOutputR, StateStatic);
        }
        return;
    }
    fxpins::SendOutputs(*this, kOutputL, kOutputR, StateDynamic);
    // New input after silence: the detector starts again from no gain reduction.
    const int index = pin ? pin->GetIndex() : -1;
    if ((index == kInputL || index == kInputR) && fxpins::AnyDynamic(*this, {kInputL, kInputR}))
        m_core.initRuntime();
    SetParameters(GetPin(kRatio)->getValue(), GetPin(kThreshold)->getValue(),
                  GetPin(kAttack)->getValue(), GetPin(kRelease)->getValue());
    if (m_onOff == 0)
        SetProcessState(kStateBypass);
    else if (fxpins::AnyDynamic(*this, {kRatio, kAttack, kRelease, kThreshold}))
        SetProcessState(kStateModulated);
    else
        SetProcessState(kStateRun);
}

void CModCompressor::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateHold: ProcessHold(start, frames); break;
    case kStateRun: ProcessRun(start, frames); break;
    case kStateModulated: ProcessRunModulated(start, frames); break;
    case kStateBypass: ProcessBypass(start, frames); break;
    default: break;
    }
}

// One gain for both channels per frame, in double precision.
void CModCompressor::ProcessRun(int start, int frames)
{
    const double makeup = m_makeup;
    const bool rms = m_mode != 0;
    for (int f = start; f < start + frames; ++f) {
        const double l = m_inputL[f];
        const double r = m_inputR[f];
        // The qualified call bypasses the RMS override and runs the base class's detection on the
        // same core object.
        const double gain = rms ? m_core.process(l, r) : m_core.CCompCore::process(l, r);
        const double out = double(m_gain[f]);
        m_outputL[f] = float(((l * gain) * out) * makeup);
        m_outputR[f] = float(((r * gain) * out) * makeup);
    }
}

void CModCompressor::ProcessRunModulated(int start, int frames)
{
    SetParameters(ReadAt(m_ratio, start), ReadAt(m_threshold, start), ReadAt(m_attack, start),
                  ReadAt(m_release, start));
    ProcessRun(start, frames);
}

void CModCompressor::ProcessBypass(int start, int frames)
{
    // Only the Gain pin applies here: m_makeup belongs to the compression and is left out, and the
    // detector does not advance.
    for (int f = start; f < start + frames; ++f) {
        m_outputL[f] = m_inputL[f] * m_gain[f];
        m_outputR[f] = m_inputR[f] * m_gain[f];
    }
}

void CModCompressor::ProcessHold(int start, int frames)
{
    if (m_silenceLeft > 0)
        fxpins::WriteSilence(m_outputL, m_outputR, start, frames, m_silenceLeft);
    else {
        // Reached by the first call that finds no zeros owed; that call writes no frames.
        SetProcessState(kStateIdle);
        Deactivate();
    }
}
