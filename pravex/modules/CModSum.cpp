/*
 * Connects a pin list sized at construction to the summing logic of CSumModule: each input event
 * goes to FoldInput together with the output pin, whose index follows the last input.
 */
#include "pravex/modules/CModSum.h"

#include <algorithm>
#include <cstdio>


// Both vectors must keep the size set here, because GetPinProperties hands out pointers into them.
CModSum::CModSum(int inputCount)
    : CSumModule(std::max(inputCount, 0)),
      m_outputPin(std::max(inputCount, 0)),
      m_inputCount(std::max(inputCount, 0)),
      m_inputs(size_t(m_inputCount), nullptr),
      m_names(size_t(m_inputCount))
{
}

bool CModSum::GetPinProperties(int index, PinProperties* out)
{
    if (index >= 0 && index < m_inputCount) {
        char* name = m_names[size_t(index)].data();
        snprintf(name, 64, "Input%d", index);
        *out = {&m_inputs[size_t(index)], kPinInput, kPinAudio, name, 0, 0};
        return true;
    }
    if (index == m_outputPin) {
        *out = {&m_output, kPinOutput, kPinAudio, "Output", 0, 0};
        return true;
    }
    return false;
}

void CModSum::OnPinChanged(CPin* pin)
{
    if (pin->GetDirection() == kPinInput)
        FoldInput(pin, GetPin(m_outputPin), true);
}
