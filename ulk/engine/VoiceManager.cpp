/*
 * Shares a fixed set of voices among the keys being played. heldNotes_ lists the keys still down,
 * and releasedNotes_ the latest releases, oldest first. setNoteOn consults the releases to pick a
 * voice to take over, and releaseVoices consults the held keys to reuse a voice instead of closing
 * it.
 */
#include "ulk/engine/VoiceManager.h"

#include <algorithm>

#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {

VoiceManager::VoiceManager(int numVoices, SynthVoice* const* voices)
    : numVoices_(numVoices), activeVoices_(numVoices), releasedNotes_(numVoices, 0), voices_(voices) {
  heldNotes_.reserve(kMaxHeldNotes);
}

// The choice falls in order on a silent voice, one on the oldest remembered release, one with its
// gate closed, and at last voice 0.
void VoiceManager::setNoteOn(int note, float velocity) {
  SynthVoice* chosen = nullptr;
  for (int i = 0; i < activeVoices_ && !chosen; ++i) {
    if (!voices_[i]->gate() && voices_[i]->rampLevel() <= 0.0f) chosen = voices_[i];
  }
  for (int i = 0; i < activeVoices_ && !chosen; ++i) {
    if (voices_[i]->note() == releasedNotes_[0]) {
      chosen = voices_[i];
      chosen->setGate(false);
    }
  }
  for (int i = 0; i < activeVoices_ && !chosen; ++i) {
    if (!voices_[i]->gate()) chosen = voices_[i];
  }
  if (!chosen) chosen = voices_[0];
  chosen->setUpNote(note, velocity);

  // The list never grows past its reserved capacity: the oldest held note is forgotten.
  if (static_cast<int>(heldNotes_.size()) >= kMaxHeldNotes) heldNotes_.pop_back();
  heldNotes_.insert(heldNotes_.begin(), note);
}

void VoiceManager::setNoteOff(int note) {
  auto it = std::find(heldNotes_.begin(), heldNotes_.end(), note);
  if (it != heldNotes_.end()) heldNotes_.erase(it);
  releaseVoices(note);
}

void VoiceManager::releaseEveryHold(int note) {
  heldNotes_.erase(std::remove(heldNotes_.begin(), heldNotes_.end(), note), heldNotes_.end());
  releaseVoices(note);
}

void VoiceManager::releaseVoices(int note) {
  for (int i = 0; i < activeVoices_; ++i) {
    SynthVoice* voice = voices_[i];
    if (voice->note() != note) continue;
    // With six voices and seven held keys, a release leaves six entries, and index 5, the oldest,
    // takes over the voice.
    if (static_cast<int>(heldNotes_.size()) >= activeVoices_) {
      // Hand the voice to the most recent key that had been displaced, without a new attack.
      voice->setNote(heldNotes_[activeVoices_ - 1]);
    } else {
      voice->setGate(false);
    }
  }

  for (int i = 0; i + 1 < activeVoices_; ++i) releasedNotes_[i] = releasedNotes_[i + 1];
  releasedNotes_[activeVoices_ - 1] = note;
}

void VoiceManager::reset() {
  for (int i = 0; i < numVoices_; ++i) voices_[i]->setGate(false);
  heldNotes_.clear();
}

}  // namespace ulk
