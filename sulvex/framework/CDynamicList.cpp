/*
 * Keeps the pointers in a vector without owning them: removing an entry leaves the object it
 * points to alone.
 */
#include "sulvex/framework/CDynamicList.h"

#include <algorithm>

namespace Arbel {

int CDynamicList::addItem(void* item) {
    m_items.push_back(item);
    return static_cast<int>(m_items.size()) - 1;
}

void CDynamicList::deleteItem(int index) {
    if (index < 0 || index >= getCount()) return;
    // Later entries move down by one, so indices kept from addItem may no longer fit.
    m_items.erase(m_items.begin() + index);
    if (m_items.empty()) m_items.shrink_to_fit();
}

void CDynamicList::deleteItem(void* item) {
    m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
    if (m_items.empty()) m_items.shrink_to_fit();
}

void* CDynamicList::getItem(int index) const {
    if (index < 0 || index >= getCount()) return nullptr;
    return m_items[static_cast<size_t>(index)];
}

}  // namespace Arbel
