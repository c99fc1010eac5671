/*
 * Turns a control value from 0 to 1 into a time length, tied either to note values or to a
 * continuous curve, and outputs it as a rate, a pitch or the length itself. OnPinChanged refreshes
 * the tempo first, then converts a static value once and holds it for a block, or switches to
 * ProcessRun for a dynamic one. PrepareModule must run before a conversion, since it sets the
 * tempo, the output mode and the curve's constants.
 */
#include "pravex/modules/CModTempoSync.h"

#include <algorithm>
#include <cmath>

namespace {
// Note values in beats, longest first: plain, dotted (3/2) and triplet (2/3) lengths.
const float kNoteBeats[CModTempoSync::kNoteCount] = {
    48.f,        32.f,         24.f,        21.333334f,  16.f,         12.f,
    10.666667f,  8.f,          6.f,         5.3333335f,  4.f,          3.f,
    2.6666667f,  2.f,          1.5f,        1.3333334f,  1.f,          0.75f,
    0.6666667f,  0.5f,         0.375f,      0.33333334f, 0.25f,        0.1875f,
    0.16666667f, 0.125f,       0.09375f,    0.083333336f, 0.0625f,     0.046875f,
    0.041666668f, 0.03125f,    0.0234375f,  0.020833334f, 0.015625f,   0.010416667f,
};

float SaneTempo(float bpm)
{
    // The tempo is a divisor later on, so zero, negative and non-finite values give way to the
    // default, while 0.25 is raised to 1.
    if (!std::isfinite(bpm) || bpm <= 0.f)
        return CModTempoSync::kDefaultTempo;
    return std::min(std::max(bpm, 1.f), 999.f);
}
}  // namespace

float CModTempoSync::NoteBeats(int k)
{
    return k >= 0 && k < kNoteCount ? kNoteBeats[k] : 0.f;
}

bool CModTempoSync::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kTempo: *out = {&m_tempoIn, kPinInput, kPinAudio, "Tempo", 0, 0}; return true;
    case kValue: *out = {&m_valueIn, kPinInput, kPinAudio, "Value", 0, 0}; return true;
    case kSync: *out = {&m_sync, kPinInput, kPinInt, "Sync", 0, 0}; return true;
    case kFree: *out = {&m_free, kPinInput, kPinInt, "Free", 0, 0}; return true;
    case kOutput: *out = {&m_output, kPinOutput, kPinAudio, "Output", 0, 0}; return true;
    default: return false;
    }
}

void CModTempoSync::PrepareModule()
{
    m_outputValue = 0.f;
    m_tempo = kDefaultTempo;
    m_holdFrames = 0;
    m_mode = kHertz;
    // The exponent is log2(1/4608), about -12.17. At 120 BPM GetFreeLength gives 24 s for 0 and
    // 0.0052 s for 1, the same ends as the note table's 48 and 1/96 beats.
    m_rateExponent = float(std::log10(1.0 / 4608.0) / std::log10(2.0));
    m_rateScale = 2880.f;
}

float CModTempoSync::GetSyncedLength(int k) const
{
    return NoteBeats(k) * (60.f / m_tempo);
}

float CModTempoSync::GetFreeLength(float v) const
{
    return powf(2.f, m_rateExponent * v) * m_rateScale / m_tempo;
}

float CModTempoSync::ConvertValue(float v) const
{
    float x;
    if (m_sync == 1 && m_free == 0) {
        // Rounds to the nearest table index: 0.5 gives 18, two thirds of a beat, which at 120 BPM
        // is 0.333 s or 3 Hz. An index outside the table yields length 0.
        const double d = double(35.f * v);
        // the index saturates instead of overflowing for values far outside 0..1
        const double kd = std::trunc(d + 0.5);
        const int k = std::isfinite(kd) && std::fabs(kd) < 1e6 ? int(kd) : -1;
        x = GetSyncedLength(k);
    } else {
        x = GetFreeLength(v);
    }
    // Stopping at zero avoids dividing by it or taking the logarithm of the result.
    if (x == 0.f)
        return 0.f;
    if (m_mode == kHertz)
        return 1.f / x;
    // The scale has ten octaves per unit with 440 Hz at 0.5, so 13.75 Hz maps to 0.
    if (m_mode == kPitch)
        return float((std::log(1.0 / (double(x) * 440.0)) / std::log(2.0) + 5.0) * 0.1);
    return x;
}

void CModTempoSync::UpdateTempo()
{
    m_tempo = m_free != 0 ? kDefaultTempo : SaneTempo(GetPin(kTempo)->getValue());
}

void CModTempoSync::OnPinChanged(CPin* pin)
{
    const int index = pin->GetIndex();
    if (index == kTempo || index == kFree)
        UpdateTempo();

    CPin* out = GetPin(kOutput);
    if (GetPin(kValue)->GetState() != StateDynamic) {
        const float x = ConvertValue(GetPin(kValue)->getValue());
        // An unchanged value on a static output needs neither a new block nor an event downstream.
        if (x == m_outputValue && out->GetState() == StateStatic)
            return;
        m_outputValue = x;
        m_holdFrames = m_blockSize;
        SetProcessState(kStateHold);
        out->SendState(m_position, StateStatic);
    } else {
        SetProcessState(kStateRun);
        out->SendState(m_position, StateDynamic);
    }
}

void CModTempoSync::RenderState(int start, int frames)
{
    if (m_processState == kStateRun)
        ProcessRun(start, frames);
    else if (m_processState == kStateHold)
        ProcessHold(start, frames);
}

void CModTempoSync::Fill(int start, int frames, float value)
{
    for (int i = start; i < start + frames; ++i)
        m_output[i] = value;
}

void CModTempoSync::ProcessRun(int start, int frames)
{
    // Converted once, at the slice's first frame, so a moving input gives a staircase with one
    // step per slice.
    m_outputValue = ConvertValue(ReadAt(m_valueIn, start));
    Fill(start, frames, m_outputValue);
}

void CModTempoSync::ProcessHold(int start, int frames)
{
    if (m_holdFrames > 0) {
        const int m = std::min(static_cast<int>(m_holdFrames), frames);
        Fill(start, m, m_outputValue);
        m_holdFrames -= m;
        return;
    }
    m_processState = kStateIdle;
    Deactivate();
}
