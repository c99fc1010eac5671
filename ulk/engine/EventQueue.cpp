#include "ulk/engine/EventQueue.h"

#include <algorithm>

namespace ulk {

EventQueue::EventQueue(int capacity)
    : entries_(static_cast<size_t>(std::max(capacity, 1))), capacity_(std::max(capacity, 1)) {}

bool EventQueue::push(VstMidiEvent event) {
  if (isFull()) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    if (midiStatus(event.word) == kStatusNoteOff) {
      const int note = midiData1(event.word) & 0x7F;
      if (note < 64) {
        pendingLow_.fetch_or(uint64_t{1} << note, std::memory_order_relaxed);
      } else {
        pendingHigh_.fetch_or(uint64_t{1} << (note - 64), std::memory_order_relaxed);
      }
    }
    return false;
  }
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
    if (midiStatus(entries_[i].word) == kStatusNoteOff) entries_[kept++] = entries_[i];
  }
  for (int i = kept; i < capacity_; ++i) entries_[i].delta = 0;
  count_ = kept;
}

void EventQueue::takePendingReleases(uint64_t& low, uint64_t& high) {
  low = pendingLow_.exchange(0, std::memory_order_relaxed);
  high = pendingHigh_.exchange(0, std::memory_order_relaxed);
}

bool EventQueue::hasPendingReleases() const {
  return (pendingLow_.load(std::memory_order_relaxed) | pendingHigh_.load(std::memory_order_relaxed)) != 0;
}

}  // namespace ulk
