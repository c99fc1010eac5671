// MIDI input of the instrument: the host's notes, controllers and pitch bend are packed into
// MIDI words and pushed with their frame offsets into a lock-free ring, from whatever thread the
// host delivers them on. At its start the render moves what the ring holds into the queue (at
// most what the queue has room for, and only what was there when it began), then calls
// processFrame() before every frame, which hands the events that fall due to the engine. An
// offset at or beyond the render's frame count is taken as its last frame, so that no event
// can wait past its render and hold the ones behind it.
// Controllers also drive MIDI learn: while learning is on (parameter 46 or 37 above 0) a
// controller is bound to the parameter that was set last, and from then on it sets that
// parameter.
//
// An event that finds the ring full is dropped and counted, except a note-off: the ring keeps it
// at the place it would have taken, with its offset, and is not counted. It reaches the queue
// between the events that arrived before it and those that arrived after it, as if the ring had
// had room, so it ends only notes struck before it; one that the ring keeps for several of its
// key's ends every hold of the key struck before it. One that an earlier render passed goes at
// the first frame of the render that takes it. A flood of events lengthens a note but never cuts
// it short or leaves it hanging.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/EventRing.h"
#include "ulk/engine/ControllerMap.h"
#include "ulk/engine/EventQueue.h"
#include "ulk/engine/SynthEngine.h"

namespace ulk {

// What a learned controller reaches in the instrument.
class ControllerSink {
 public:
  virtual ~ControllerSink() = default;
  virtual int lastTouchedParameter() const = 0;
  // Sets parameter `index` to `value` (0 to 1) the way the host would, listeners included.
  virtual void setParameterFromController(int index, float value) = 0;
};

class MidiDispatcher {
 public:
  // A ring and a queue of N events (the queue with room for the kept note-offs besides).
  template <uint32_t N>
  explicit MidiDispatcher(platform::RingCells<N> cells)
      : ring_(cells), queue_(static_cast<int>(N) + Ring::kMaxReleases), eventCapacity_(static_cast<int>(N)) {}

  // ---- Entry points, any thread ----
  // Data bytes are masked to 7 bits; controller numbers past 127 are ignored.
  void startNote(int note, int velocity, uint32_t offset);
  void stopNote(int note, uint32_t offset);
  void controlChange(int channel, int controller, int value, uint32_t offset);
  void pitchWheel(int channel, int lsb, int msb, uint32_t offset);
  // Drops the events that arrived before it except note-offs.
  void resetAllControllers();

  // ---- Render thread ----
  // At the start of a render of `frames` frames: moves the ring's events, and the note-offs it
  // kept, into the queue, as many as the queue has room for. A render of no frames takes nothing.
  void beginRender(uint32_t frames);
  // Before every frame: handles the events that are due.
  void processFrame(SynthEngine& engine, ControllerSink& sink);

  // Events dropped because the ring was full (note-offs, which are held back, are not).
  uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }
  // Note-offs that found the ring full and have not reached the queue yet (render thread, or
  // with the render excluded).
  bool hasPendingReleases() const { return ring_.hasKeptReleases(); }
  // Events the last beginRender took from the ring.
  int lastDrained() const { return lastDrained_; }

  EventQueue& queue() { return queue_; }
  const EventQueue& queue() const { return queue_; }
  ControllerMap& controllerMap() { return map_; }
  const ControllerMap& controllerMap() const { return map_; }

 private:
  void enqueue(uint32_t word, uint32_t offset);

  using Ring = platform::EventRing<VstMidiEvent>;
  Ring ring_;
  // The queue holds the events and, beyond them, the kept note-offs.
  EventQueue queue_;
  int eventCapacity_;
  ControllerMap map_;
  std::atomic<uint64_t> dropped_{0};
  int lastDrained_ = 0;
};

}  // namespace ulk
