// Up to eight voice filters kept lane-major: stage k of lane l at stage_[k][l], lanes 0-3 and
// 4-7 forming the two SSE vectors of each state variable. A filter's state is copied in when its
// voice starts sounding and written back when it stops, so frames run on the lanes alone.
//
// A frame runs both passes of the ladder as a wavefront: the second pass's stage k needs only
// the first pass's stage k and its own stage k - 1, so the two passes advance one stage apart and
// a frame's dependency chain is nine stages long instead of sixteen. A group of four lanes with
// only its first two loaded packs both passes into one vector. Every lane does Filter3::process()'s
// operations in its precision, so a filter leaves the bank as that would have left it.
//
// Audio thread (construction: any thread).
#pragma once

#include <cstdint>

#include "ulk/engine/Filter3.h"

namespace ulk {

class Filter3Bank {
 public:
  static constexpr int kLanes = 8;

  Filter3Bank();
  Filter3Bank(const Filter3Bank&) = delete;
  Filter3Bank& operator=(const Filter3Bank&) = delete;

  // Copies `filter`'s state into `lane` (0 to kLanes - 1, not loaded); the filter is not touched
  // again until store().
  void load(int lane, Filter3& filter);
  // Writes the lane's state back into its filter and empties the lane.
  void store(int lane);
  void storeAll();
  // Empties every lane without writing back (for filters that were replaced).
  void clear();

  bool loaded(int lane) const { return (loadedMask_ >> lane) & 1u; }
  bool empty() const { return loadedMask_ == 0; }

  // A frame in steps, so that the coefficients can be worked out while the input samples are
  // still being made: setControls for every loaded lane, prepare(), setSample for every loaded
  // lane, run(). Cutoff 0 to 1, resonance 0 to 1.
  void setControls(int lane, float cutoff, float resonance) {
    cutoff_[lane] = cutoff;
    resonance_[lane] = resonance;
  }
  void prepare();
  void setSample(int lane, float sample) { input_[lane] = sample; }
  void run();
  // The same in one go: setInput for every loaded lane, then process().
  void setInput(int lane, float sample, float cutoff, float resonance) {
    setControls(lane, cutoff, resonance);
    setSample(lane, sample);
  }
  void process();
  // The filtered sample of a loaded lane after run() or process().
  float output(int lane) const { return output_[lane]; }

 private:
  template <int Mode>
  struct Group;
  template <int Mode0, int Mode1>
  void runGroups();
  void emptyLane(int lane);

  // State, lane-major.
  alignas(16) float stage_[8][kLanes];
  alignas(16) float feedback_[kLanes];
  alignas(16) float previousFinal_[kLanes];
  // The last frame's coefficients, handed back to the filter with its state.
  alignas(16) float halfRateCutoff_[kLanes];
  alignas(16) float frequencyCorrection_[kLanes];
  alignas(16) float resonanceCorrection_[kLanes];
  alignas(16) float g_[kLanes];
  alignas(16) float drift1_[kLanes];
  alignas(16) float drift2_[kLanes];
  // prepare()'s feedback terms of the two passes' ladder inputs.
  alignas(16) float firstDrive_[kLanes];
  alignas(16) float secondDrive_[kLanes];
  // Frame inputs and output; an empty lane has all inputs and its rate factor at zero, which
  // leaves its state as it is.
  alignas(16) float input_[kLanes];
  alignas(16) float cutoff_[kLanes];
  alignas(16) float resonance_[kLanes];
  alignas(16) float rateFactor_[kLanes];
  alignas(16) float output_[kLanes];
  // Each loaded lane's filter, its drift tables and its place in them.
  Filter3* filters_[kLanes];
  const float* drift1Table_[kLanes];
  const float* drift2Table_[kLanes];
  int driftIndex_[kLanes];
  uint32_t loadedMask_ = 0;
};

}  // namespace ulk
