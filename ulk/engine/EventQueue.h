// The instrument's MIDI events as the render keeps them. EventQueue is the render's own list:
// packed MIDI words with the frames still to wait, newest at index 0 and oldest at index
// count - 1. The render loop asks once before every frame whether the oldest event is due
// (decDelta) and pops the due ones in order of arrival.
#pragma once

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

  // Inserts at the front. Returns false, writing nothing, when the queue is full.
  bool push(VstMidiEvent event);
  // Removes and returns the oldest entry. The queue must not be empty.
  VstMidiEvent pop();
  // True when the oldest event is due; otherwise counts one frame down on every waiting entry.
  bool decDelta();
  // Empties the queue.
  void reset();
  // Drops every queued event except note-offs, which stay queued in order with their deltas.
  void dropAllButNoteOffs();
  // Lowers every delta above `most` to `most`.
  void boundDeltas(int32_t most);

  bool isFull() const { return count_ == capacity_; }
  bool isEmpty() const { return count_ == 0; }
  int count() const { return count_; }
  int capacity() const { return capacity_; }
  const VstMidiEvent& entry(int i) const { return entries_[i]; }

 private:
  int count_ = 0;
  std::vector<VstMidiEvent> entries_;
  int capacity_;
};

}  // namespace ulk
