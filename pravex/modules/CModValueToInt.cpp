/*
 * Maps an audio value to an integer by scale, offset and truncation, and sends it on only when the
 * integer changes or nothing was sent since Resume.
 */
#include "pravex/modules/CModValueToInt.h"

#include "pravex/modules/ValueToIntCast.h"

bool CModValueToInt::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInput: *out = {&m_input, kPinInput, kPinAudio, "Input", 0, 0}; return true;
    case kOutput: *out = {&m_output, kPinOutput, kPinInt, "Output", 0, 0}; return true;
    default: return false;
    }
}

void CModValueToInt::SetRange(int min, int max)
{
    // For 0..10 the scale is 10 and the offset 0.5, so 0.26 gives 3.1 and truncates to 3.
    m_scale = float(max - min);
    m_offset = float(min) + 0.5f;
}

void CModValueToInt::OnPinChanged(CPin*)
{
    const float x = GetPin(kInput)->getValue();
    const int32_t r = TruncateToInt(x * m_scale + m_offset);
    m_output = r;
    if (r == m_lastSent && m_sentOnce)
        return;
    m_sentOnce = true;
    GetPin(kOutput)->SendState(m_position, StateStatic);
    m_lastSent = r;
}
