/*
 * Sends the stereo pair frame by frame through the phaser core and, once the inputs fall silent,
 * lets the core ring out under a linear fade. OnPinChanged applies the changed control and chooses
 * the state; from the tail, EndTail leads to hold and ProcessHold to idle unless another event
 * comes first. m_fade carries the fade across calls, and m_holdCountdown the zeros still owed.
 * PrepareModule must run first, as it sets the duration, start and target from which each tail is
 * started.
 */
#include "pravex/fx/CModPhaser.h"

#include "pravex/fx/EffectPins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Below 2^-31 in magnitude: the level at which the tail counts as silent.
bool IsSilent(float x) { return std::fabs(x) < 4.656612873077393e-10f; }

}  // namespace

bool CModPhaser::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInputL: *out = {&m_inputL, kPinInput, kPinAudio, "InputL", 0, 0}; return true;
    case kInputR: *out = {&m_inputR, kPinInput, kPinAudio, "InputR", 0, 0}; return true;
    case kCenterFreq: *out = {&m_centerFreq, kPinInput, kPinAudio, "CenterFreq", 0, 0}; return true;
    case kLROffset: *out = {&m_lrOffset, kPinInput, kPinAudio, "LROffset", 0, 0}; return true;
    case kSpread: *out = {&m_spread, kPinInput, kPinAudio, "Spread", 0, 0}; return true;
    case kFeedback: *out = {&m_feedback, kPinInput, kPinAudio, "Feedback", 0, 0}; return true;
    case kDepth: *out = {&m_depth, kPinInput, kPinAudio, "Depth", 0, 0}; return true;
    case kStereoWidth: *out = {&m_stereoWidth, kPinInput, kPinAudio, "StereoWidth", 0, 0}; return true;
    case kOutputL: *out = {&m_outputL, kPinOutput, kPinAudio, "OutputL", 0, 0}; return true;
    case kOutputR: *out = {&m_outputR, kPinOutput, kPinAudio, "OutputR", 0, 0}; return true;
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    default: return false;
    }
}

void CModPhaser::PrepareModule()
{
    m_core.Setup(getSampleRate());
    m_core.SetStageCount(CPhaserCore::kDefaultStages);
    // The duration is in frames, so the fade lasts one second at a positive sample rate. The
    // fallback of 5 keeps the divisions by it defined when the rate is 0 or negative.
    m_fade.duration = getSampleRate() > 0.f ? getSampleRate() : 5.f;
    m_fade.start = 1.f;
    m_fade.target = 0.f;
    m_fade.count = int32_t(m_fade.duration);
    // This slope is provisional: OnPinChanged sets current and step anew before it enters the tail
    // state.
    m_fade.step = (0.f - m_fade.current) / m_fade.duration;
    m_fade.running = true;
}

void CModPhaser::ApplyVoltages(int frame)
{
    // The core takes the three values in one call, so a change on one pin re-reads the other two
    // at the same frame.
    m_core.SetStageVoltages(ReadAt(m_centerFreq, frame), ReadAt(m_lrOffset, frame),
                            ReadAt(m_spread, frame));
}

void CModPhaser::ApplyFeedback(int frame) { m_core.SetFeedback(ReadAt(m_feedback, frame)); }

void CModPhaser::ApplyMix(int frame)
{
    m_core.SetMix(ReadAt(m_depth, frame), ReadAt(m_stereoWidth, frame));
}

void CModPhaser::OnPinChanged(CPin* pin)
{
    const int index = pin ? pin->GetIndex() : -1;
    if (index == kCenterFreq || index == kLROffset || index == kSpread)
        ApplyVoltages(m_position);
    else if (index == kFeedback)
        ApplyFeedback(m_position);
    else if (index == kDepth || index == kStereoWidth)
        ApplyMix(m_position);

    CPin* inL = GetPin(kInputL);
    CPin* inR = GetPin(kInputR);
    if (inL->GetState() != StateDynamic && inR->GetState() != StateDynamic &&
        inL->getValue() == 0.f && inR->getValue() == 0.f) {
        // Each event that finds the inputs silent restarts the fade from its start value, even in
        // the middle of a tail. With a duration of 48000 frames the step is -1/48000, so the gain
        // is about 0.5 after 24000 frames.
        m_fade.current = m_fade.start;
        m_fade.step = (m_fade.target - m_fade.start) / m_fade.duration;
        m_fade.count = int32_t(m_fade.duration);
        m_fade.running = true;
        SetProcessState(kStateTail);
        return;
    }
    CPin* outL = GetPin(kOutputL);
    if (outL->GetState() != StateDynamic) {
        outL->SendState(m_position, StateDynamic);
        GetPin(kOutputR)->SendState(m_position, StateDynamic);
    }
    if (m_onOff == 0) {
        SetProcessState(kStateBypass);
        return;
    }
    const bool modulated = fxpins::AnyDynamic(
        *this, {kDepth, kLROffset, kCenterFreq, kFeedback, kStereoWidth, kSpread});
    SetProcessState(modulated ? kStateModulated : kStateRun);
}

