/*
 * Sorts an adder's input into the static or dynamic list when its state changes, folds the static
 * values into one constant and renders that constant plus the dynamic inputs. FoldInput chooses
 * the processing state and RenderState follows it: a run renders every frame it is given, a hold
 * renders until its countdown ends and then idles.
 */
#include "pravex/modules/SumFolding.h"

#include <algorithm>

void CSumModule::FoldInput(CPin* pin, CPin* out, bool onlyChanges)
{
    if (pin->GetState() != StateDynamic) {
        m_static.MoveToEnd(pin);
        m_dynamic.Remove(pin);
        m_staticCount = m_static.GetCount();
        m_dynamicCount = m_dynamic.GetCount();
        const float old = m_constant;
        m_constant = sum_folding::StaticSum(m_static);
        if (m_dynamicCount == 0) {
            m_processState = kStateHold;
            if (onlyChanges && m_constant == old && out->GetState() == StateStatic)
                return;
            // The hold counts frames, not calls: a block of 64 rendered as 40 and 24 brings it to
            // 0, and the next render call goes idle.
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
        if (!onlyChanges || out->GetState() != StateDynamic)
            out->SendState(m_position, StateDynamic);
    }
}

void CSumModule::RenderState(int start, int frames)
{
    if (m_processState == kStateRun)
        ProcessRun(start, frames);
    else if (m_processState == kStateHold)
        ProcessHold(start, frames);
}

void CSumModule::ProcessRun(int start, int frames)
{
    sum_folding::Render(m_output, m_constant, m_dynamic, start, frames);
}

void CSumModule::ProcessHold(int start, int frames)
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
