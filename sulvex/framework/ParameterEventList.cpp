/*
 * Holds timed parameter changes until they fall due. The countdown only marks finished entries by
 * clearing their target, and removeAppliedEvents erases them afterwards, so the indexes stay valid
 * while setValue runs listeners.
 */
#include "sulvex/framework/ParameterEventList.h"

#include <algorithm>
#include <climits>

#include "sulvex/framework/ParameterProperty.h"

namespace Arbel {

void ParameterEventList::reserve(int n) {
    if (n > 0) m_events.reserve(static_cast<size_t>(n));
}

void ParameterEventList::addEvent(ParameterSetEvent e) {
    for (size_t i = m_events.size(); i-- > 0;) {
        if (m_events[i].target == e.target) {
            m_events[i].value = e.value;
            m_events[i].sampleOffset = e.sampleOffset;
            m_events[i].arrival = e.arrival;
            return;
        }
    }
    m_events.push_back(e);
}

int ParameterEventList::applyDueEvents(int n, uint64_t supersededUpTo) {
    int applied = 0;
    for (size_t i = m_events.size(); i-- > 0;) {
        ParameterSetEvent& e = m_events[i];
        if (!e.target) continue;
        // Arrival 0 marks a change that did not come from a host value slot, so a state load never
        // supersedes it.
        if (e.arrival != 0 && e.arrival <= supersededUpTo) {
            e.target = nullptr;
            continue;
        }
        // Offsets count down without wrapping, however long the host holds them.
        e.sampleOffset = (e.sampleOffset < INT32_MIN + n) ? INT32_MIN : e.sampleOffset - n;
        // With slices of 64 frames, an offset of 100 becomes 36 and waits, then -28 and is applied
        // before the second slice.
        if (e.sampleOffset <= 0) {
            ParameterProperty* target = e.target;
            // Cleared before setValue, so a listener that asks holds() no longer finds this event.
            e.target = nullptr;
            target->setValue(e.value);
            ++applied;
        }
    }
    return applied;
}

bool ParameterEventList::holds(const ParameterProperty* target) const {
    return target && std::any_of(m_events.begin(), m_events.end(),
                                 [target](const ParameterSetEvent& e) { return e.target == target; });
}

void ParameterEventList::removeAppliedEvents() {
    m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                  [](const ParameterSetEvent& e) { return e.target == nullptr; }),
                   m_events.end());
}

}  // namespace Arbel
