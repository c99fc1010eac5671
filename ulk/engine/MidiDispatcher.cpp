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
    // The ticket first: the render that sees the bit sees the ticket, the latest of the key's.
    const uint32_t note = midiData1(word) & 0x7F;
    const uint64_t ticket = ring_.end();
    std::atomic<uint64_t>& latest = releaseTickets_[note];
    uint64_t seen = latest.load(std::memory_order_relaxed);
    while (seen < ticket && !latest.compare_exchange_weak(seen, ticket, std::memory_order_relaxed)) {
    }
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

  // The ring's end before the releases: one that found the ring full after this end was read
  // has its place beyond it, and waits for a later render.
  const uint64_t end = ring_.end();
  uint64_t released[2];
  for (int w = 0; w < 2; ++w) released[w] = pending_[w].exchange(0, std::memory_order_acq_rel);
  const uint64_t from = ring_.position();

  // The drain stops at the place of the earliest release ahead, so that nothing that arrived
  // after a release is handled before it. A release still held back, or one whose place was
  // drained before its bit could be seen, stops it where it is.
  uint64_t stop = (held_[0] | held_[1]) != 0 ? from : end;
  for (int w = 0; w < 2; ++w) {
    for (uint64_t bits = released[w]; bits; bits &= bits - 1) {
      const int note = w * 64 + __builtin_ctzll(bits);
      const uint64_t ticket = releaseTickets_[note].load(std::memory_order_relaxed);
      if (ticket <= releasedThrough_[note]) {
        released[w] &= ~(uint64_t{1} << (note % 64));  // covered by a release already taken
        continue;
      }
      takenTicket_[note] = ticket;
      stop = std::min(stop, std::max(ticket, from));
    }
  }

  int taken = 0;
  while (ring_.position() < stop) {
    VstMidiEvent event;
    if (queue_.isFull() || !ring_.pop(event)) break;  // the rest waits for the next render
    ++taken;
    if (midiStatus(event.word) == kStatusResetMarker) {
      queue_.dropAllButNoteOffs();
    } else {
      event.delta = std::min(event.delta, lastFrame);
      queue_.push(event);
    }
  }
  lastDrained_ = taken;

  // A release whose earlier events are all taken is held for the last frame; the others wait.
  const uint64_t reached = ring_.position();
  for (int w = 0; w < 2; ++w) {
    uint64_t later = 0;
    for (uint64_t bits = released[w]; bits; bits &= bits - 1) {
      const int note = w * 64 + __builtin_ctzll(bits);
      const uint64_t bit = uint64_t{1} << (note % 64);
      if (takenTicket_[note] <= reached) {
        held_[w] |= bit;
        releasedThrough_[note] = takenTicket_[note];
      } else {
        later |= bit;
      }
    }
    if (later) pending_[w].fetch_or(later, std::memory_order_release);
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
