// MIDI input of the instrument: the host's notes, controllers and pitch bend are packed into
// MIDI words and queued with their frame offsets; the render loop calls processFrame() before
// every frame, which hands the events that fall due to the engine. Controllers also drive MIDI
// learn: while learning is on (parameter 46 or 37 above 0) a controller is bound to the
// parameter that was set last, and from then on it sets that parameter.
//
// All operations run on the render thread (hosts deliver instrument MIDI there, just before
// the render call).
#pragma once

#include <cstdint>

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
  explicit MidiDispatcher(int capacity);

  // Entry points. Data bytes are masked to 7 bits; controller numbers past 127 are ignored.
  void startNote(int note, int velocity, uint32_t offset);
  void stopNote(int note, uint32_t offset);
  void controlChange(int channel, int controller, int value, uint32_t offset);
  void pitchWheel(int channel, int lsb, int msb, uint32_t offset);
  // Drops the queued events except note-offs.
  void resetAllControllers();

  // At the start of a render: the note-offs that did not fit into the queue before the previous
  // render, at frame 0 (so they follow every event that was queued ahead of them).
  void beginRender(SynthEngine& engine);
  // At the end of a render: note-offs dropped until now are sent by the next render.
  void endRender();
  // Before every frame: handles the events that are due.
  void processFrame(SynthEngine& engine, ControllerSink& sink);

  EventQueue& queue() { return queue_; }
  const EventQueue& queue() const { return queue_; }
  ControllerMap& controllerMap() { return map_; }
  const ControllerMap& controllerMap() const { return map_; }

 private:
  void enqueue(uint32_t word, uint32_t offset);

  EventQueue queue_;
  ControllerMap map_;
  uint64_t dueReleasesLow_ = 0;
  uint64_t dueReleasesHigh_ = 0;
};

}  // namespace ulk
