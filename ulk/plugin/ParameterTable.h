// The 47 global parameters of UlkPoly: names, ranges and units as the host sees them.
#pragma once

#include <AudioUnit/AudioUnit.h>

#include "ulk/engine/Params.h"

namespace ulk {

constexpr int kParamNumberOfVoices = 42;
constexpr int kParamPanic = 43;
constexpr int kParamMidiLearn = 46;
constexpr int kParamSecondLearn = 37;

struct ParameterSpec {
  const char* name;  // null: an unnamed parameter
  float maxValue;
};

// By parameter index.
const ParameterSpec& parameterSpec(int index);

// A host value brought into the parameter's range; NaN becomes the minimum.
float clampParameter(int index, float value);

// Fills the info record of a parameter (index 0..46) as the host reads it. The name string, when
// there is one, is created for the caller, who releases it.
void fillParameterInfo(int index, AudioUnitParameterInfo& info);

}  // namespace ulk
