/*
 * Renders one voice's envelope by stepping phases through a shared curve table, writing the output
 * buffer one stretch at a time. Pin events set the rates, the stage and the processing state;
 * RenderState then hands each stretch to that state's handler, and a handler that finds the signal
 * constant switches to a hold. Stage, phases and level in m_envelope link the two sides, so
 * PrepareModule has to create it before the first event, Resume or rendering.
 */
#include "pravex/modules/CModADSR.h"

#include <algorithm>
#include <cmath>

namespace {
// Phases count in table steps and a segment is over once its phase reaches this index; a rate of
// 0.5 spends two frames on a step.
constexpr int kCurveEnd = EnvelopeCurve::kTableSteps;
}

bool CModADSR::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kKillVoice: *out = {&m_killValue, kPinInput, kPinFloat, "KillVoice", 0, 0}; return true;
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    case kGate: *out = {&m_gate, kPinInput, kPinAudio, "Gate", 0, 0}; return true;
    case kAttack: *out = {&m_attack, kPinInput, kPinAudio, "Attack", 0, 0}; return true;
    case kDecay: *out = {&m_decay, kPinInput, kPinAudio, "Decay", 0, 0}; return true;
    case kSustain: *out = {&m_sustain, kPinInput, kPinAudio, "Sustain", 0, 0}; return true;
    case kRelease: *out = {&m_release, kPinInput, kPinAudio, "Release", 0, 0}; return true;
    case kOutput: *out = {&m_output, kPinOutput, kPinAudio, "Output", 0, 0}; return true;
    case kActive: *out = {&m_activeValue, kPinOutput, kPinInt, "Active", 0, 0}; return true;
    default: return false;
    }
}

void CModADSR::PrepareModule()
{
    m_envelope = std::make_unique<EnvelopeCurve>(getSampleRate());
    m_holdValue = 0.f;
    m_activeValue = 0;
    // The kill fade: N + 1 gains of a raised cosine falling from 1 towards 0 over 30 ms.
    const float fs = getSampleRate();
    m_fadeLength = std::max(int(0.03f * fs), 5);
    m_fadeTable.assign(size_t(m_fadeLength) + 1, 0.f);
    const float pi = 3.14159265358979f;
    // Dividing by length + 1 leaves the last entry just above 0; the exact 0 after the fade comes
    // from m_fadeEnd in ProcessKill.
    for (int i = 0; i <= m_fadeLength; ++i)
        m_fadeTable[size_t(i)] = (cosf(pi * float(i) / float(m_fadeLength + 1)) + 1.f) * 0.5f;
}

void CModADSR::Resume()
{
    m_envelope->Reset();
    m_holdValue = 0.f;
    m_activeValue = 0;
    m_holdFrames = m_blockSize;
    SetProcessState(kStateHold);
    GetPin(kOutput)->SendState(m_position, StateStatic);
}

void CModADSR::SetActive(int value)
{
    if (value == m_activeValue)
        return;
    m_activeValue = value;
    GetPin(kActive)->SendState(m_position, StateStatic);
}

// Does not touch m_holdValue, so the caller sets that first.
void CModADSR::EnterHold(int offset)
{
    m_holdFrames = m_blockSize;
    SetProcessState(kStateHold);
    GetPin(kOutput)->SendState(offset, StateStatic);
}

// Called from inside rendering: the current stretch is already written as part of the hold and
// counts against its block of frames.
void CModADSR::HoldConstant(float value, int start, int frames)
{
    m_holdValue = value;
    EnterHold(m_position);
    ProcessHold(start, frames);
}

bool CModADSR::AnyControlDynamic() const
{
    for (int pin : {kAttack, kDecay, kSustain, kRelease})
        if (GetPin(pin)->GetState() == StateDynamic)
            return true;
    return false;
}

