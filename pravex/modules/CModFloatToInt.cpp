/*
 * Maps a float input to an integer range and sends an event only when the integer changes.
 */
#include "pravex/modules/CModFloatToInt.h"

#include "pravex/modules/ValueToIntCast.h"

bool CModFloatToInt::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInput: *out = {&m_input, kPinInput, kPinFloat, "Input", 0, 0}; return true;
    case kOutput: *out = {&m_output, kPinOutput, kPinInt, "Output", 0, 0}; return true;
    default: return false;
    }
}

void CModFloatToInt::SetRange(int min, int max)
{
    // The added 0.5 makes truncation round to nearest for non-negative results: with range 0 to 4,
    // input 0.4 gives 2.1 and so 2.
    m_scale = float(max - min);
    m_offset = float(min) + 0.5f;
}

void CModFloatToInt::OnPinChanged(CPin*)
{
    const int32_t r = TruncateToInt(m_input * m_scale + m_offset);
    m_output = r;
    if (r == m_lastSent)
        return;
    GetPin(kOutput)->SendState(m_position, StateStatic);
    m_lastSent = r;
}
