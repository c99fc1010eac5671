/*
 * Describes the parameters to an Audio Unit host and limits the values the host sends. One table,
 * indexed by parameter number, supplies the names and upper limits to both jobs, while the
 * defaults come from the factory bank.
 */
#include "ulk/plugin/ParameterTable.h"

#include <cmath>
#include <cstdio>

#include "ulk/plugin/UlkPreset.h"

namespace ulk {

namespace {

// A row's position is its parameter index. Dropping a row still compiles, but shifts the later
// ones and leaves the last with a maximum of 0. An unnamed row may still be in use: the voice
// reads index 36 to choose the pulse width mode.
const ParameterSpec kSpecs[kNumParams] = {
    {nullptr, 1},
    {"Volume", 1},
    {"Tune", 1},
    {"Saw", 1},
    {"Sub Osc", 1},
    {"Sub Osc Volume", 1},
    {"Noise Volume", 1},
    {"Square", 1},
    {"Square Mode", 1},
    {"Square PW", 1},
    {"OSC LFO Intensity", 1},
    {"Low Cut", 1},
    {"Cutoff", 1},
    {"Resonance", 1},
    {"Filter Bias", 1},
    {"Filter Contour", 1},
    {"Filter LFO", 1},
    {"Key Follow", 1},
    {"Env Gate", 1},
    {"Env Volume", 1},
    {"Attack", 1},
    {"Decay", 1},
    {"Sustain", 1},
    {"Release", 1},
    {"LFO Rate", 1},
    {"LFO Delay", 1},
    {"LFO Trigger Mode", 1},
    {"LFO Waveform", 4},
    {"LFO Clock", 12},
    {"Env Velocity", 1},
    {nullptr, 1},
    {"DCO Mod Wheel", 1},
    {"VCO Mod Wheel", 1},
    {"Transpose", 1},
    {"Chorus 1", 1},
    {"Chorus 2", 1},
    {nullptr, 1},
    {nullptr, 1},
    {nullptr, 1},
    {nullptr, 1},
    {nullptr, 1},
    {nullptr, 1},
    {"Number of voices", 5},
    {"PANIC", 1},
    {nullptr, 1},
    {nullptr, 1},
    {"Midi learn", 1},
};

}  // namespace

const ParameterSpec& parameterSpec(int index) { return kSpecs[index]; }

float clampParameter(int index, float value) {
  // NaN fails both comparisons below and would otherwise be returned unchanged.
  if (std::isnan(value)) return 0.0f;
  const float maxValue = kSpecs[index].maxValue;
  if (value < 0.0f) return 0.0f;
  // For "LFO Clock", 15 becomes 12, while 2.5 passes through, as nothing is rounded.
  if (value > maxValue) return maxValue;
  return value;
}

void fillParameterInfo(int index, AudioUnitParameterInfo& info) {
  info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
  const ParameterSpec& spec = kSpecs[index];
  info.minValue = 0.0f;
  info.maxValue = spec.maxValue;
  if (!spec.name) {
    info.name[0] = '\0';
    info.cfNameString = nullptr;
    info.unit = kAudioUnitParameterUnit_Generic;
    info.defaultValue = 0.0f;
    return;
  }
  std::snprintf(info.name, sizeof(info.name), "%s", spec.name);
  info.cfNameString = CFStringCreateWithCString(nullptr, spec.name, kCFStringEncodingUTF8);
  // CFNameRelease passes the created string to the host to release. Unnamed parameters return
  // before this, so neither flag accompanies their null string.
  info.flags |= kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
  // The voice-count menu is an index 0..5; everything else reports as a linear gain.
  info.unit = index == kParamNumberOfVoices ? kAudioUnitParameterUnit_Indexed
                                            : kAudioUnitParameterUnit_LinearGain;
  // The defaults are the values of the first factory preset ("Startup").
  info.defaultValue = (index == kParamNumberOfVoices || index == kParamPanic)
                          ? 0.0f
                          : factoryPresets()[0].values[index];
}

}  // namespace ulk
