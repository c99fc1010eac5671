// A growable array of untyped pointers that always holds exactly its count of entries (entries
// may be null and may repeat), and the read-only view of such a list as parameter properties.
#pragma once

#include <vector>

namespace Arbel {

class ParameterProperty;

class CDynamicList {
public:
    // Appends; returns the index of the new entry.
    int addItem(void* item);
    // Removes the entry at index, keeping the order of the others; bad indices are ignored.
    void deleteItem(int index);
    // Removes every entry equal to item.
    void deleteItem(void* item);

    int getCount() const { return static_cast<int>(m_items.size()); }
    // Null for an index outside 0..count-1.
    void* getItem(int index) const;

private:
    std::vector<void*> m_items;
};

class ParameterPropertyPTRList {
public:
    explicit ParameterPropertyPTRList(const CDynamicList& list) : m_list(list) {}
    int getCount() const { return m_list.getCount(); }
    // Null for an index below 0 or at or above the count.
    ParameterProperty* getProperty(int index) const {
        return static_cast<ParameterProperty*>(m_list.getItem(index));
    }

private:
    const CDynamicList& m_list;
};

}  // namespace Arbel
