/*
 * Filters the stereo pair through the shelving core and stops once the inputs are silent.
 * OnPinChanged reloads the core's settings and chooses the state, which RenderState turns into a
 * call to one Process method. Both run paths share m_core and its filter memories, so switching
 * between them involves no reset. PrepareModule initialises the core before settings or audio
 * reach it.
 */
#include "pravex/fx/CModEQ.h"

#include "pravex/fx/EffectPins.h"

#include <algorithm>
#include <cstring>

bool CModEQ::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInputL: *out = {&m_inputL, kPinInput, kPinAudio, "InputL", 0, 0}; return true;
    case kInputR: *out = {&m_inputR, kPinInput, kPinAudio, "InputR", 0, 0}; return true;
    case kBass: *out = {&m_bass, kPinInput, kPinAudio, "Bass", 0, 0}; return true;
    case kTreble: *out = {&m_treble, kPinInput, kPinAudio, "Treble", 0, 0}; return true;
    case kBassFreq: *out = {&m_bassFreq, kPinInput, kPinAudio, "BassFreq", 0, 0}; return true;
    case kTrebleFreq: *out = {&m_trebleFreq, kPinInput, kPinAudio, "TrebleFreq", 0, 0}; return true;
    case kMode: *out = {&m_mode, kPinInput, kPinInt, "Mode", 0, 0}; return true;
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    case kOutputL: *out = {&m_outputL, kPinOutput, kPinAudio, "OutputL", 0, 0}; return true;
    case kOutputR: *out = {&m_outputR, kPinOutput, kPinAudio, "OutputR", 0, 0}; return true;
    default: return false;
    }
}

void CModEQ::PrepareModule()
{
    m_core.Init(getSampleRate());
    m_core.SetTwoSections(m_mode != 0);
}

void CModEQ::ApplyControls()
{
    m_core.SetParameters(GetPin(kBass)->getValue(), GetPin(kBassFreq)->getValue(),
                         GetPin(kTreble)->getValue(), GetPin(kTrebleFreq)->getValue());
}

void CModEQ::OnPinChanged(CPin* pin)
{
    // The section setting changes only on an event of the Mode pin, whereas the shelf settings are
    // reloaded on each event, also in silence and while the effect is off.
    if (pin && pin->GetIndex() == kMode)
        m_core.SetTwoSections(m_mode != 0);
    ApplyControls();

    CPin* inL = GetPin(kInputL);
    CPin* inR = GetPin(kInputR);
    CPin* outL = GetPin(kOutputL);
    CPin* outR = GetPin(kOutputR);
    // Being static is not enough to count as silent: an input held at 0.5 is not dynamic but must
    // still be processed.
    if (inL->GetState() != StateDynamic && inR->GetState() != StateDynamic &&
        inL->getValue() == 0.f && inR->getValue() == 0.f) {
        SetProcessState(kStateHold);
        if (outL->GetState() != StateStatic) {
            m_holdCountdown = m_blockSize;
            outL->SendState(m_position, StateStatic);
            outR->SendState(m_position, StateStatic);
            // Clearing at the start of the silence cuts the filters' tail, so the next sound
            // starts from empty memories; hold does not run the core, so nothing refills them
            // meanwhile.
            m_core.ClearState();
        }
        return;
    }
    if (outL->GetState() != StateDynamic) {
        outL->SendState(m_position, StateDynamic);
        outR->SendState(m_position, StateDynamic);
    }
    if (m_onOff == 0) {
        SetProcessState(kStateBypass);
    } else {
        const bool modulated =
            fxpins::AnyDynamic(*this, {kBass, kTreble, kBassFreq, kTrebleFreq});
        SetProcessState(modulated ? kStateModulated : kStateRun);
    }
}

void CModEQ::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateRun: ProcessRun(start, frames); break;
    case kStateModulated: ProcessRunModulated(start, frames); break;
    case kStateBypass: ProcessBypass(start, frames); break;
    case kStateHold: ProcessHold(start, frames); break;
    default: break;
    }
}

void CModEQ::ProcessRun(int start, int frames)
{
    m_core.Process(m_inputL + start, m_inputR + start, m_outputL + start, m_outputR + start, frames);
}

void CModEQ::ProcessRunModulated(int start, int frames)
{
    // Forty frames are rendered as 16, 16 and 8, each group with the settings of its first frame.
    for (int i = start; i < start + frames; i += kControlChunk) {
        const int n = std::min(kControlChunk, start + frames - i);
        m_core.SetParameters(m_bass[i], m_bassFreq[i], m_treble[i], m_trebleFreq[i]);
        m_core.Process(m_inputL + i, m_inputR + i, m_outputL + i, m_outputR + i, n);
    }
}

void CModEQ::ProcessBypass(int start, int frames)
{
    std::memmove(m_outputL + start, m_inputL + start, sizeof(float) * size_t(frames));
    std::memmove(m_outputR + start, m_inputR + start, sizeof(float) * size_t(frames));
}

void CModEQ::ProcessHold(int start, int frames)
{
    if (m_holdCountdown > 0) {
        // The countdown spans calls. With a block of 64 and silence from frame 16, a call of 48
        // frames zeros 16 to 63 and leaves 16 owed; if the next call starts at 0, it zeros 0 to
        // 15, and the one after that goes idle.
        const int n = std::min(m_holdCountdown, frames);
        std::fill(m_outputL + start, m_outputL + start + n, 0.f);
        std::fill(m_outputR + start, m_outputR + start + n, 0.f);
        m_holdCountdown -= n;
    } else {
        SetProcessState(kStateIdle);
        Deactivate();
    }
}
