// The stereo chorus: two modes that can be on separately or together ("Chorus 1", "Chorus 2"),
// each of two delay lines that sweep in opposite phase on the two channels. Audio thread.
#pragma once

#include <array>
#include <memory>

#include "ulk/engine/Chorus.h"
#include "ulk/engine/DcBlocker.h"
#include "ulk/engine/Params.h"

namespace ulk {

class ChorusEngine {
 public:
  ChorusEngine(float sampleRate, const Params* params);

  // Adds the wet signals to *first and *second. A line whose mode is off is not run.
  void process(float* first, float* second);

  const Chorus& line(int i) const { return *lines_[i]; }

 private:
  void setUpChorus(float sampleRate);

  const Params* params_;
  std::array<std::unique_ptr<Chorus>, 4> lines_;
  std::array<DcBlocker, 4> blockers_;
  float wetFirst_ = 0.0f;
  float wetSecond_ = 0.0f;
};

}  // namespace ulk
