// One factory preset record as stored in the bank: 1,232 bytes, numbers little-endian.
#pragma once

#include <array>
#include <cstdint>

#include "ulk/engine/Params.h"

namespace ulk {

constexpr int kNumFactoryPresets = 120;
constexpr int kPresetNameSize = 24;
constexpr int kPresetMapSize = 255;

struct UlkPreset {
  char name[kPresetNameSize];      // NUL-terminated
  float values[kNumParams];        // by parameter index
  int32_t midiMap[kPresetMapSize];  // by controller number: a parameter index, 0 for none

  // Reverses the byte order of the numbers on a big-endian host; nothing on a little-endian one.
  void hostSwapProgramBytes();
};
static_assert(sizeof(UlkPreset) == 1232, "factory record layout");

// The process-wide preset store, filled from the factory bank (byte order fixed) on first use.
const std::array<UlkPreset, kNumFactoryPresets>& factoryPresets();

}  // namespace ulk
