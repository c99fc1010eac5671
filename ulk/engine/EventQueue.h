// The instrument's MIDI event queue: packed MIDI words with the frames still to wait, newest at
// index 0 and oldest at index count - 1. The render loop asks once before every frame whether
// the oldest event is due (decDelta) and pops the due ones in order of arrival.
//
// A full queue drops new events and counts them, except note-offs: those set a bit in a
// 128-note pending-release set that the instrument sends at frame 0 of the render after the one
// they were meant for, so that a flood of events can never leave a note hanging.
//
// Audio Unit hosts deliver MIDI on the render thread just before the render call, so the queue
// itself is used from that one thread; the pending-release set and the counter are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "ulk/engine/MidiWord.h"

namespace ulk {

struct VstMidiEvent {
  uint32_t word = 0;  // channel, status, data 1, data 2 from the low byte up
  int32_t delta = 0;  // frames still to wait
};

class EventQueue {
 public:
  explicit EventQueue(int capacity);

  // Inserts at the front. Returns false when the queue is full and the event was not queued
  // (a note-off is then remembered in the pending-release set).
  bool push(VstMidiEvent event);
  // Removes and returns the oldest entry. The queue must not be empty.
  VstMidiEvent pop();
  // True when the oldest event is due; otherwise counts one frame down on every waiting entry.
  bool decDelta();
  // Empties the queue.
  void reset();
  // Drops every queued event except note-offs, which stay queued in order with their deltas.
  void dropAllButNoteOffs();

  bool isFull() const { return count_ == capacity_; }
  bool isEmpty() const { return count_ == 0; }
  int count() const { return count_; }
  int capacity() const { return capacity_; }
  const VstMidiEvent& entry(int i) const { return entries_[i]; }

  // Events dropped because the queue was full (note-offs included).
  uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }
  // Takes the note-offs that did not fit: bit n of the two words is note n. Clears the set.
  void takePendingReleases(uint64_t& low, uint64_t& high);
  bool hasPendingReleases() const;

 private:
  int count_ = 0;
  std::vector<VstMidiEvent> entries_;
  int capacity_;
  std::atomic<uint64_t> pendingLow_{0};
  std::atomic<uint64_t> pendingHigh_{0};
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace ulk
