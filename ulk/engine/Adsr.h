// The voice envelope: attack, decay, sustain and release segments walked by a position 0..999
// through precomputed curve tables; the speed of each segment comes from a rate table, so
// parameter values 0..1 map to times from a few milliseconds (5.6 ms attack, 4 ms decay and
// release) to seconds (about 4 s attack, 20 s decay and release). Audio thread.
#pragma once

#include <array>

namespace ulk {

class Adsr {
 public:
  enum State { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3, kOff = 4 };
  static constexpr int kTableSize = 1001;

  explicit Adsr(float sampleRate);

  // One envelope value for this frame; the four parameters 0 to 1.
  float tick(bool gate, float attack, float decay, float sustain, float release);

  // Direct set-up by the voice at note start.
  void setPosition(float position) { position_ = position; }
  void setLevel(float level) { level_ = level; }
  void setState(State state) { state_ = state; }
  // The position at which the attack curve reaches `level` (inverse attack table).
  float attackPositionForLevel(float level) const;

  float position() const { return position_; }
  float level() const { return level_; }
  State state() const { return state_; }
  float floorValue() const { return floor_; }

 private:
  float lerp(const std::array<float, kTableSize>& table, float position);
  float rate(float x) const;

  std::array<float, kTableSize> attackTable_;
  std::array<float, kTableSize> inverseAttackTable_;
  std::array<float, kTableSize> decayTable_;
  std::array<float, kTableSize> releaseTable_;
  std::array<float, kTableSize> rateTable_;
  float position_ = 0.0f;
  float level_ = 0.0f;
  float peak_ = 0.0f;
  float releaseLevel_ = 0.0f;
  float attackBaseStep_;
  float decayBaseStep_;
  float releaseBaseStep_;
  float attackSpan_;
  float decayReleaseSpan_;
  State state_ = kOff;
  float fraction_ = 0.0f;
  int index_ = 0;
  float floor_ = 1e-6f;
};

}  // namespace ulk
