// Voice allocation of the engine: which voice plays a new note, which held note a voice takes
// back when its key is released, and how many voices are in use. Audio thread.
#pragma once

#include <vector>

#include "ulk/engine/SynthVoice.h"

namespace ulk {

class VoiceManager {
 public:
  // `voices` is the engine's array of `numVoices` voices (not owned).
  VoiceManager(int numVoices, SynthVoice* const* voices);

  void setNoteOn(int note, float velocity);
  void setNoteOff(int note);
  // setNoteOff that forgets every hold of the key, however often it was struck.
  void releaseEveryHold(int note);
  // Releases every voice and forgets the held notes.
  void reset();

  int numVoices() const { return numVoices_; }
  int activeVoices() const { return activeVoices_; }
  void setActiveVoices(int n) { activeVoices_ = n; }
  const std::vector<int>& heldNotes() const { return heldNotes_; }
  const std::vector<int>& releasedNotes() const { return releasedNotes_; }

 private:
  // The voices of a released key: handed to a displaced held key, or their gates closed.
  void releaseVoices(int note);
  int numVoices_;
  int activeVoices_;
  std::vector<int> releasedNotes_;
  SynthVoice* const* voices_;
  std::vector<int> heldNotes_;  // most recent first; capacity reserved up front
};

}  // namespace ulk
