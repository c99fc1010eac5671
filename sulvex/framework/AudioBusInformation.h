// Everything one processing call hands to the instance: up to two stereo input and output buses,
// the slice length and the host's time snapshot.
#pragma once

#include <cstdint>

#include "sulvex/framework/AudioStereoBus.h"

namespace Arbel {

struct CHostTimeInfo {
    double samplePosition = 0.0;    // samples since the start of the host's time line, at slice start
    double musicalPosition = 0.0;   // quarter notes
    double barStartPosition = 0.0;  // quarter notes
    float tempo = 0.f;              // beats per minute
    int32_t samplesToNextBeat = 0;  // from the start of the slice
    bool transportChanged = false;
    bool playing = false;
    bool cycleActive = false;
    bool recording = false;
    bool automationWriting = false;
    bool automationReading = false;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
};

class AudioBusInformation {
public:
    static constexpr int kMaxBuses = 2;

    AudioBusInformation() = default;
    // Input bus i (i below numInputs and 2) borrows inputs[2i] and inputs[2i + 1]; the same for the
    // outputs. The counts are stored as given.
    AudioBusInformation(float** inputs, int numInputs, float** outputs, int numOutputs, int frames);
    AudioBusInformation(const AudioBusInformation&) = delete;
    AudioBusInformation& operator=(const AudioBusInformation&) = delete;

    void advanceInput(int n);
    void advanceOutput(int n);

    AudioStereoBus inputs[kMaxBuses];
    AudioStereoBus outputs[kMaxBuses];
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t frames = 0;
    CHostTimeInfo time;
};

}  // namespace Arbel
