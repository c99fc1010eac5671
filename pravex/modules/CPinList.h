// A bounded list of pins in the order they joined, for the adders' static and dynamic inputs.
#pragma once

#include <cstddef>
#include <vector>

class CPin;

class CPinList {
public:
    explicit CPinList(int capacity) : m_entries(size_t(capacity) + 1, nullptr), m_capacity(capacity)
    {
    }

    int GetCount() const { return m_count; }
    CPin* Get(int i) const { return m_entries[size_t(i)]; }

    // Removes pin when present (the following entries move down) and appends it at the end.
    void MoveToEnd(CPin* pin)
    {
        Remove(pin);
        if (m_count < m_capacity)
            m_entries[size_t(m_count++)] = pin;
    }
    void Remove(CPin* pin)
    {
        for (int i = 0; i < m_count; ++i) {
            if (m_entries[size_t(i)] == pin) {
                for (int k = i; k + 1 < m_count; ++k)
                    m_entries[size_t(k)] = m_entries[size_t(k) + 1];
                if (m_count > 0)
                    m_entries[size_t(--m_count)] = nullptr;
                return;
            }
        }
    }

private:
    std::vector<CPin*> m_entries;
    int m_count = 0;
    int m_capacity;
};
