/*
 * Adds chorus to a stereo pair in place: each active mode runs one delay line per channel through
 * a DC blocker, and the wet sum joins the dry signal with a gain of 1.4.
 */
#include "ulk/engine/ChorusEngine.h"

namespace ulk {

namespace {
constexpr float kBlockerCoefficient = 0.995f;
constexpr float kWetGain = 1.4f;
}  // namespace

ChorusEngine::ChorusEngine(float sampleRate, const Params* params) : params_(params) {
  setUpChorus(sampleRate);
}

void ChorusEngine::setUpChorus(float sampleRate) {
  lines_[0] = std::make_unique<Chorus>(sampleRate, 1.0f, 0.5f, 7.0f);
  lines_[1] = std::make_unique<Chorus>(sampleRate, 0.0f, 0.5f, 7.0f);
  lines_[2] = std::make_unique<Chorus>(sampleRate, 0.0f, 0.83f, 7.0f);
  lines_[3] = std::make_unique<Chorus>(sampleRate, 1.0f, 0.83f, 7.0f);
}

void ChorusEngine::process(float* first, float* second) {
  wetFirst_ = 0.0f;
  wetSecond_ = 0.0f;
  if (params_->get(34) != 0.0f) {
    wetFirst_ = blockers_[0].step(lines_[0]->process(first), kBlockerCoefficient);
    wetSecond_ = blockers_[1].step(lines_[1]->process(second), kBlockerCoefficient);
  }
  if (params_->get(35) != 0.0f) {
    // This blocker takes the first mode's wet signal together with its own line, so this block
    // must come second; with the first mode off, that part is 0.
    wetFirst_ = blockers_[2].step(wetFirst_ + lines_[2]->process(first), kBlockerCoefficient);
    wetSecond_ = blockers_[3].step(wetSecond_ + lines_[3]->process(second), kBlockerCoefficient);
  }
  *first += kWetGain * wetFirst_;
  *second += kWetGain * wetSecond_;
}

}  // namespace ulk