void CModPhaser::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateRun: ProcessRun(start, frames); break;
    case kStateModulated: ProcessRunModulated(start, frames); break;
    case kStateTail: ProcessTail(start, frames); break;
    case kStateHold: ProcessHold(start, frames); break;
    case kStateBypass: ProcessBypass(start, frames); break;
    default: break;
    }
}

void CModPhaser::ProcessRun(int start, int frames)
{
    for (int i = start; i < start + frames; ++i)
        m_core.ProcessFrame(m_inputL[i], m_inputR[i], m_outputL[i], m_outputR[i]);
}

// The k-th update of a call comes just before frame 8k + 7 and reads the controls of frame 8k.
void CModPhaser::ProcessRunModulated(int start, int frames)
{
    for (int j = 0; j < frames; ++j) {
        const int i = start + j;
        // The count starts afresh in each call: 20 frames bring updates before frames 7 and 15,
        // from the controls of frames 0 and 8, while a call of fewer than 8 frames keeps the
        // settings it found.
        if (j % kControlInterval == kControlInterval - 1) {
            const int c = i - (kControlInterval - 1);
            ApplyVoltages(c);
            ApplyFeedback(c);
            ApplyMix(c);
        }
        m_core.ProcessFrame(m_inputL[i], m_inputR[i], m_outputL[i], m_outputR[i]);
    }
}

void CModPhaser::ProcessTail(int start, int frames)
{
    bool sounding = false;
    for (int i = start; i < start + frames; ++i) {
        float l, r;
        // The core goes on running on the silent input so that its own decay is heard; l and r
        // hold the result until the fade gain has been applied.
        m_core.ProcessFrame(m_inputL[i], m_inputR[i], l, r);
        if (m_fade.count > 0) {
            m_fade.current += m_fade.step;
        } else {
            // Taking the target itself drops the rounding error left by adding the step many
            // times. With a duration of 48000 this first happens at the 48001st frame of the tail.
            m_fade.current = m_fade.target;
            m_fade.running = false;
            m_fade.step = 0.f;
        }
        --m_fade.count;
        l *= m_fade.current;
        r *= m_fade.current;
        m_outputL[i] = l;
        m_outputR[i] = r;
        if (!IsSilent(l) || !IsSilent(r))
            sounding = true;
    }
    // One whole call below the threshold ends the tail early, while a single louder sample in
    // either channel keeps it going. Once the fade has finished, the tail ends whatever the level.
    if (sounding && m_fade.running)
        return;
    EndTail(start, frames);
}

// Silence or the end of the fade: the outputs of this call become zeros, the outputs go static,
// and one block of zeros is owed before the module sleeps.
void CModPhaser::EndTail(int start, int frames)
{
    m_holdCountdown = m_blockSize;
    SetProcessState(kStateHold);
    if (m_holdCountdown > 0) {
        // These zeros overwrite the faded samples of this call and count towards the block: with a
        // block of 64 and a call of 48 frames, 16 are left for ProcessHold.
        const int n = std::min(m_holdCountdown, frames);
        std::fill(m_outputL + start, m_outputL + start + n, 0.f);
        std::fill(m_outputR + start, m_outputR + start + n, 0.f);
        m_holdCountdown -= n;
    } else {
        // Reached only if m_blockSize is not positive, as no zeros are owed then.
        SetProcessState(kStateIdle);
        Deactivate();
    }
    GetPin(kOutputL)->SendState(m_position, StateStatic);
    GetPin(kOutputR)->SendState(m_position, StateStatic);
}

void CModPhaser::ProcessHold(int start, int frames)
{
    if (m_holdCountdown > 0) {
        const int n = std::min(m_holdCountdown, frames);
        std::fill(m_outputL + start, m_outputL + start + n, 0.f);
        std::fill(m_outputR + start, m_outputR + start + n, 0.f);
        m_holdCountdown -= n;
    } else {
        SetProcessState(kStateIdle);
        Deactivate();
    }
}

void CModPhaser::ProcessBypass(int start, int frames)
{
    // Unlike memcpy, memmove stays defined when an output buffer overlaps its input.
    std::memmove(m_outputL + start, m_inputL + start, sizeof(float) * size_t(frames));
    std::memmove(m_outputR + start, m_inputR + start, sizeof(float) * size_t(frames));
}
