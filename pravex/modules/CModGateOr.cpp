/*
 * Adds four gates, reduces the sum to 0 or 1 in the OR modes, and sends an event when the result
 * differs from m_output, which serves as both pin value and memory of the last result.
 */
#include "pravex/modules/CModGateOr.h"

#include <cstdint>

bool CModGateOr::GetPinProperties(int index, PinProperties* out)
{
    static const char* const kNames[] = {"Input1", "Input2", "Input3", "Input4"};
    if (index >= kInput1 && index <= kInput4) {
        *out = {&m_inputs[index], kPinInput, kPinInt, kNames[index], 0, 0};
        return true;
    }
    if (index == kOutput) {
        *out = {&m_output, kPinOutput, kPinInt, "Output", 0, 0};
        return true;
    }
    return false;
}

void CModGateOr::OnPinChanged(CPin* pin)
{
    // Summed in 64 bits and saturated, so that no input values can overflow the sum.
    int64_t sum = 0;
    for (int32_t v : m_inputs)
        sum += v;
    const int32_t s = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
    const int64_t others = int64_t(m_inputs[1]) + m_inputs[2] + m_inputs[3];

    int32_t v = s;
    if (m_mode == kOr || m_mode == kOrRetrigger)
        v = s > 0 ? 1 : 0;
    // The result is 0 or 1 in this mode, so -1 can never equal it and the comparison below lets
    // the event through.
    if (m_mode == kOrRetrigger && (others == 0 || pin->GetIndex() != kInput1))
        m_output = -1;  // always send
    if (v == m_output)
        return;
    m_output = v;
    GetPin(kOutput)->SendState(m_position, StateStatic);
}
