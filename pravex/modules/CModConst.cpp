#include "pravex/modules/CModConst.h"

bool CModConst::GetPinProperties(int index, PinProperties* out)
{
    if (index != kOutput)
        return false;
    *out = {&m_output, kPinOutput, kPinAudio, "Output", 0, 0};
    return true;
}

void CModConst::PrepareModule()
{
    // zeroed, so that the buffer holds a defined value until SetValue
    GetPin(kOutput)->AllocBuffer(true);
}

void CModConst::SetValue(float v)
{
    for (int i = 0; i < m_blockSize; ++i)
        m_output[i] = v;
}

void CModConst::Resume()
{
    GetPin(kOutput)->SendState(m_position, StateStatic);
}
