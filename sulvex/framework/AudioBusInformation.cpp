/*
 * Points up to two stereo buses per direction at the host's channel arrays and moves them on
 * together, so that one object can serve successive slices of a block.
 */
#include "sulvex/framework/AudioBusInformation.h"

namespace Arbel {

namespace {
// Clamps for the loops, as the stored counts are unchecked: 5 gives 2, -1 gives 0.
int usableBuses(int count) { return count < 0 ? 0 : (count > AudioBusInformation::kMaxBuses ? AudioBusInformation::kMaxBuses : count); }
}  // namespace

AudioBusInformation::AudioBusInformation(float** in, int nIn, float** out, int nOut, int n)
    : numInputs(nIn), numOutputs(nOut), frames(n) {
    for (int i = 0; i < usableBuses(nIn) && in; ++i) inputs[i].createBusWithExternalBuffer(in + 2 * i, n);
    for (int i = 0; i < usableBuses(nOut) && out; ++i) outputs[i].createBusWithExternalBuffer(out + 2 * i, n);
}

void AudioBusInformation::advanceInput(int n) {
    for (int i = 0; i < usableBuses(numInputs); ++i) inputs[i].advanceBuffer(n);
}

void AudioBusInformation::advanceOutput(int n) {
    for (int i = 0; i < usableBuses(numOutputs); ++i) outputs[i].advanceBuffer(n);
}

}  // namespace Arbel
