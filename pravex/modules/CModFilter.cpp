/*
 * Turns control events into a choice of render routine for one voice's two filters. OnPinChanged
 * copies the modes into the core, refreshes the coefficients and picks hold, run, modulated run or
 * bypass; RenderState then calls the matching routine until the next event changes the state.
 * Silence passes through a hold that zeroes one block's worth of frames before the module
 * deactivates. PrepareModule has to run before Resume or any pin event, as both dereference
 * m_core.
 */
#include "pravex/modules/CModFilter.h"

#include <algorithm>
#include <cmath>

CModFilter::~CModFilter()
{
    if (m_prepared && m_core)
        m_core->Close();
}

bool CModFilter::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInput1L: *out = {&m_in1L, kPinInput, kPinAudio, "Input1 L", 0, 0}; return true;
    case kInput1R: *out = {&m_in1R, kPinInput, kPinAudio, "Input1 R", 0, 0}; return true;
    case kCutoff1: *out = {&m_cutoff1, kPinInput, kPinAudio, "Cutoff1", 0, 0}; return true;
    case kResonance1: *out = {&m_resonance1, kPinInput, kPinAudio, "Resonance1", 0, 0}; return true;
    case kDrive1: *out = {&m_drive1, kPinInput, kPinAudio, "Drive1", 0, 0}; return true;
    case kGain1: *out = {&m_gain1, kPinInput, kPinAudio, "Gain1", 0, 0}; return true;
    case kVol1: *out = {&m_vol1, kPinInput, kPinAudio, "Vol1", 0, 0}; return true;
    case kInputMode1: *out = {&m_inputMode1, kPinInput, kPinInt, "InputMode1", 0, 0}; return true;
    case kFiltMode1: *out = {&m_filtMode1, kPinInput, kPinInt, "FiltMode1", 0, 0}; return true;
    case kSteepness1: *out = {&m_steepness1, kPinInput, kPinInt, "Steepness1", 0, 0}; return true;
    case kInput2L: *out = {&m_in2L, kPinInput, kPinAudio, "Input2 L", 0, 0}; return true;
    case kInput2R: *out = {&m_in2R, kPinInput, kPinAudio, "Input2 R", 0, 0}; return true;
    case kCutoff2: *out = {&m_cutoff2, kPinInput, kPinAudio, "Cutoff2", 0, 0}; return true;
    case kResonance2: *out = {&m_resonance2, kPinInput, kPinAudio, "Resonance2", 0, 0}; return true;
    case kDrive2: *out = {&m_drive2, kPinInput, kPinAudio, "Drive2", 0, 0}; return true;
    case kGain2: *out = {&m_gain2, kPinInput, kPinAudio, "Gain2", 0, 0}; return true;
    case kVol2: *out = {&m_vol2, kPinInput, kPinAudio, "Vol2", 0, 0}; return true;
    case kInputMode2: *out = {&m_inputMode2, kPinInput, kPinInt, "InputMode2", 0, 0}; return true;
    case kFiltMode2: *out = {&m_filtMode2, kPinInput, kPinInt, "FiltMode2", 0, 0}; return true;
    case kSteepness2: *out = {&m_steepness2, kPinInput, kPinInt, "Steepness2", 0, 0}; return true;
    case kSoloMode: *out = {&m_soloMode, kPinInput, kPinInt, "SoloMode", 0, 0}; return true;
    case kDistortion: *out = {&m_distortion, kPinInput, kPinInt, "Distortion", 0, 0}; return true;
    case kGateSync: *out = {&m_gateSync, kPinInput, kPinAudio, "GateSync", 0, 0}; return true;
    case kOutputL: *out = {&m_outputL, kPinOutput, kPinAudio, "Output L", 0, 0}; return true;
    case kOutputR: *out = {&m_outputR, kPinOutput, kPinAudio, "Output R", 0, 0}; return true;
    default: return false;
    }
}

