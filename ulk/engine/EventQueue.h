// The instrument's MIDI events. EventRing carries them from the threads that deliver MIDI to the
// render: a bounded lock-free ring for any number of producers, which never wait, and the render
// as its one consumer. EventQueue is the render's own list: packed MIDI words with the frames
// still to wait, newest at index 0 and oldest at index count - 1. The render loop asks once
// before every frame whether the oldest event is due (decDelta) and pops the due ones in order
// of arrival.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ulk/engine/MidiWord.h"

namespace ulk {

struct VstMidiEvent {
  uint32_t word = 0;  // channel, status, data 1, data 2 from the low byte up
  int32_t delta = 0;  // frames still to wait
};

class EventRing {
 public:
  explicit EventRing(int capacity);

  // Any thread. False when the ring is full (nothing is written).
  bool push(const VstMidiEvent& event);

  // ---- The consumer (the render, or a thread that excludes it) ----
  // The position the next push takes: what lies before it has been pushed or is being written.
  uint64_t end() const { return enqueue_.load(std::memory_order_acquire); }
  // The position of the next pop.
  uint64_t position() const { return dequeue_.load(std::memory_order_relaxed); }
  // Takes the oldest event; false when there is none, or it is still being written.
  bool pop(VstMidiEvent& event);
  int capacity() const { return capacity_; }

 private:
  struct Cell {
    std::atomic<uint64_t> sequence{0};
    VstMidiEvent event;
  };
  int capacity_;
  std::unique_ptr<Cell[]> cells_;
  std::atomic<uint64_t> enqueue_{0};
  std::atomic<uint64_t> dequeue_{0};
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
