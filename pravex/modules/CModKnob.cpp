/*
 * Converts a parameter event into integer, float and audio outputs, then renders the audio one.
 * OnPinChanged cleans the input, updates the outputs that the mode asks for and selects a glide or
 * a one-block hold. A glide that has settled turns into a hold, and a finished hold deactivates
 * the module with its value left in the buffer.
 */
#include "pravex/modules/CModKnob.h"

#include <algorithm>
#include <cmath>

bool CModKnob::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInput1: *out = {&m_input, kPinInput, kPinFloat, "Input1", 0, 0}; return true;
    case kOutput: *out = {&m_output, kPinOutput, kPinAudio, "Output", 0, 0}; return true;
    case kOutputInt: *out = {&m_intOutput, kPinOutput, kPinInt, "OutputInt", 0, 0}; return true;
    case kOutputFloat:
        *out = {&m_floatOutput, kPinOutput, kPinFloat, "OutputFloat", 0, 0};
        return true;
    default: return false;
    }
}

void CModKnob::PrepareModule()
{
    // Only the run-time fields: ranges, mode and smoothing are the patch builder's and stay
    // as it set them.
    m_input = 0.f;
    m_lastValue = 0.f;
    m_floatOutput = 0.f;
    m_holdFrames = 0;
    m_value = 0.f;
    m_primed = false;
    m_intOutput = 0;
    m_lastInt = -1;
    m_smoother.Init(m_sampleRate);
    m_smoother.SetCutoff(kSmoothCutoffHz);
}

void CModKnob::SetRange(float min, float max)
{
    m_minimum = min;
    m_scale = max - min;
    // Overwrites the integer limits as well, so SetIntRange has to follow SetRange if the two are
    // to differ.
    m_intMinimum = int32_t(std::trunc(min));
    m_intMaximum = int32_t(std::trunc(max));
}

void CModKnob::SetIntRange(int min, int max)
{
    m_intMinimum = min;
    m_intMaximum = max;
}

float CModKnob::SanitizedInput() const
{
    const float x = m_input;
    if (m_id == kTempoKnobId) {
        if (!std::isfinite(x) || x <= 0.f)
            return 120.f;
        return std::min(std::max(x, 1.f), 999.f);
    }
    // NaN is tested first because std::max and std::min would hand it through.
    if (std::isnan(x))
        return 0.f;
    return std::min(std::max(x, 0.f), 1.f);
}

void CModKnob::OnPinChanged(CPin*)
{
    const float input = SanitizedInput();

    if (m_outputMode == kKnobInt || m_outputMode == kKnobAll) {
        const int32_t span = m_intMaximum - m_intMinimum;
        int32_t r;
        // Cuts the input into span + 1 equal bins. For 0 to 3, k is 4: input 0.6 gives 2.4 and so
        // 2, while input 1 gives 4 and is pulled back to 3. The other branch mirrors this for
        // descending ranges and yields the single value when both limits are equal.
        if (span >= 1) {
            const int32_t k = span + 1;
            r = int32_t(std::trunc(float(k) * std::min(input, 1.f)));
            if (r >= k)
                r = k - 1;
        } else {
            const int32_t k = span - 1;
            r = int32_t(std::trunc(float(k) * std::min(input, 1.f)));
            if (r <= k)
                r = k + 1;
        }
        m_intOutput = r + m_intMinimum;
        if (m_intOutput != m_lastInt) {
            m_lastInt = m_intOutput;
            GetPin(kOutputInt)->SendState(m_position, StateStatic);
        }
        if (m_outputMode == kKnobInt)
            return;
    }

    m_value = input * m_scale + m_minimum;
    // The first audio-only value after Resume or PrepareModule is set directly in the smoother, so
    // the knob starts there instead of gliding from an old value.
    if (!m_primed && m_outputMode == kKnobAudio) {
        m_primed = true;
        m_smoother.SetOutput(m_value);
        SmootherStep();
    } else if (m_value == m_lastValue) {
        return;
    }
    m_lastValue = m_value;

    if (m_outputMode == kKnobFloat || m_outputMode == kKnobAll) {
        m_floatOutput = m_value;
        GetPin(kOutputFloat)->SendState(m_position, StateStatic);
        if (m_outputMode == kKnobFloat)
            return;
    }

    CPin* out = GetPin(kOutput);
    if (m_smooth) {
        SetProcessState(kStateRun);
        if (out->GetState() != StateDynamic)
            out->SendState(m_position, StateDynamic);
    } else {
        m_holdFrames = m_blockSize;
        SetProcessState(kStateHold);
        out->SendState(m_position, StateStatic);
    }
}

void CModKnob::RenderState(int start, int frames)
{
    if (m_processState == kStateRun)
        ProcessRun(start, frames);
    else if (m_processState == kStateHold)
        ProcessHold(start, frames);
}

void CModKnob::Fill(int start, int frames)
{
    for (int i = start; i < start + frames; ++i)
        m_output[i] = m_value;
}

void CModKnob::ProcessRun(int start, int frames)
{
    if (frames < 1)
        return;
    for (int i = start; i < start + frames; ++i)
        m_output[i] = SmootherStep();

    // Judged at the run's first frame, and relative to the target once that exceeds 1: for a
    // target of 200, an error of 0.01 counts as 0.00005 and is settled.
    float e = std::fabs(ReadAt(m_output, start) - m_value);
    if (std::fabs(m_value) > 1.f)
        e /= std::fabs(m_value);
    if (e >= 0.0001f)
        return;

    // The run is overwritten with the exact target. If it had 24 frames of a 64-frame block, the
    // hold fills 40 more, so every frame of the static buffer agrees.
    const int m = std::min(m_blockSize, frames);
    m_holdFrames = m_blockSize - m;
    Fill(start, m);
    m_processState = kStateHold;
    GetPin(kOutput)->SendState(m_position, StateStatic);
}

void CModKnob::ProcessHold(int start, int frames)
{
    if (m_holdFrames > 0) {
        const int m = std::min(static_cast<int>(m_holdFrames), frames);
        m_holdFrames -= m;
        Fill(start, m);
        return;
    }
    m_processState = kStateIdle;
    Deactivate();
}