void CModADSR::OnPinChanged(CPin* pin)
{
    EnvelopeCurve& env = *m_envelope;
    const int index = pin->GetIndex();
    float v = 0.f;
    switch (index) {
    case kAttack: env.attackRate = env.RateFor(pin->getValue()); break;
    case kDecay: env.decayRate = env.RateFor(pin->getValue()); break;
    case kRelease: env.releaseRate = env.RateFor(pin->getValue()); break;
    case kSustain: env.SetSustain(pin->getValue()); break;
    case kGate:
        v = pin->getValue();
        // An equal value is no event, and NaN fails both comparisons. A step from 0.6 to 0.8 does
        // count and restarts the attack.
        if (v < env.lastGate || v > env.lastGate) {
            if (v >= 0.5f) {
                env.stage = EnvelopeCurve::kAttack;
                // The release phase is cleared here as well, because the branches that start a
                // release leave it alone.
                env.attackPhase = env.decayPhase = env.releasePhase = 0.f;
            } else {
                // The level is the last value RenderStages produced, so a note let go at 0.4
                // during its attack falls from 0.4 without a jump.
                env.releaseStart = env.level;
                env.stage = EnvelopeCurve::kRelease;
            }
            env.lastGate = v;
        }
        break;
    default: break;
    }

    CPin* out = GetPin(kOutput);
    if (m_onOff == 0) {
        if (out->GetState() == StateStatic && m_holdValue == 0.f)
            return;
        env.Reset();
        m_holdValue = 0.f;
        m_holdFrames = m_blockSize;
        SetProcessState(kStateHold);
        out->SendState(m_position, StateStatic);
        return;
    }

    if (index == kKillVoice) {
        if (env.stage == EnvelopeCurve::kIdle)
            return;
        // A note still held is released as if its gate had fallen. With lastGate at 0, the gate's
        // own later fall to 0 compares equal above and does not restart the release.
        if (env.lastGate != 0.f) {
            env.releaseStart = env.level;
            env.lastGate = 0.f;
            env.stage = EnvelopeCurve::kRelease;
        }
        StartFade();
        SetProcessState(kStateKill);
    } else if (index == kGate && v > 0.5f) {
        SetActive(1);
    }

    // Without a sounding note the new rates and sustain are just stored in the envelope for the
    // next one.
    if (m_activeValue == 0)
        return;
    if (out->GetState() != StateDynamic)
        out->SendState(m_position, StateDynamic);
    // Once the kill fade runs, a nonzero gate event is what leads back to normal running; changes
    // of the times or the sustain, or a gate at 0, let it finish.
    if (m_processState == kStateKill && !(index == kGate && v != 0.f))
        return;
    SetProcessState(AnyControlDynamic() ? int(kStateModulated) : int(kStateRun));
}

void CModADSR::StartFade()
{
    m_fadeStart = 1.f;
    m_fadeEnd = 0.f;
    m_fadeBase = m_fadeEnd;
    m_fadeSpan = m_fadeStart - m_fadeEnd;
    m_fadePosition = 0;
    m_fadeRunning = true;
}

void CModADSR::ReadTimes(int frame)
{
    EnvelopeCurve& env = *m_envelope;
    env.attackRate = env.RateFor(ReadAt(m_attack, frame));
    env.decayRate = env.RateFor(ReadAt(m_decay, frame));
    env.SetSustain(ReadAt(m_sustain, frame));
    env.releaseRate = env.RateFor(ReadAt(m_release, frame));
}

