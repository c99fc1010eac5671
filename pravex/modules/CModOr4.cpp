#include "pravex/modules/CModOr4.h"

#include <cstdint>

bool CModOr4::GetPinProperties(int index, PinProperties* out)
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

void CModOr4::QueueEvent(int offset, state_type, int intValue, float, int pinIndex)
{
    // Only the four inputs count; events addressed to the output are discarded.
    if (pinIndex < kInput1 || pinIndex > kInput4)
        return;
    GetPin(pinIndex)->SetIntValue(intValue);
    int64_t sum = 0;  // 64 bits: no input values can overflow it
    for (int32_t in : m_inputs)
        sum += in;
    const int32_t v = sum > 0 ? 1 : 0;
    if (v == m_output)
        return;
    m_output = v;
    GetPin(kOutput)->SendState(offset, StateStatic);
}
