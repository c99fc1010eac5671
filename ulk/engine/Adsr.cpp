/*
 * Produces one envelope value per frame by moving a position through curve tables filled in the
 * constructor. tick never enters the attack itself: the caller sets that state for a new note. The
 * position climbs during attack and falls during decay and release, and a false gate leads to
 * release from any sounding state.
 */
#include "ulk/engine/Adsr.h"

#include <algorithm>
#include <cmath>

namespace ulk {

// Steps count table positions per frame. At 44100 Hz the attack's base step is 1000 / 176400,
// about 0.0057, and its span adds about 4.05 at rate 1.
Adsr::Adsr(float sampleRate)
    : attackBaseStep_(1000.0f / (sampleRate * 4.0f)),
      decayBaseStep_(1000.0f / (sampleRate * 20.0f)),
      releaseBaseStep_(1000.0f / (sampleRate * 20.0f)),
      attackSpan_(1000.0f / (sampleRate * 0.0056f)),
      decayReleaseSpan_(1000.0f / (sampleRate * 0.004f)) {
  auto atLeastFloor = [](double v) { return static_cast<float>(v < 1e-6 ? 1e-6 : v); };
  for (int i = 0; i < kTableSize; ++i) {
    const double x = i / 1000.0;
    const double xMin = std::min(1.0, x);
    attackTable_[i] = atLeastFloor(1.0 - std::pow(std::max(0.0, 1.0 - x), 2.0));
    // Inverse of the attack curve: level 0.75 gives about position 500. The added 1e-5 holds the
    // result below 997 at level 1.
    inverseAttackTable_[i] = atLeastFloor((1.0 - std::sqrt(1.0 - xMin + 1e-5)) * 1000.0);
    decayTable_[i] = atLeastFloor(std::pow(xMin + 0.8, 7.0) * 0.01625);
    releaseTable_[i] = static_cast<float>(std::pow(xMin, 5.0));
    rateTable_[i] = static_cast<float>(std::pow(std::max(0.0, 1.0 - x), 9.0));
  }
}

// Capping the position below 1000 keeps index_ + 1 within the table's last entry, 1000.
float Adsr::lerp(const std::array<float, kTableSize>& table, float position) {
  // Positions stay within 0..1000 by construction; the clamp keeps a stray value in the table.
  const float p = std::clamp(position, 0.0f, 999.0f + 0.999f);
  index_ = static_cast<int>(p);
  fraction_ = p - static_cast<float>(index_);
  return (1.0f - fraction_) * table[index_] + fraction_ * table[index_ + 1];
}

float Adsr::rate(float x) const {
  int i = static_cast<int>(x * 999.0f);
  if (!(i >= 0)) i = 0;
  if (i > 999) i = 999;
  return rateTable_[i];
}

float Adsr::attackPositionForLevel(float level) const {
  int i = static_cast<int>(999.0f * level);
  if (!(i >= 0)) i = 0;
  if (i > kTableSize - 1) i = kTableSize - 1;
  return inverseAttackTable_[i];
}

float Adsr::tick(bool gate, float attack, float decay, float sustain, float release) {
  if (!gate && state_ != kRelease && state_ != kOff) {
    // Attack does not update releaseLevel_, so a note let go there must take over the level it has
    // reached.
    if (state_ == kAttack) releaseLevel_ = peak_;
    state_ = kRelease;
    position_ = 999.0f;
  }
  float out = 0.0f;
  switch (state_) {
    case kAttack:
      if (position_ <= 999.0f) {
        out = lerp(attackTable_, position_);
        level_ = peak_ = out;
        position_ += rate(attack) * attackSpan_ + attackBaseStep_;
      } else {
        out = 1.0f;
        position_ = 1000.0f;
        level_ = peak_ = 1.0f;
        state_ = kDecay;
      }
      break;
    case kDecay:
      position_ -= rate(decay) * decayReleaseSpan_ + decayBaseStep_;
      if (position_ > 0.0f) {
        // The table ends near 0.003, not 0: with sustain 0.5 the decay runs down to about 0.502,
        // then the branch below lands on exactly 0.5.
        out = lerp(decayTable_, position_) * (1.0f - sustain) * peak_ + sustain;
        level_ = releaseLevel_ = out;
      } else {
        position_ = 999.0f;
        level_ = sustain;
        state_ = kSustain;
        out = sustain;
      }
      break;
    case kSustain:
      out = level_ = releaseLevel_ = sustain;
      break;
    case kRelease:
      position_ -= rate(release) * decayReleaseSpan_ + releaseBaseStep_;
      if (position_ > 0.0f) {
        out = lerp(releaseTable_, position_) * releaseLevel_;
        level_ = out;
      } else {
        state_ = kOff;
        level_ = 0.0f;
        position_ = 0.0f;
        out = 0.0f;
      }
      break;
    case kOff:
      out = 0.0f;
      break;
  }
  return out;
}

}  // namespace ulk
