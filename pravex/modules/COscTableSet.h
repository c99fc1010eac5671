// The eight unison table oscillators of one oscillator module, with the pitch constants and the
// unison values the module computes (ratios, gains), and the table selection for a pitch.
//
// Pitch p means 13.75 * 2^(10 p) Hz (0.1 per octave, 0.5 = 440 Hz); its lookup position is
// 20480 p + lookup offset. Selection quantises the pitch down to the lookup's 1/2048-octave grid;
// below the lookup's range it plays table 0 at the exact frequency. Pitches are kept within
// -1..2 (NaN counts as 0) and every oscillator's frequency below fs/2.
//
// Construction at graph build; selection and reads on the render thread.
#pragma once

#include <array>
#include <memory>

#include "pravex/modules/COscWaveTable.h"

class COscTableSet {
public:
    static constexpr int kOscillators = 8;

    explicit COscTableSet(float sampleRate);

    COscWaveTable& Oscillator(int i) { return *oscillators[size_t(i)]; }
    // Lookup position of pitch p (after clamping).
    float Position(float pitch) const;
    // Selects table, crossfade and increment of the first count oscillators for pitch p at their
    // ratios; the wave is oscillator 0's. Accumulators are not touched.
    void SelectTables(float pitch);

    std::array<std::unique_ptr<COscWaveTable>, kOscillators> oscillators;
    int count = 1;
    int wave = 0;
    float pitch = 0.f;
    float phase = 0.f;
    float stereo = 0.f;
    float detune = 0.f;
    float ratio[kOscillators] = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f};
    float basePitchFrequency = 13.75f;
    float positionsPerPitchUnit = 20480.f;
    float lookupOffset = 0.f;
    float gain = 1.f;
    float leftGain[kOscillators] = {};
    float rightGain[kOscillators] = {};
    bool retrigger = false;
    float positionScale = 1.f / 32768.f;

private:
    float m_sampleRate;
};
