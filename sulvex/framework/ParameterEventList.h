// Pending sample-stamped parameter changes, at most one per property. The audio thread owns the
// list: shells reserve it for the automatable count and drain their main-thread queue into it
// at render start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Arbel {

class ParameterProperty;

struct ParameterSetEvent {
    int32_t sampleOffset = 0;  // samples from the start of the current slice until due
    float value = 0.f;         // plain value
    ParameterProperty* target = nullptr;  // null once applied
    uint64_t arrival = 0;  // a host value's arrival number (HostValueSlots); 0 for any other change
};

class ParameterEventList {
public:
    // Room for n events, so that adding never allocates in render.
    void reserve(int n);
    // An event for a target already in the list overwrites that one's value, offset and arrival in
    // place.
    void addEvent(ParameterSetEvent e);
    ParameterSetEvent* getEvent(int i) { return &m_events[static_cast<size_t>(i)]; }
    int getNumEvents() const { return static_cast<int>(m_events.size()); }
    void clear() { m_events.clear(); }

    // The countdown before a slice of n frames, from the last event to the first: every event
    // with a target has n taken off its offset; those at 0 or below are applied with setValue and
    // lose their target. Host values that arrived at or before supersededUpTo (a state load's
    // mark) lose their target unapplied, due or not. Returns how many were applied.
    int applyDueEvents(int n, uint64_t supersededUpTo = 0);
    // Whether an event for target is still waiting.
    bool holds(const ParameterProperty* target) const;
    // Drops the applied events; the pending ones keep their order.
    void removeAppliedEvents();

private:
    std::vector<ParameterSetEvent> m_events;
};

}  // namespace Arbel
