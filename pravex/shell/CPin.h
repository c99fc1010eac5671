// One input or output of a module. An audio pin shares one block buffer with every pin it is
// linked to (the source allocates it, its targets point at it); integer and float pins carry
// their value both in the pin and in the module variable they are bound to. A change of an
// output travels to its targets as queued pin events (SendState).
//
// Construction, Setup and AddLink run while the graph is built; everything else on the render
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pravex/shell/PinTypes.h"

class CModule;

class CPin {
public:
    CPin(CModule* owner, int blockLength);
    ~CPin();

    CPin(const CPin&) = delete;
    CPin& operator=(const CPin&) = delete;

    void Setup(const PinProperties* props);

    // Audio pins: points the pin and its module variable at buffer. Other pins ignore it.
    void SetBuffer(float* buffer);
    // Gives the pin its own buffer of blockLength floats and publishes it to the module variable.
    void AllocBuffer(bool zero);
    void FreeBuffer();

    // Makes target a receiver of this pin's state changes; an audio source shares its buffer.
    void AddLink(CPin* target);
    void RestoreLinks() { m_activeLinkCount = int32_t(m_links.size()); }
    CPin* FindLinkTo(const CModule* module) const;

    // Refreshes the value from the module variable, stores state and queues
    // (offset, state, values, target index) on every active link's module.
    void SendState(int offset, state_type state);

    void SetState(state_type state) { m_state = state; }
    state_type GetState() const { return m_state; }
    void SetIntValue(int value);
    void SetFloatValue(float value);
    // The sample of the buffer at the owner's current position, taken in the slice being
    // rendered (CModule::ReadAt; a static pin's value). Integer and float pins, which have no
    // buffer, answer their own value.
    float getValue() const;

    float* GetBuffer() const { return m_buffer; }
    CModule* GetModule() const { return m_owner; }
    int GetIndex() const { return m_index; }
    const char* GetName() const { return m_name; }
    int GetDirection() const { return m_direction; }
    int GetDataType() const { return m_dataType; }
    int GetIntValue() const { return m_intValue; }
    float GetFloatValue() const { return m_floatValue; }
    int GetLinkCount() const { return int32_t(m_links.size()); }
    int GetActiveLinkCount() const { return m_activeLinkCount; }
    CPin* GetLink(int i) const { return m_links[size_t(i)]; }
    bool OwnsBuffer() const { return m_ownsBuffer; }

private:
    float* m_buffer = nullptr;
    state_type m_state = StateStatic;
    CModule* m_owner;
    int32_t m_index = 0;
    const char* m_name = "";
    int32_t m_direction = kPinInput;
    int32_t m_dataType = kPinInt;
    std::vector<CPin*> m_links;  // targets in the order the links were added
    int32_t m_activeLinkCount = 0;
    bool m_ownsBuffer = false;
    int32_t m_blockLength;
    void* m_valuePtr = nullptr;
    int32_t m_intValue = 0;
    float m_floatValue = 0.f;
    std::unique_ptr<float[]> m_ownBuffer;
};
