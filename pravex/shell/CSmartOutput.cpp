/*
 * SetValue stores a constant and owes one block of writes, which Process pays off slice by slice;
 * after that the buffer already holds the value throughout.
 */
#include "pravex/shell/CSmartOutput.h"

#include "pravex/shell/CModule.h"

CSmartOutput::CSmartOutput(CModule* module, int pinIndex)
    : m_module(module),
      m_pinIndex(pinIndex),
      m_blockSize(module->getBlockSize()),
      m_framesOwed(module->getBlockSize())
{
}

void CSmartOutput::SetValue(int offset, float value)
{
    // The flag lets the first value through even when it equals the initial 0.
    if (m_initialized && value == m_value)
        return;
    CPin* pin = m_module->GetPin(m_pinIndex);
    if (!m_initialized) {
        m_buffer = pin->GetBuffer();
        // A writer made before its module knew the engine block takes the block size now.
        m_blockSize = m_module->getBlockSize();
    }
    m_value = value;
    m_framesOwed = m_blockSize;
    m_initialized = true;
    pin->SendState(offset, StateStatic);
}

void CSmartOutput::Process(int start, int frames)
{
    if (m_framesOwed <= 0 || !m_buffer)
        return;
    // With 128 frames owed, slices of 100 and 64 write 100 and then 28 frames.
    const int n = frames < m_framesOwed ? frames : m_framesOwed;
    m_framesOwed -= n;
    for (int k = start; k < start + n; ++k)
        m_buffer[k] = m_value;
}