void CModADSR::RenderStages(int start, int frames)
{
    // An empty stretch must stop here, as the level update at the end would otherwise read the
    // frame before start.
    if (frames < 1)
        return;
    EnvelopeCurve& env = *m_envelope;
    const float* t = EnvelopeCurve::Table();
    float* out = m_output;
    const int end = start + frames;
    int i = start;
    auto fill = [&](float value) {
        for (; i < end; ++i)
            out[i] = value;
    };
    // Phases advance before the table is read, so the first attack frame is already one rate step
    // in. A finished segment passes its frame on to the next stage, leaving no gap.
    while (i < end) {
        if (env.stage == EnvelopeCurve::kAttack) {
            env.attackPhase += env.attackRate;
            const int k = int(env.attackPhase);
            if (k < kCurveEnd) {
                // The attack is 1 minus the interpolated curve: neighbours 0.8 and 0.7 with
                // fraction 0.5 give 0.2 + 0.1 * 0.5 = 0.25, which is 1 - 0.75.
                out[i++] = (1.f - t[k]) + (t[k] - t[k + 1]) * (env.attackPhase - float(k));
                continue;
            }
            env.stage = EnvelopeCurve::kDecay;  // this frame is the first decay frame
        }
        if (env.stage == EnvelopeCurve::kDecay) {
            env.decayPhase += env.decayRate;
            const int k = int(env.decayPhase);
            if (k < kCurveEnd) {
                out[i++] = EnvelopeCurve::Lookup(env.decayPhase) * env.sustainComplement + env.sustain;
                continue;
            }
            env.stage = EnvelopeCurve::kSustain;
            fill(env.sustain);
        } else if (env.stage == EnvelopeCurve::kSustain) {
            fill(env.sustain);
        } else if (env.stage == EnvelopeCurve::kRelease) {
            env.releasePhase += env.releaseRate;
            const int k = int(env.releasePhase);
            if (k < kCurveEnd) {
                out[i++] = EnvelopeCurve::Lookup(env.releasePhase) * env.releaseStart;
                continue;
            }
            // The zeros are written first; the run handlers see kIdle on their next stretch and
            // then drop Active.
            env.stage = EnvelopeCurve::kIdle;
            fill(0.f);
        } else {
            fill(0.f);
        }
    }
    env.level = out[end - 1];
}

void CModADSR::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateHold: ProcessHold(start, frames); break;
    case kStateRun: ProcessRun(start, frames); break;
    case kStateModulated: ProcessRunModulated(start, frames); break;
    case kStateKill: ProcessKill(start, frames); break;
    default: break;
    }
}

void CModADSR::ProcessHold(int start, int frames)
{
    if (m_holdFrames > 0) {
        // With 64-frame blocks, a hold begun at frame 48 writes 16 frames now and frames 0 to 47
        // of the next block; frames 48 to 63 keep the constant from before.
        const int k = std::min(m_holdFrames, frames);
        m_holdFrames -= k;
        std::fill(m_output + start, m_output + start + k, m_holdValue);
        return;
    }
    m_processState = kStateIdle;
    Deactivate();
}

void CModADSR::ProcessRun(int start, int frames)
{
    const int stage = m_envelope->stage;
    // With static controls the sustain is a constant, so the module can go idle until the next pin
    // event. ProcessRunModulated keeps rendering this stage instead, since the sustain may move.
    if (stage == EnvelopeCurve::kSustain) {
        HoldConstant(m_envelope->sustain, start, frames);
    } else if (stage == EnvelopeCurve::kIdle) {
        SetActive(0);
        HoldConstant(0.f, start, frames);
    } else {
        RenderStages(start, frames);
    }
}

void CModADSR::ProcessRunModulated(int start, int frames)
{
    ReadTimes(start);
    if (m_envelope->stage == EnvelopeCurve::kIdle) {
        SetActive(0);
        HoldConstant(0.f, start, frames);
        return;
    }
    RenderStages(start, frames);
}

void CModADSR::ProcessKill(int start, int frames)
{
    // The flag was cleared by the stretch in which the fade ran out, so that stretch is complete
    // before the envelope is reset.
    if (!m_fadeRunning) {
        m_envelope->Reset();
        HoldConstant(0.f, start, frames);
        SetActive(0);
        return;
    }
    ReadTimes(start);
    if (m_envelope->stage == EnvelopeCurve::kIdle) {
        SetActive(0);
        HoldConstant(0.f, start, frames);
        return;
    }
    // The fade gain is applied on top afterwards, so the stored level stays that of the unfaded
    // envelope.
    RenderStages(start, frames);
    for (int i = start; i < start + frames; ++i) {
        float gain;
        // With a length of 1440, positions 0 to 1439 take table gains and the 1441st frame is the
        // first at 0, as is the rest of its stretch.
        if (m_fadePosition >= m_fadeLength) {
            gain = m_fadeEnd;
            m_fadeRunning = false;
        } else {
            gain = m_fadeBase + m_fadeSpan * m_fadeTable[size_t(m_fadePosition++)];
        }
        m_output[i] *= gain;
    }
}
