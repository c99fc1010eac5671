/*
 * Keeps two running counts of active envelopes and turns them, with the unison settings, into
 * oscillator voice totals. QueueEvent and SetPolyphony store their input and then call Evaluate at
 * once, which sends ActiveOut and the engine message only for results that differ from the last
 * ones.
 */
#include "pravex/modules/CModVoiceActivity.h"

#include <algorithm>

#include "pravex/shell/CSynthEngine.h"

namespace {
// Unison voices per oscillator, as the voice-count knobs give them.
int32_t ClampUnison(int32_t v) { return std::min(std::max(v, 0), 8); }
}  // namespace

bool CModVoiceActivity::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kADSR1: *out = {&m_adsr1, kPinInput, kPinInt, "ADSR1", 0, 0}; return true;
    case kADSR2: *out = {&m_adsr2, kPinInput, kPinInt, "ADSR2", 0, 0}; return true;
    case kOscA1: *out = {&m_oscA1, kPinInput, kPinInt, "OscA1", 0, 0}; return true;
    case kOscA2: *out = {&m_oscA2, kPinInput, kPinInt, "OscA2", 0, 0}; return true;
    case kOscB1: *out = {&m_oscB1, kPinInput, kPinInt, "OscB1", 0, 0}; return true;
    case kOscB2: *out = {&m_oscB2, kPinInput, kPinInt, "OscB2", 0, 0}; return true;
    case kMonoMode: *out = {&m_monoMode, kPinInput, kPinInt, "MonoMode", 0, 0}; return true;
    case kActiveOut: *out = {&m_activeOut, kPinOutput, kPinInt, "ActiveOut", 0, 0}; return true;
    default: return false;
    }
}

void CModVoiceActivity::Resume()
{
    // Only the counts are cleared; ActiveOut and the reported totals keep their values until the
    // next Evaluate.
    m_countA = 0;
    m_countB = 0;
}

void CModVoiceActivity::QueueEvent(int offset, state_type, int intValue, float, int pinIndex)
{
    if (pinIndex < kADSR1 || pinIndex > kMonoMode)
        return;  // events addressed to the output, or to no pin, are discarded
    GetPin(pinIndex)->SetIntValue(intValue);
    // A value of 1 adds a voice and any other value takes one away; the floor at 0 absorbs surplus
    // offs, such as those after a Resume.
    if (pinIndex == kADSR1)
        m_countA = intValue == 1 ? m_countA + 1 : std::max(m_countA - 1, 0);
    else if (pinIndex == kADSR2)
        m_countB = intValue == 1 ? m_countB + 1 : std::max(m_countB - 1, 0);
    Evaluate(offset);
}

void CModVoiceActivity::SetPolyphony(int offset, int polyphony)
{
    polyphony = std::min(std::max(polyphony, 0), 16);
    if (polyphony == m_polyphony)
        return;
    m_polyphony = polyphony;
    Evaluate(offset);
}

void CModVoiceActivity::Evaluate(int offset)
{
    const int32_t p = m_monoMode < 1 ? m_polyphony : 1;
    const int32_t sA = ClampUnison(m_oscA1) + ClampUnison(m_oscA2);
    const int32_t sB = ClampUnison(m_oscB1) + ClampUnison(m_oscB2);
    const int32_t a = std::min(p, m_countA);
    const int32_t b = std::min(p, m_countB);
    // With polyphony 8, unison sums 5 and 2 and counts 3 and 1, used is 5 * 3 + 2 * 1 = 17 and
    // maximum is 8 * 7 = 56.
    const int32_t used = sA * a + sB * b;
    const int32_t maximum = p * (sA + sB);

    const int32_t active = a + b >= 1 ? 1 : 0;
    if (active != m_activeOut) {
        m_activeOut = active;
        GetPin(kActiveOut)->SendState(offset, StateStatic);
    }
    // Both totals start at -1, which no result can equal, so the first Evaluate gets past this
    // test.
    if (used == m_voicesUsed && maximum == m_voicesMaximum)
        return;
    m_voicesUsed = used;
    m_voicesMaximum = maximum;
    if (m_engine)
        m_engine->NotifyHost(kMessageVoices, &m_voicesUsed, &m_voicesMaximum);
}