void CModFilter::PrepareModule()
{
    m_prepared = true;
    m_core = std::make_unique<CFilterCore>();
    m_core->Setup(getSampleRate());
    m_holdCountdown = 0;
}

void CModFilter::Resume()
{
    // The hold writes zeros over a whole block, so that the outputs announced as static below
    // really contain a constant.
    m_holdCountdown = m_blockSize;
    SetProcessState(kStateHold);
    GetPin(kOutputL)->SendState(GetPosition(), StateStatic);
    GetPin(kOutputR)->SendState(GetPosition(), StateStatic);
    m_core->ClearState();
}

void CModFilter::UpdateAt(int frame, bool full)
{
    m_core->UpdateCoefficients(ReadAt(m_cutoff1, frame), ReadAt(m_resonance1, frame),
                               ReadAt(m_drive1, frame), ReadAt(m_cutoff2, frame),
                               ReadAt(m_resonance2, frame), ReadAt(m_drive2, frame), full);
}

void CModFilter::OnPinChanged(CPin*)
{
    int m1 = m_inputMode1;
    int m2 = m_inputMode2;
    // Solo works by overriding the other part's input mode, so the pin values m_inputMode1 and
    // m_inputMode2 stay untouched and apply again once solo is switched off.
    if (m_soloMode == 1)
        m2 = CFilterCore::kNoInput;
    else if (m_soloMode == 2)
        m1 = CFilterCore::kNoInput;
    m_effectiveMode[0] = m1;
    m_effectiveMode[1] = m2;

    CFilterCore& core = *m_core;
    core.filterMode[0] = m_filtMode1;
    core.filterMode[1] = m_filtMode2;
    core.inputMode[0] = m1;
    core.inputMode[1] = m2;
    core.steep[0] = m_steepness1 == 1;
    core.steep[1] = m_steepness2 == 1;
    core.warm = m_distortion == 1;
    // Comes after the modes, slopes and drive flag are in the core, and reads the controls at the
    // event's own frame.
    UpdateAt(m_position, true);

    // A dynamic input counts as sounding even when its current value is 0, because later frames
    // may differ.
    auto silentInput = [this](int pin) {
        const CPin* p = GetPin(pin);
        return p->GetState() != StateDynamic && p->getValue() == 0.f;
    };
    const bool silent = (silentInput(kInput1L) && silentInput(kInput1R) &&
                         silentInput(kInput2L) && silentInput(kInput2R)) ||
                        (m1 == CFilterCore::kNoInput && m2 == CFilterCore::kNoInput);
    CPin* left = GetPin(kOutputL);
    if (silent) {
        // Both outputs change state together, so the left one stands for the pair. Already static
        // means that the hold was started earlier; starting it again on each event would keep the
        // module from going idle.
        if (left->GetState() == StateStatic)
            return;
        m_holdCountdown = m_blockSize;
        SetProcessState(kStateHold);
        left->SendState(m_position, StateStatic);
        GetPin(kOutputR)->SendState(m_position, StateStatic);
        return;
    }
    if (left->GetState() != StateDynamic) {
        left->SendState(m_position, StateDynamic);
        GetPin(kOutputR)->SendState(m_position, StateDynamic);
    }
    // Bypass needs both filters in that mode; with only one bypassed, the core still processes
    // both parts.
    if (m_filtMode1 == CFilterCore::kBypass && m_filtMode2 == CFilterCore::kBypass) {
        SetProcessState(kStateBypass);
        return;
    }
    // Only the coefficient inputs matter here. Gain and volume are read for each frame in
    // ProcessRun, so they may move without needing the modulated state.
    bool modulated = false;
    for (int pin : {kCutoff1, kResonance1, kDrive1, kCutoff2, kResonance2, kDrive2})
        modulated = modulated || GetPin(pin)->GetState() == StateDynamic;
    SetProcessState(modulated ? int(kStateModulated) : int(kStateRun));
}

void CModFilter::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateHold: ProcessHold(start, frames); break;
    case kStateRun: ProcessRun(start, frames); break;
    case kStateModulated: ProcessRunModulated(start, frames); break;
    case kStateBypass: ProcessBypass(start, frames); break;
    default: break;
    }
}

