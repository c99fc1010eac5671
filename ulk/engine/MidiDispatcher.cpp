#include "ulk/engine/MidiDispatcher.h"

#include <limits>

namespace ulk {

MidiDispatcher::MidiDispatcher(int capacity) : queue_(capacity) {}

void MidiDispatcher::enqueue(uint32_t word, uint32_t offset) {
  constexpr uint32_t kMaxDelta = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  VstMidiEvent event;
  event.word = word;
  event.delta = static_cast<int32_t>(offset > kMaxDelta ? kMaxDelta : offset);
  queue_.push(event);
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

void MidiDispatcher::resetAllControllers() { queue_.dropAllButNoteOffs(); }

void MidiDispatcher::beginRender(SynthEngine& engine) {
  if ((dueReleasesLow_ | dueReleasesHigh_) == 0) return;
  for (int note = 0; note < 128; ++note) {
    const uint64_t bits = note < 64 ? dueReleasesLow_ : dueReleasesHigh_;
    if (bits & (uint64_t{1} << (note & 63))) engine.setNoteOff(note, 0);
  }
  dueReleasesLow_ = dueReleasesHigh_ = 0;
}

void MidiDispatcher::endRender() {
  if (!queue_.hasPendingReleases()) return;
  uint64_t low = 0, high = 0;
  queue_.takePendingReleases(low, high);
  dueReleasesLow_ |= low;
  dueReleasesHigh_ |= high;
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
}

}  // namespace ulk
