/*
 * Holds the waiting events in a fixed array that is shifted on push, so that pop takes the oldest
 * from the end without moving the others.
 */
#include "ulk/engine/EventQueue.h"

#include <algorithm>

namespace ulk {

// ---- EventQueue ----

EventQueue::EventQueue(int capacity)
    : entries_(static_cast<size_t>(std::max(capacity, 1))), capacity_(std::max(capacity, 1)) {}

bool EventQueue::push(VstMidiEvent event) {
  if (isFull()) return false;
  ++count_;
  for (int i = count_ - 1; i >= 1; --i) entries_[i] = entries_[i - 1];
  entries_[0] = event;
  return true;
}

VstMidiEvent EventQueue::pop() {
  VstMidiEvent event = entries_[count_ - 1];
  entries_[count_ - 1].delta = 0;
  --count_;
  return event;
}

bool EventQueue::decDelta() {
  if (count_ == 0) return false;
  // A due event returns before the countdown, so no delta changes. With a delta of 2, two calls
  // return false and the third returns true.
  if (entries_[count_ - 1].delta <= 0) return true;
  for (int i = 0; i < count_; ++i) {
    if (entries_[i].delta > 0) --entries_[i].delta;
  }
  return false;
}

void EventQueue::reset() {
  for (auto& e : entries_) e.delta = 0;
  count_ = 0;
}

void EventQueue::dropAllButNoteOffs() {
  int kept = 0;
  for (int i = 0; i < count_; ++i) {
    // kept never passes i, so compacting in place overwrites only entries already examined.
    if (midiStatus(entries_[i].word) == kStatusNoteOff) entries_[kept++] = entries_[i];
  }
  for (int i = kept; i < capacity_; ++i) entries_[i].delta = 0;
  count_ = kept;
}

void EventQueue::boundDeltas(int32_t most) {
  for (int i = 0; i < count_; ++i) entries_[i].delta = std::min(entries_[i].delta, most);
}

}  // namespace ulk
