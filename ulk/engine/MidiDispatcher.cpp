#include "ulk/engine/MidiDispatcher.h"

#include <algorithm>
#include <limits>

namespace ulk {

namespace {

// The ring's word for "reset all controllers"; no entry point queues this status otherwise.
constexpr uint32_t kStatusResetMarker = 0xFF;

// The channel byte of a note-off that stands for several of its key's (no MIDI channel is this
// high): it ends every hold of the key struck before it, as each of those note-offs would have
// ended one.
constexpr uint32_t kEveryHold = 0x80;

// Deltas of the queue are bounded to a render's last frame; no render is longer than this.
constexpr uint32_t kMaxBoundedDelta = 1u << 30;

}  // namespace

void MidiDispatcher::enqueue(uint32_t word, uint32_t offset) {
  // The render bounds the offset to its own frames; here it only has to fit the field.
  constexpr uint32_t kMaxDelta = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  VstMidiEvent event;
  event.word = word;
  event.delta = static_cast<int32_t>(offset > kMaxDelta ? kMaxDelta : offset);
  if (midiStatus(word) == kStatusNoteOff) {
    ring_.pushRelease(event, static_cast<int>(midiData1(word) & 0x7F), static_cast<uint32_t>(event.delta));
    return;
  }
  if (ring_.push(event) == Ring::Push::Full) dropped_.fetch_add(1, std::memory_order_relaxed);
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

void MidiDispatcher::beginRender(uint32_t frames) {
  if (frames == 0) return;
  const int32_t lastFrame = static_cast<int32_t>(std::min<uint32_t>(frames - 1, kMaxBoundedDelta));
  // Events kept from a render that handled none of its frames are bounded to this one as well.
  queue_.boundDeltas(lastFrame);
  // Only what the ring held when the render began, and no more events than the queue has room
  // for: the rest waits for the next render (a producer that never stops cannot hold this one).
  // The kept note-offs have room of their own beyond the events'.
  const int eventRoom = std::max(eventCapacity_ - queue_.count(), 0);
  // A kept note-off that an earlier render passed (kept while that render took the events around
  // its place) is late: its delta belongs to that render, so it goes at this one's first frame,
  // holding back no event that arrived after it.
  const uint64_t start = ring_.position();
  lastDrained_ = ring_.drain(
      eventRoom, queue_.capacity() - queue_.count() - eventRoom,
      [&](const VstMidiEvent& e, uint64_t) {
        if (midiStatus(e.word) == kStatusResetMarker) {
          queue_.dropAllButNoteOffs();
          return;
        }
        VstMidiEvent event = e;
        event.delta = std::min(event.delta, lastFrame);
        queue_.push(event);
      },
      [&](int note, uint32_t delta, uint64_t place, bool several) {
        VstMidiEvent event;
        event.word = packMidiWord(kStatusNoteOff, several ? kEveryHold : 0, static_cast<uint32_t>(note), 0);
        event.delta = place <= start ? 0 : std::min(static_cast<int32_t>(delta), lastFrame);
        queue_.push(event);
      });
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
        if (midiChannel(event.word) == kEveryHold)
          engine.releaseEveryHold(data1);
        else
          engine.setNoteOff(data1, 0);
        break;
      case kStatusPitchBend:
        engine.setPitchBend(static_cast<float>((data2 & 0x7F) - 64) / 63.5f);
        break;
      default:
        break;
    }
  }
}

}  // namespace ulk
