/*
 * Holds a pin's value or block buffer and mirrors it into the module variable bound through
 * m_valuePtr, so module code can work on plain variables. Setup fixes the data type that later
 * casts of m_valuePtr rely on, so it comes before buffers and links. AddLink then shares audio
 * buffers and records targets, and SendState reads the variable back and queues it on each active
 * target's module.
 */
#include "pravex/shell/CPin.h"

#include <algorithm>

#include "pravex/shell/CModule.h"

CPin::CPin(CModule* owner, int blockLength) : m_owner(owner), m_blockLength(blockLength) {}

CPin::~CPin() = default;

void CPin::Setup(const PinProperties* props)
{
    m_index = props->index;
    // Only the pointer is kept, so the name's storage has to outlive the pin.
    m_name = props->name ? props->name : "";
    m_dataType = props->dataType;
    m_direction = props->direction;
    m_valuePtr = props->valuePtr;
    if (m_dataType == kPinInt) {
        m_intValue = props->intDefault;
        if (m_valuePtr)
            *static_cast<int32_t*>(m_valuePtr) = m_intValue;
    } else if (m_dataType == kPinFloat) {
        // A float pin takes its default from the integer field too, so a default of 3 becomes 3.0.
        m_floatValue = float(props->intDefault);
        if (m_valuePtr)
            *static_cast<float*>(m_valuePtr) = m_floatValue;
    }
}

void CPin::SetBuffer(float* buffer)
{
    if (m_dataType != kPinAudio)
        return;
    m_buffer = buffer;
    if (m_valuePtr)
        *static_cast<float**>(m_valuePtr) = buffer;
}

void CPin::AllocBuffer(bool zero)
{
    // At least one float is allocated, so a block length of zero or less still gives a valid
    // pointer.
    m_ownBuffer.reset(new float[size_t(std::max(m_blockLength, 1))]);
    if (zero)
        std::fill_n(m_ownBuffer.get(), std::max(m_blockLength, 1), 0.f);
    m_ownsBuffer = true;
    m_buffer = m_ownBuffer.get();
    if (m_valuePtr && m_dataType == kPinAudio)
        *static_cast<float**>(m_valuePtr) = m_buffer;
}

void CPin::FreeBuffer()
{
    if (!m_ownsBuffer)
        return;
    // SetBuffer may have pointed the pin at another buffer since the allocation; that pointer is
    // then left in place and only the pin's own memory is released.
    if (m_buffer == m_ownBuffer.get()) {
        m_buffer = nullptr;
        if (m_valuePtr && m_dataType == kPinAudio)
            *static_cast<float**>(m_valuePtr) = nullptr;
    }
    m_ownBuffer.reset();
    m_ownsBuffer = false;
}

void CPin::AddLink(CPin* target)
{
    if (m_dataType == kPinAudio) {
        // The first link allocates and later links reuse the same buffer, so targets linked
        // earlier keep a valid pointer.
        if (!m_ownsBuffer)
            AllocBuffer(true);
        if (target->m_dataType == kPinAudio)
            target->SetBuffer(m_buffer);
    }
    m_links.push_back(target);
    m_activeLinkCount = int32_t(m_links.size());
}

CPin* CPin::FindLinkTo(const CModule* module) const
{
    for (CPin* target : m_links)
        if (target->m_owner == module)
            return target;
    return nullptr;
}

void CPin::SendState(int offset, state_type state)
{
    // Modules write their outputs straight to the bound variable, so the pin's copy may be stale
    // until it is read back here.
    if (m_valuePtr) {
        if (m_dataType == kPinInt)
            m_intValue = *static_cast<const int32_t*>(m_valuePtr);
        else if (m_dataType == kPinFloat)
            m_floatValue = *static_cast<const float*>(m_valuePtr);
    }
    m_state = state;
    const int n = std::min<int>(m_activeLinkCount, int(m_links.size()));
    // Both values travel with each event; the one that does not match this pin's type is simply
    // its stored value.
    for (int i = 0; i < n; ++i) {
        CPin* target = m_links[size_t(i)];
        target->m_owner->QueueEvent(offset, state, m_intValue, m_floatValue, target->m_index);
    }
}

void CPin::SetIntValue(int value)
{
    m_intValue = value;
    if (m_valuePtr && m_dataType == kPinInt)
        *static_cast<int32_t*>(m_valuePtr) = value;
}

void CPin::SetFloatValue(float value)
{
    m_floatValue = value;
    if (m_valuePtr && m_dataType == kPinFloat)
        *static_cast<float*>(m_valuePtr) = value;
}

float CPin::getValue() const
{
    if (m_dataType == kPinAudio)
        return m_owner->ReadAt(m_buffer, m_owner->GetPosition());
    return m_dataType == kPinFloat ? m_floatValue : float(m_intValue);
}
