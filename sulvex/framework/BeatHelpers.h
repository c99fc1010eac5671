// Distances in samples to the next beat or beat fraction, used to hold automation until a beat.
#pragma once

namespace Arbel {
namespace Helpers {

enum eBeatResolution {
    kBeat = 0,        // a quarter note (also any other value)
    kHalfBeat = 1,
    kQuarterBeat = 2,
    kEighthBeat = 3,
};

// From a musical position in quarter notes; 0 exactly on a beat. -1 when the tempo is 0 or less
// or not finite, a position or rate is not finite, or a beat is shorter than one sample.
int getSamplesToNextBeat(double tempo, double ppqPos, double sampleRate);
// From a sample position to the next unit boundary of the resolution; 0 on a boundary only when
// the distance equals the unit exactly. 0 in the same invalid cases.
int getSamplesToNexBeat(double samplePos, double tempo, double sampleRate, eBeatResolution resolution);

}  // namespace Helpers
}  // namespace Arbel