void CModFilter::ProcessRun(int start, int frames)
{
    CFilterCore& core = *m_core;
    for (int j = start; j < start + frames; ++j)
        core.ProcessFrame(m_in1L[j], m_in1R[j], m_in2L[j], m_in2R[j], m_gain1[j] * m_vol1[j],
                          m_gain2[j] * m_vol2[j], m_outputL[j], m_outputR[j]);
}

void CModFilter::ProcessRunModulated(int start, int frames)
{
    // The reference cutoffs are those at the end of the last segment and are carried over between
    // calls, so slow drift across a block boundary still counts.
    float c1 = m_fPrevCutoff1;
    float c2 = m_fPrevCutoff2;
    int s = 0;
    for (int i = 0; i < frames; ++i) {
        const int f = start + i;
        // The summed movement of both cutoffs sets how often a segment may end: above 0.002 at
        // once, above 0.001 at multiples of 4, above 0.0002 at multiples of 8, otherwise at
        // multiples of 16. With still cutoffs and 32 frames, segments end at i = 0, 16 and 31 and
        // are 1, 16 and 15 frames long. The test on the last frame makes sure that nothing is left
        // unrendered.
        const float d = std::fabs(m_cutoff1[f] - c1) + std::fabs(m_cutoff2[f] - c2);
        // NaN distances end every segment, as the largest movement would.
        const bool ends = !(d <= 0.002f) || (d > 0.001f && i % 4 == 0) ||
                          (d > 0.0002f && i % 8 == 0) || i % 16 == 0 || i == frames - 1;
        if (!ends)
            continue;
        // The coefficients come from the segment's first frame and hold for all of it. Resonance
        // and drive are sampled here too, but their movement does not shorten segments.
        UpdateAt(start + s, false);
        ProcessRun(start + s, i - s + 1);
        c1 = m_cutoff1[f];
        c2 = m_cutoff2[f];
        s = i + 1;
    }
    m_fPrevCutoff1 = c1;
    m_fPrevCutoff2 = c2;
}

void CModFilter::ProcessBypass(int start, int frames)
{
    // Uses the modes after solo, so a silenced part adds nothing here either. With both pairs
    // selected, inputs of 0.2 and 0.3 and a gain product of 0.5, a part adds 0.25.
    const int m1 = m_effectiveMode[0];
    const int m2 = m_effectiveMode[1];
    auto pick = [](int mode, float own, float other) {
        return mode == CFilterCore::kOwnInput ? own
               : mode == CFilterCore::kSummedInputs ? own + other : 0.f;
    };
    for (int j = start; j < start + frames; ++j) {
        const float g1 = m_gain1[j] * m_vol1[j];
        const float g2 = m_gain2[j] * m_vol2[j];
        m_outputL[j] = pick(m1, m_in1L[j], m_in2L[j]) * g1 + pick(m2, m_in2L[j], m_in1L[j]) * g2;
        m_outputR[j] = pick(m1, m_in1R[j], m_in2R[j]) * g1 + pick(m2, m_in2R[j], m_in1R[j]) * g2;
    }
}

void CModFilter::ProcessHold(int start, int frames)
{
    // The countdown spans calls. With a block of 64 and an event at frame 40, this call clears
    // frames 40 to 63 and the next one frames 0 to 39; the rest of that block is already zero, so
    // the whole buffer ends up cleared.
    if (m_holdCountdown > 0) {
        const int n = std::min(int(m_holdCountdown), frames);
        std::fill(m_outputL + start, m_outputL + start + n, 0.f);
        std::fill(m_outputR + start, m_outputR + start + n, 0.f);
        m_holdCountdown -= n;
        return;
    }
    // Reached on the first call after the zeros are complete: the ladders are emptied so that no
    // old tail sounds on the next start, and the outputs are left as they are.
    m_core->ClearState();
    m_processState = kStateIdle;
    Deactivate();
}
