/*
 * Turns two audio inputs into occasional level messages for the host. ProcessEvents cuts each
 * slice at its pin events, and ProcessRun gathers absolute samples until a period ends, then
 * passes both levels to UpdateMeters, which sends only those whose segment moved. PrepareModule
 * must run first, as it derives the period from the sample rate.
 */
#include "pravex/modules/CModLevelMeter.h"

#include <algorithm>
#include <cmath>

#include "pravex/shell/CSynthEngine.h"

bool CModLevelMeter::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInputL: *out = {&m_inputL, kPinInput, kPinAudio, "InputL", 0, 0}; return true;
    case kInputR: *out = {&m_inputR, kPinInput, kPinAudio, "InputR", 0, 0}; return true;
    default: return false;
    }
}

void CModLevelMeter::PrepareModule()
{
    m_updatePeriod = std::max(int32_t(m_sampleRate / 10.f + 0.5f), 1);
    m_countdown = m_updatePeriod;
    m_detectorMode = kPeak;
    m_scaleMode = kDecibel;
    m_accumulatorL = 0.f;
    m_accumulatorR = 0.f;
    // Real segments are 0..10, so -1 lets the first report of each side go out whatever its level.
    m_lastSegmentL = -1;
    m_lastSegmentR = -1;
}

void CModLevelMeter::SetUpdateRate(float rate)
{
    // std::min and std::max would let a NaN through, and converting it to an integer is undefined.
    // The running countdown is left alone, so a new rate takes hold after the next report.
    if (std::isnan(rate))
        rate = 10.f;
    rate = std::min(std::max(rate, 0.1f), 100.f);
    m_updatePeriod = std::max(int32_t(m_sampleRate / rate + 0.5f), 1);
}

void CModLevelMeter::SendLevel(int side, float level)
{
    float value = level;  // valid only during the call
    if (m_engine)
        m_engine->NotifyHost(side == 0 ? kMessageLeft : kMessageRight, &value, nullptr);
}

void CModLevelMeter::ZeroMeters()
{
    m_accumulatorL = 0.f;
    m_accumulatorR = 0.f;
    if (m_lastSegmentL != 0) {
        m_lastSegmentL = 0;
        SendLevel(0, 0.f);
    }
    if (m_lastSegmentR != 0) {
        m_lastSegmentR = 0;
        SendLevel(1, 0.f);
    }
}

void CModLevelMeter::ClearState() { ZeroMeters(); }

void CModLevelMeter::OnPinChanged(CPin*)
{
    // Once neither input is dynamic ProcessRun is no longer called, so the zeros have to go out
    // here or the last level would stand.
    if (GetPin(kInputL)->GetState() != StateDynamic && GetPin(kInputR)->GetState() != StateDynamic) {
        m_processState = kStateIdle;
        ZeroMeters();
    } else {
        SetProcessState(kStateRun);
    }
}

void CModLevelMeter::UpdateMeters(float left, float right)
{
    const float levels[2] = {left, right};
    int32_t* last[2] = {&m_lastSegmentL, &m_lastSegmentR};
    for (int side = 0; side < 2; ++side) {
        float level = levels[side];
        level = !(level >= 0.f) ? 0.f : std::min(level, 1.f);  // NaN reads 0
        // 0.45 gives 4.95 and so segment 4; a full 1 gives 11 and is capped at 10.
        const int32_t segment = std::min(int32_t(level * 11.f), 10);
        if (segment != *last[side]) {
            *last[side] = segment;
            SendLevel(side, level);
        }
    }
}

void CModLevelMeter::Accumulate(int from, int to)
{
    for (int i = from; i < to; ++i) {
        const float l = std::fabs(m_inputL[i]);
        const float r = std::fabs(m_inputR[i]);
        if (m_detectorMode == kAverage) {
            m_accumulatorL += l;
            m_accumulatorR += r;
        } else {
            // With the accumulator as first argument, std::max keeps it when the sample is NaN.
            m_accumulatorL = std::max(m_accumulatorL, l);
            m_accumulatorR = std::max(m_accumulatorR, r);
        }
    }
}

void CModLevelMeter::ProcessRun(int start, int frames)
{
    m_countdown -= frames;
    if (m_countdown >= 0) {
        Accumulate(start, start + frames);
        return;
    }
    // The report falls k frames into the slice; with a period shorter than the slice it falls at
    // its start, and at most one report is made per call.
    const int k = std::max(frames + m_countdown, 0);
    Accumulate(start, start + k);

    float levels[2];
    const float acc[2] = {m_accumulatorL, m_accumulatorR};
    for (int side = 0; side < 2; ++side) {
        float value = 0.f;
        if (m_detectorMode == kAverage)
            value = acc[side] / float(m_updatePeriod);
        else if (m_detectorMode == kPeak)
            value = acc[side];
        if (m_scaleMode == kDecibel) {
            // The floor keeps log10 away from 0. A peak of 1 gives 38/40 = 0.95 and 0.1 gives
            // 18/40 = 0.45; the floor itself gives -0.55, which UpdateMeters raises to 0.
            const float v = std::min(std::max(value, 0.001f), 2.f);
            levels[side] = (20.f * std::log10(v) + 38.f) / 40.f;
        } else if (m_scaleMode == kLinear) {
            levels[side] = 2.f * value;
        } else {
            levels[side] = value;
        }
    }
    UpdateMeters(levels[0], levels[1]);
    m_accumulatorL = 0.f;
    m_accumulatorR = 0.f;
    Accumulate(start + k, start + frames);
    // Frames gathered after the report count towards the next period: with 100 frames left, a
    // slice of 256 gives -156, and a period of 4800 restarts at 4644.
    m_countdown = std::max(m_countdown + m_updatePeriod, 0);
}

void CModLevelMeter::ProcessEvents(int start, int frames)
{
    // An event outside the slice is applied at the slice's nearest end.
    const int end = start + std::max(frames, 0);
    int record = m_eventHead;
    const int count = m_eventCount;
    for (int n = 0; n < count; ++n) {
        const PinEvent e = m_events[size_t(record)];
        record = e.next;
        // A late event applies at m_position, never before it. The inner max keeps the upper bound
        // from falling below the lower one, which std::clamp requires.
        const int at = std::clamp(e.offset, m_position, std::max(end, m_position));
        const int len = at - m_position;
        m_frames = len;
        if (len >= 1)
            RenderState(m_position, len);
        m_position = at;
        if (e.pin) {
            e.pin->SetState(e.state);
            OnPinChanged(e.pin);
        }
    }
    const int remaining = end - m_position;
    m_frames = remaining;
    if (remaining >= 1)
        RenderState(m_position, remaining);
    ClearEvents();
}
