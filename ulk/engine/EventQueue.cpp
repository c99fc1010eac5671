#include "ulk/engine/EventQueue.h"

#include <algorithm>

namespace ulk {

// ---- EventRing ----

EventRing::EventRing(int capacity)
    : capacity_(std::max(capacity, 1)), cells_(new Cell[static_cast<size_t>(std::max(capacity, 1))]) {
  for (int i = 0; i < capacity_; ++i) cells_[i].sequence.store(static_cast<uint64_t>(i), std::memory_order_relaxed);
}

bool EventRing::push(const VstMidiEvent& event) {
  const uint64_t size = static_cast<uint64_t>(capacity_);
  uint64_t pos = enqueue_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = cells_[pos % size];
    const uint64_t seq = cell.sequence.load(std::memory_order_acquire);
    if (seq == pos) {
      if (enqueue_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (seq < pos) {
      return false;  // the cell still holds an event from one lap before: full
    } else {
      pos = enqueue_.load(std::memory_order_relaxed);
    }
  }
  Cell& cell = cells_[pos % size];
  cell.event = event;
  cell.sequence.store(pos + 1, std::memory_order_release);
  return true;
}

bool EventRing::pop(VstMidiEvent& event) {
  const uint64_t size = static_cast<uint64_t>(capacity_);
  const uint64_t pos = dequeue_.load(std::memory_order_relaxed);
  Cell& cell = cells_[pos % size];
  if (cell.sequence.load(std::memory_order_acquire) != pos + 1) return false;
  event = cell.event;
  cell.sequence.store(pos + size, std::memory_order_release);
  dequeue_.store(pos + 1, std::memory_order_relaxed);
  return true;
}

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

void EventQueue::boundDeltas(int32_t most) {
  for (int i = 0; i < count_; ++i) entries_[i].delta = std::min(entries_[i].delta, most);
}

}  // namespace ulk
