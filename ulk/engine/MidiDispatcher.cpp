#include "ulk/engine/MidiDispatcher.h"

#include <algorithm>
#include <limits>

namespace ulk {

namespace {

// The ring's word for "reset all controllers"; no entry point queues this status otherwise.
constexpr uint32_t kStatusResetMarker = 0xFF;

// Deltas of the queue are bounded to a render's last frame; no render is longer than this.
constexpr uint32_t kMaxBoundedDelta = 1u << 30;

}  // namespace

MidiDispatcher::MidiDispatcher(int capacity) : ring_(capacity), queue_(capacity) {}

void MidiDispatcher::enqueue(uint32_t word, uint32_t offset) {
  // The render bounds the offset to its own frames; here it only has to fit the field.
  constexpr uint32_t kMaxDelta = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  VstMidiEvent event;
  event.word = word;
  event.delta = static_cast<int32_t>(offset > kMaxDelta ? kMaxDelta : offset);
  if (ring_.push(event)) return;
  if (midiStatus(word) == kStatusNoteOff) {
    // Release order: the render that sees the bit also sees every event pushed before it.
    const uint32_t note = midiData1(word) & 0x7F;
    pending_[note / 64].fetch_or(uint64_t{1} << (note % 64), std::memory_order_release);
    return;
  }
  dropped_.fetch_add(1, std::memory_order_relaxed);
}

void MidiDispatcher::startNote(int note, int velocity, uint32_t offset) {
  enqueue(packMidiWord(kStatusNoteOn, 0, note & 0x7F, velocity & 0x7F), offset);
}

void MidiDispatcher::stopNote(int note, uint32_t offset) {
  enqueue(packMidiWord(kStatusNoteOff, 0, note & 0x7F, 0), offset);
}

void MidiDispatcher::controlChange(int channel, int controller, int value, uint32_t offset) {
  if (controller < 0 || controller > ControllerMap::kMaxController) return;
  enqueue(packMidiWord(kStatusController, channel & 0x0F, controller, value & 0x7F), offset);
}

void MidiDispatcher::pitchWheel(int channel, int lsb, int msb, uint32_t offset) {
  enqueue(packMidiWord(kStatusPitchBend, channel & 0x0F, lsb & 0x7F, msb & 0x7F), offset);
}

void MidiDispatcher::resetAllControllers() { enqueue(packMidiWord(kStatusResetMarker, 0, 0, 0), 0); }

bool MidiDispatcher::hasPendingReleases() const {
  return (pending_[0].load(std::memory_order_relaxed) | pending_[1].load(std::memory_order_relaxed) |
          held_[0] | held_[1]) != 0;
}

void MidiDispatcher::beginRender(uint32_t frames) {
  framesLeft_ = frames;
  if (frames == 0) return;
  const int32_t lastFrame = static_cast<int32_t>(std::min<uint32_t>(frames - 1, kMaxBoundedDelta));
  // Events kept from a render that handled none of its frames are bounded to this one as well.
  queue_.boundDeltas(lastFrame);

  // Note-offs that found the ring full follow events that are in the ring by now: take their
  // bits before the ring's end, and hold them only when everything up to that end was taken.
  uint64_t released[2];
  for (int w = 0; w < 2; ++w) released[w] = pending_[w].exchange(0, std::memory_order_acq_rel);
  const uint64_t end = ring_.end();

  int taken = 0;
  bool complete = true;
  while (ring_.position() != end) {
    VstMidiEvent event;
    if (queue_.isFull() || !ring_.pop(event)) {
      complete = false;  // no room (the rest waits for the next render), or still being written
      break;
    }
    ++taken;
    if (midiStatus(event.word) == kStatusResetMarker) {
      queue_.dropAllButNoteOffs();
    } else {
      event.delta = std::min(event.delta, lastFrame);
      queue_.push(event);
    }
  }
  lastDrained_ = taken;

  for (int w = 0; w < 2; ++w) {
    if (complete) {
      held_[w] |= released[w];
    } else if (released[w]) {
      pending_[w].fetch_or(released[w], std::memory_order_release);
    }
  }
}

void MidiDispatcher::processFrame(SynthEngine& engine, ControllerSink& sink) {
  while (queue_.decDelta()) {
    const VstMidiEvent event = queue_.pop();
    const int data1 = static_cast<int>(midiData1(event.word));
    const int data2 = static_cast<int>(midiData2(event.word));
    switch (midiStatus(event.word)) {
      case kStatusController: {
        const Params& p = engine.params();
        const bool learning = p[46] > 0.0f || p[37] > 0.0f;
        const int target = map_.onController(data1, learning, sink.lastTouchedParameter());
        if (target != 0) sink.setParameterFromController(target, static_cast<float>(data2) / 127.0f);
        break;
      }
      case kStatusNoteOn:
        engine.setNoteOn(data1, 0, static_cast<float>(data2) / 127.0f);
        break;
      case kStatusNoteOff:
        engine.setNoteOff(data1, 0);
        break;
      case kStatusPitchBend:
        engine.setPitchBend(static_cast<float>((data2 & 0x7F) - 64) / 63.5f);
        break;
      default:
        break;
    }
  }
  if (framesLeft_ == 0 || --framesLeft_ != 0) return;
  // The render's last frame: once the queue has handed every earlier event to the engine, the
  // held-back releases go out. Each may stand for several note-offs of its key, so it ends
  // every hold of the key.
  if ((held_[0] | held_[1]) == 0 || !queue_.isEmpty()) return;
  for (int w = 0; w < 2; ++w) {
    for (; held_[w]; held_[w] &= held_[w] - 1) engine.releaseEveryHold(w * 64 + __builtin_ctzll(held_[w]));
  }
}

}  // namespace ulk
