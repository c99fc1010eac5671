#pragma once

#include <cstdint>
#include <vector>

// Deterministic generators of the synthesizer's oscillator data. All use double precision and
// an own FFT, so the same source gives the same bytes on every build.
namespace sarndata {

constexpr int kWaveforms = 70;
constexpr int kBands = 6;
constexpr int kWavePoints = 2049; // 2,048 points and a guard point equal to point 0

// 70 waveforms x 6 bands x 2,049 int16; band 0 holds the most harmonics, each further band the
// harmonics that stay below 20 kHz one octave higher.
std::vector<int16_t> makeWavetables();

// 156 band-limited rising saw tables of 2,048 points, one per semitone of the pitch index, and
// two zero samples after the last.
std::vector<int16_t> makeSawTables();

// 10 band-limited square tables of 2,048 points, one per octave of the pitch index.
std::vector<int16_t> makeSquareTables();

// 129 rows x 32 taps: the minimum-phase band-limited step residual at fractional offsets r/128.
std::vector<float> makeStepResidual();

} // namespace sarndata
