#include "pravex/modules/CModSum.h"

#include <algorithm>
#include <cstdio>

#include "pravex/modules/SumFolding.h"

CModSum::CModSum(int inputCount)
    : m_static(std::max(inputCount, 0)),
      m_dynamic(std::max(inputCount, 0)),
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
    if (pin->GetDirection() != kPinInput)
        return;
    CPin* out = GetPin(m_outputPin);
    if (pin->GetState() != StateDynamic) {
        m_static.MoveToEnd(pin);
        m_dynamic.Remove(pin);
        m_staticCount = m_static.GetCount();
        m_dynamicCount = m_dynamic.GetCount();
        const float old = m_constant;
        m_constant = sum_folding::StaticSum(m_static);
        if (m_dynamicCount == 0) {
            m_processState = kStateHold;
            if (m_constant == old && out->GetState() == StateStatic)
                return;
            m_holdCountdown = m_blockSize;
            out->SendState(m_position, StateStatic);
        }
    } else {
        m_dynamic.MoveToEnd(pin);
        m_static.Remove(pin);
        m_staticCount = m_static.GetCount();
        m_dynamicCount = m_dynamic.GetCount();
        m_constant = sum_folding::StaticSum(m_static);
        m_processState = kStateRun;
        if (out->GetState() != StateDynamic)
            out->SendState(m_position, StateDynamic);
    }
}

void CModSum::RenderState(int start, int frames)
{
    if (m_processState == kStateRun)
        ProcessRun(start, frames);
    else if (m_processState == kStateHold)
        ProcessHold(start, frames);
}

void CModSum::ProcessRun(int start, int frames)
{
    sum_folding::Render(m_output, m_constant, m_dynamic, start, frames);
}

void CModSum::ProcessHold(int start, int frames)
{
    if (m_holdCountdown < 1) {
        m_processState = kStateIdle;
        Deactivate();
        return;
    }
    const int k = std::min(m_holdCountdown, frames);
    m_holdCountdown -= k;
    sum_folding::Render(m_output, m_constant, m_dynamic, start, k);
}
